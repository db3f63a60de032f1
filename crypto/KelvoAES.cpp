/*
 * Encrypts and decrypts the pass-phrase container over Qt devices. EncodeStream takes the MD5 of
 * the whole source, draws the salt and then the vector, and derives the key from the salt. It then
 * writes salt, vector, the encrypted digest and the encrypted body, with digest and body on one
 * chain. DecodeStream reads the header in the same order, decrypts digest and body on a chain with
 * the same key and vector, then digests what it wrote and compares. The file and string functions
 * only put QFile or QBuffer devices around these two.
 */
#include "crypto/KelvoAES.h"

#include "crypto/AesCbcChain.h"
#include "crypto/KelvoBase64.h"
#include "crypto/StreamUtils.h"

#include <QBuffer>
#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int SaltSize = 8;
constexpr int VectorSize = TAesCbcChain::BlockSize;
constexpr int DigestSize = 16;
// 8 + 16 + 16 = 40 bytes before the body; an empty source is never encoded, so a container made
// here holds at least 41.
constexpr qint64 HeaderSize = SaltSize + VectorSize + DigestSize;
// Whole blocks, so that only the last piece of a stream can end in the tail.
constexpr qint64 PieceSize = 8192;

using TDigest = std::array<unsigned char, DigestSize>;

struct TMdCtxFree {
    void operator()(EVP_MD_CTX* ACtx) const { EVP_MD_CTX_free(ACtx); }
};
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;

// Key bytes that are wiped whichever way the scope is left.
template <std::size_t N> struct TSecret {
    std::array<unsigned char, N> Bytes{};
    // Runs on every exit of the functions that hold a key, failures included.
    ~TSecret() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
    unsigned char* data() { return Bytes.data(); }
};

// A working buffer for plain bytes, wiped when it goes.
struct TWipedBuffer {
    explicit TWipedBuffer(std::size_t ASize) : Bytes(ASize) {}
    ~TWipedBuffer() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
    char* data() { return reinterpret_cast<char*>(Bytes.data()); }
    unsigned char* bytes() { return Bytes.data(); }
    std::vector<unsigned char> Bytes;
};

void Wipe(QByteArray& ABytes) {
    if (!ABytes.isEmpty())
        OPENSSL_cleanse(ABytes.data(), ABytes.size());
}

// MD5 of the whole device, from position 0 to its end.
std::optional<TDigest> DigestOfDevice(QIODevice& ADevice) {
    // The digest always covers the whole device, whatever its position when called.
    if (!ADevice.seek(0))
        return std::nullopt;
    TMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return std::nullopt;
    TWipedBuffer piece(PieceSize);
    // A short read ends the loop; a device of exactly 16384 bytes takes reads of 8192, 8192 and 0,
    // and the empty last read adds nothing.
    for (;;) {
        const qint64 got = ReadFull(ADevice, piece.data(), PieceSize);
        if (got < 0)
            return std::nullopt;
        if (got > 0 && EVP_DigestUpdate(ctx.get(), piece.data(), std::size_t(got)) != 1)
            return std::nullopt;
        if (got < PieceSize)
            break;
    }
    TDigest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != DigestSize)
        return std::nullopt;
    return digest;
}

// Runs the chain over the input from its position to its end, writing to the output.
bool CipherRest(TAesCbcChain& AChain, QIODevice& AInput, QIODevice& AOutput) {
    // Both buffers are wiped: the input one holds plain bytes when encrypting, the output one when
    // decrypting.
    TWipedBuffer in(PieceSize);
    TWipedBuffer out(PieceSize);
    bool ok = true;
    for (;;) {
        const qint64 got = ReadFull(AInput, in.data(), PieceSize);
        if (got < 0) {
            ok = false;
            break;
        }
        // The chain writes as many bytes as it reads, so the write must take all of them. Only a
        // read shorter than 8192 can end in a tail: an 8200-byte body goes as 8192 bytes and then
        // 8, which finishes the chain.
        if (got > 0 && (!AChain.Update(in.bytes(), std::size_t(got), out.bytes()) ||
                        AOutput.write(out.data(), got) != got)) {
            ok = false;
            break;
        }
        if (got < PieceSize)
            break;
    }
    return ok;
}

} // namespace

TKelvoAES::TKelvoAES(const QString& APassword)
    : FPassword(APassword), FRandomSource([](unsigned char* ABuffer, int ACount) {
          return RAND_bytes(ABuffer, ACount) == 1;
      }) {}

TKelvoAES::~TKelvoAES() {
    // Our own copy only; other holders of the text keep theirs.
    if (!FPassword.isEmpty())
        OPENSSL_cleanse(FPassword.data(), std::size_t(FPassword.size()) * sizeof(QChar));
}

void TKelvoAES::SetRandomSource(TKelvoRandomSource ASource) {
    FRandomSource = std::move(ASource);
}

// The material is the 8 salt bytes followed by two bytes per UTF-16 unit of the pass phrase, e.g.
// 12 bytes for "ab". The material and the separate pass-phrase copy are both wiped; SHA-512
// reports 64 bytes, of which the first 32 become the key.
bool TKelvoAES::DeriveKey(const unsigned char* ASalt, unsigned char* AKey) const {
    QByteArray material(reinterpret_cast<const char*>(ASalt), SaltSize);
    QByteArray pass = Utf16LeBytes(FPassword);
    material.append(pass);
    Wipe(pass);
    TSecret<EVP_MAX_MD_SIZE> digest;
    unsigned int length = 0;
    const bool ok = EVP_Digest(material.constData(), std::size_t(material.size()), digest.data(),
                               &length, EVP_sha512(), nullptr) == 1;
    Wipe(material);
    const int keyLength = Min(TAesCbcChain::KeySize, int(length));
    if (!ok || keyLength != TAesCbcChain::KeySize)
        return false;
    std::copy_n(digest.data(), keyLength, AKey);
    return true;
}

bool TKelvoAES::EncodeStream(QIODevice& ASourceStream, QIODevice& AEncodeStream) const {
    if (ASourceStream.size() == 0) {
        TruncateDevice(AEncodeStream);
        return false;
    }
    const std::optional<TDigest> digest = DigestOfDevice(ASourceStream);
    if (!digest)
        return false;
    std::array<unsigned char, SaltSize> salt{};
    std::array<unsigned char, VectorSize> vector{};
    TSecret<TAesCbcChain::KeySize> key;
    TAesCbcChain chain;
    // A replaced random source is asked for 8 bytes and then 16, with the key derived in between;
    // any failure here returns before the destination is touched.
    if (!FRandomSource || !FRandomSource(salt.data(), SaltSize) ||
        !DeriveKey(salt.data(), key.data()) || !FRandomSource(vector.data(), VectorSize) ||
        !chain.Init(TAesCbcChain::TDirection::Encrypt, key.data(), vector.data()))
        return false;

    // The 16-byte digest is exactly one block, so it is the chain's first piece and never ends it;
    // the body is chained on from its cipher block, which DecodeStream must follow in the same
    // order.
    TDigest sealed{};
    // The steps run in order and stop at the first failure, leaving the destination with whatever
    // was written by then.
    const bool ok =
        TruncateDevice(AEncodeStream) &&
        AEncodeStream.write(reinterpret_cast<const char*>(salt.data()), SaltSize) == SaltSize &&
        AEncodeStream.write(reinterpret_cast<const char*>(vector.data()), VectorSize) ==
            VectorSize &&
        chain.Update(digest->data(), DigestSize, sealed.data()) &&
        AEncodeStream.write(reinterpret_cast<const char*>(sealed.data()), DigestSize) ==
            DigestSize &&
        ASourceStream.seek(0) && CipherRest(chain, ASourceStream, AEncodeStream);
    chain.Burn();
    return ok;
}

qint64 TKelvoAES::DecodeStream(QIODevice& AEncodeStream, QIODevice& ADecodeStream) const {
    // The whole device size is checked, so at least one body byte must follow the 40-byte header.
    if (AEncodeStream.size() <= HeaderSize)
        return KelvoContainerTooShort;
    std::array<unsigned char, SaltSize> salt{};
    std::array<unsigned char, VectorSize> vector{};
    std::array<unsigned char, DigestSize> sealed{};
    if (ReadFull(AEncodeStream, reinterpret_cast<char*>(salt.data()), SaltSize) != SaltSize ||
        ReadFull(AEncodeStream, reinterpret_cast<char*>(vector.data()), VectorSize) != VectorSize ||
        ReadFull(AEncodeStream, reinterpret_cast<char*>(sealed.data()), DigestSize) != DigestSize)
        return KelvoContainerTooShort;

    TSecret<TAesCbcChain::KeySize> key;
    TAesCbcChain chain;
    TDigest expected{};
    const bool ready = DeriveKey(salt.data(), key.data()) &&
                       chain.Init(TAesCbcChain::TDirection::Decrypt, key.data(), vector.data());
    // A failure of the cipher or of the streams cannot give the right bytes: it is reported as
    // the mismatch that it would otherwise cause.
    const bool ok = ready && chain.Update(sealed.data(), DigestSize, expected.data()) &&
                    CipherRest(chain, AEncodeStream, ADecodeStream);
    chain.Burn();
    if (!ok)
        return KelvoDigestMismatch;
    // DigestOfDevice seeks the output to 0 and digests it to its end, so a match needs the output
    // to have been empty before the call.
    const std::optional<TDigest> actual = DigestOfDevice(ADecodeStream);
    if (!actual || *actual != expected)
        return KelvoDigestMismatch;
    // With an output that started empty this is the plain length, e.g. 5 for a container of 45
    // bytes.
    return ADecodeStream.size();
}

qint64 TKelvoAES::EncodeFile(const QString& ASourceFileName, const QString& AEncodeFileName) const {
    QFile source(ASourceFileName);
    if (!source.exists() || !source.open(QIODevice::ReadOnly))
        return -1;
    QFile encoded(AEncodeFileName);
    if (!encoded.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return -1;
    // Flushing pushes buffered bytes to the file before its size is taken; a success gives the
    // source size plus 40.
    if (!EncodeStream(source, encoded) || !encoded.flush())
        return -1;
    return encoded.size();
}

qint64 TKelvoAES::DecodeFile(const QString& AEncodeFileName, const QString& AExportFileName) const {
    QFile encoded(AEncodeFileName);
    if (!encoded.exists() || !encoded.open(QIODevice::ReadOnly))
        return KelvoFileUnreadable;
    QFile exported(AExportFileName);
    if (!exported.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return KelvoFileUnreadable;
    return DecodeStream(encoded, exported);
}

QString TKelvoAES::EncodeString(const QString& ASourceStr) const {
    // Two bytes per UTF-16 unit: "Hi" gives 4 plain bytes, a 44-byte container and 60 Base64
    // characters.
    QByteArray plain = Utf16LeBytes(ASourceStr);
    QBuffer source(&plain);
    QBuffer container;
    source.open(QIODevice::ReadOnly);
    container.open(QIODevice::ReadWrite);
    const bool ok = EncodeStream(source, container);
    source.close();
    Wipe(plain);
    if (!ok || !container.seek(0))
        return QString();
    return Base64EncodeStreamToString(container);
}

QString TKelvoAES::DecodeString(const QString& AEncodeStr) const {
    QBuffer container;
    container.open(QIODevice::ReadWrite);
    // Whatever bytes come out, even from text with invalid characters, go on to DecodeStream,
    // whose checks decide the result.
    Base64DecodeStreamFromString(AEncodeStr, container);
    container.seek(0);
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    const qint64 result = DecodeStream(container, plain);
    plain.close();
    QByteArray& bytes = plain.buffer();
    QString text;
    if (result >= 0) {
        // For an even count the two zeros form a closing NUL unit; for an odd count the last byte
        // pairs with the first zero into one more unit, e.g. 5 bytes give 3 units.
        bytes.append(2, '\0');
        text = TextFromUtf16LeBytes(bytes);
    }
    // bytes refers to the QBuffer's own array, so this wipes the plain bytes it holds.
    Wipe(bytes);
    return text;
}
