#pragma once
// Pass-phrase encryption of bytes, files and texts into a container that later versions must
// keep reading:
//   salt (8 random bytes) | vector (16 random bytes) | MD5 of the plain bytes (16, encrypted)
//   | plain bytes (n, encrypted on the same chain)
// The key is the first 32 bytes of SHA-512(salt + pass phrase as UTF-16LE); the cipher is
// AES-256-CBC with a stream tail instead of padding, so the container is n + 40 bytes. The MD5
// is the only check of the pass phrase: a wrong one shows as a digest mismatch.
#include <QString>
#include <QtGlobal>

#include <functional>

class QIODevice;

// Fills ACount bytes at ABuffer with random bytes; false when it cannot.
using TKelvoRandomSource = std::function<bool(unsigned char* ABuffer, int ACount)>;

// Results of the decoding operations besides the plain byte count.
constexpr qint64 KelvoDigestMismatch = -1; // wrong pass phrase or damaged container
constexpr qint64 KelvoContainerTooShort = -2;
constexpr qint64 KelvoFileUnreadable = -3;

class TKelvoAES {
public:
    explicit TKelvoAES(const QString& APassword);
    ~TKelvoAES();
    TKelvoAES(const TKelvoAES&) = delete;
    TKelvoAES& operator=(const TKelvoAES&) = delete;

    // Replaces the source of salts and vectors (by default OpenSSL's RAND_bytes).
    void SetRandomSource(TKelvoRandomSource ASource);

    // Encrypts the whole source (from position 0) into the emptied destination. False, with
    // the destination empty, when the source is empty; false on any other failure.
    bool EncodeStream(QIODevice& ASourceStream, QIODevice& AEncodeStream) const;
    // Decrypts the container from the input's position, appending the plain bytes at the
    // output's position (the output must also be readable, for the digest check). Returns the
    // output's length, KelvoDigestMismatch (the wrong bytes stay written) or
    // KelvoContainerTooShort.
    qint64 DecodeStream(QIODevice& AEncodeStream, QIODevice& ADecodeStream) const;

    // The container file's size, or -1 (missing or empty source, failure). The destination is
    // created even when the encryption fails.
    qint64 EncodeFile(const QString& ASourceFileName, const QString& AEncodeFileName) const;
    // As DecodeStream, or KelvoFileUnreadable when the encrypted file is missing or either file
    // cannot be opened. The export file exists afterwards whatever the result.
    qint64 DecodeFile(const QString& AEncodeFileName, const QString& AExportFileName) const;

    // The container of the text's UTF-16LE bytes as one line of Base64; empty on failure and
    // for the empty text.
    QString EncodeString(const QString& ASourceStr) const;
    // The text back, up to its first NUL; empty for a wrong pass phrase or damaged text.
    QString DecodeString(const QString& AEncodeStr) const;

    static int Min(int A, int B) { return A < B ? A : B; }

private:
    // SHA-512(salt + pass phrase) cut to the key length; false when hashing fails.
    bool DeriveKey(const unsigned char* ASalt, unsigned char* AKey) const;

    QString FPassword;
    TKelvoRandomSource FRandomSource;
};
