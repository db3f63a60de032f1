/*
 * Checks TKelvoAES containers through round trips, bit damage, truncation and file cases, and
 * against a reconstruction made directly with OpenSSL. The helpers wrap byte arrays in QBuffers
 * for EncodeStream and DecodeStream. OnePassCipher rebuilds everything after the first 24
 * container bytes from the 8-byte salt, the 16-byte vector that follows it and the password, so
 * output made in pieces can be compared with one pass. Each container tested is 40 bytes longer
 * than its plaintext: salt, vector and a 16-byte MD5 digest.
 */
#include "crypto/KelvoAES.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace {

// The seed makes the data for each length the same on every run.
QByteArray RandomBytes(qsizetype ACount, quint32 ASeed) {
    QRandomGenerator random(ASeed);
    QByteArray bytes(ACount, '\0');
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// The input is copied because QBuffer needs a non-const byte array to wrap.
QByteArray Encode(const TKelvoAES& AAes, const QByteArray& APlain) {
    QByteArray plain = APlain;
    QBuffer source(&plain);
    QBuffer container;
    source.open(QIODevice::ReadOnly);
    container.open(QIODevice::ReadWrite);
    EXPECT_TRUE(AAes.EncodeStream(source, container));
    return container.data();
}

// Decodes into ADecoded; returns DecodeStream's result.
qint64 Decode(const TKelvoAES& AAes, const QByteArray& AContainer, QByteArray* ADecoded = nullptr) {
    QByteArray container = AContainer;
    QBuffer input(&container);
    QBuffer output;
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::ReadWrite);
    const qint64 result = AAes.DecodeStream(input, output);
    if (ADecoded)
        *ADecoded = output.data();
    return result;
}

QByteArray Md5(const QByteArray& AData) {
    // EVP_MAX_MD_SIZE fits any digest; the result is cut to the length written, 16 bytes for MD5.
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    EVP_Digest(AData.constData(), AData.size(), reinterpret_cast<unsigned char*>(digest.data()),
               &length, EVP_md5(), nullptr);
    return digest.left(length);
}

// The cipher text as one CBC pass over digest and data, the partial last block XORed with the
// encryption of the last cipher block; made here in one piece, independently of the pieces the
// class works in.
QByteArray OnePassCipher(const QByteArray& AContainer, const QByteArray& APlain,
                         const QString& APassword) {
    // The key material is the 8 salt bytes followed by each UTF-16 unit, low byte first; SHA-512
    // gives 64 bytes, and AES-256 takes the first 32 as its key.
    QByteArray material = AContainer.left(8);
    for (QChar c : APassword) {
        material.append(char(c.unicode() & 0xff));
        material.append(char(c.unicode() >> 8));
    }
    unsigned char hash[64];
    unsigned int hashLength = 0;
    EVP_Digest(material.constData(), material.size(), hash, &hashLength, EVP_sha512(), nullptr);
    const auto* iv = reinterpret_cast<const unsigned char*>(AContainer.constData() + 8);
    const QByteArray chainInput = Md5(APlain) + APlain;
    // For example, 30 plain bytes plus 16 digest bytes make 46; whole is 32, leaving a 14-byte
    // tail.
    const int whole = int(chainInput.size() / 16 * 16);
    QByteArray out(chainInput.size(), '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, hash, iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, outBytes, &written,
                      reinterpret_cast<const unsigned char*>(chainInput.constData()), whole);
    unsigned char stream[16];
    // The last whole cipher block is encrypted once more in ECB mode to give the keystream for the
    // tail; whole is at least 16 because the digest alone fills one block.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, hash, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, stream, &written, outBytes + whole - 16, 16);
    EVP_CIPHER_CTX_free(ctx);
    // The tail is XORed with the first bytes of that keystream, so the cipher text is as long as
    // the digest and data together, without padding.
    for (qsizetype i = whole; i < chainInput.size(); ++i)
        out[i] = char(chainInput[i] ^ stream[i - whole]);
    return out;
}

TEST(KelvoAES, TextFormLengths) {
    struct Case {
        QString Text;
        int Chars;
        int Pads;
    };
    // The container has 40 bytes plus 2 per UTF-16 unit: "a" gives 42 bytes and 56 Base64
    // characters, "ab" gives 44 bytes, 60 characters and one '=', "abc" gives 46 bytes, 64
    // characters and two, and the 7-unit text gives 54 bytes and 72 characters.
    const Case cases[] = {{QStringLiteral("a"), 56, 0},
                          {QStringLiteral("ab"), 60, 1},
                          {QStringLiteral("abc"), 64, 2},
                          {QStringLiteral("tok-\u00e4\u65e5x"), 72, 0}};
    const TKelvoAES aes(QStringLiteral("1234"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const QString encoded = aes.EncodeString(c.Text);
        EXPECT_EQ(encoded.size(), c.Chars);
        EXPECT_EQ(QByteArray::fromBase64(encoded.toLatin1()).size(), 40 + 2 * c.Text.size());
        EXPECT_EQ(encoded.size() - QString(encoded).remove(QLatin1Char('=')).size(), c.Pads);
        EXPECT_EQ(aes.DecodeString(encoded), c.Text);
    }
}

TEST(KelvoAES, StreamsOfEveryTailLengthRoundTrip) {
    const TKelvoAES aes(QStringLiteral("pin"));
    // Lengths sit around the 16-byte block size and around 8192, so tails, single blocks and
    // longer runs are all checked.
    for (const int length : {1, 2, 15, 16, 17, 30, 31, 32, 8191, 8192, 8193, 8200, 20001}) {
        SCOPED_TRACE(length);
        const QByteArray plain = RandomBytes(length, quint32(length));
        const QByteArray container = Encode(aes, plain);
        ASSERT_EQ(container.size(), length + 40);
        // mid(24) skips the salt and vector; what follows must equal the one-pass reconstruction.
        EXPECT_EQ(container.mid(24), OnePassCipher(container, plain, QStringLiteral("pin")));
        QByteArray decoded;
        EXPECT_EQ(Decode(aes, container, &decoded), length);
        EXPECT_EQ(decoded, plain);
    }
}

TEST(KelvoAES, EachEncryptionDrawsNewSaltAndVector) {
    const TKelvoAES aes(QStringLiteral("1234"));
    const QString first = aes.EncodeString(QStringLiteral("token"));
    const QString second = aes.EncodeString(QStringLiteral("token"));
    // The first 32 Base64 characters encode the first 24 bytes, the salt and vector, so two
    // encryptions of the same text differ there.
    EXPECT_NE(first.left(32), second.left(32));
    EXPECT_EQ(aes.DecodeString(first), QStringLiteral("token"));
    EXPECT_EQ(aes.DecodeString(second), QStringLiteral("token"));
}

TEST(KelvoAES, UnusableTextsDecodeToEmpty) {
    const TKelvoAES aes(QStringLiteral("1234"));
    const QString good = aes.EncodeString(QStringLiteral("abcdefghij"));
    // The 10-unit text makes 60 bytes and 80 characters; its first 52 characters decode to 39
    // bytes, too short for a container.
    const QString texts[] = {QString(), good.left(52), QStringLiteral("QUJD"),
                             QStringLiteral("this is not Base64 at all, not even close!!!!!!!"
                                            "!!!!!!!!!!!!!!!!!!!!!!")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(aes.DecodeString(text), QString());
    }
    // A password that differs by one character also decodes to empty.
    EXPECT_EQ(TKelvoAES(QStringLiteral("1235")).DecodeString(good), QString());
}

TEST(KelvoAES, DecodedTextEndsAtNul) {
    const TKelvoAES aes(QStringLiteral("1234"));
    const QString text = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    // Everything after the first NUL is dropped when decoding.
    EXPECT_EQ(aes.DecodeString(aes.EncodeString(text)), QStringLiteral("ab"));
}

TEST(KelvoAES, AnyDamagedByteIsAMismatch) {
    const TKelvoAES aes(QStringLiteral("1234"));
    const QByteArray plain = RandomBytes(30, 7);
    const QByteArray container = Encode(aes, plain);
    // Flipping the lowest bit of any byte, whether salt, vector, digest or data, yields
    // KelvoDigestMismatch, and the wrongly decoded bytes are still written.
    for (qsizetype i = 0; i < container.size(); ++i) {
        SCOPED_TRACE(i);
        QByteArray damaged = container;
        damaged[i] = char(damaged[i] ^ 0x01);
        QByteArray decoded;
        EXPECT_EQ(Decode(aes, damaged, &decoded), KelvoDigestMismatch);
        EXPECT_EQ(decoded.size(), plain.size()); // the wrong bytes stay in the output
    }
}

TEST(KelvoAES, ContainerWithoutPayloadIsTooShort) {
    const TKelvoAES aes(QStringLiteral("1234"));
    const QByteArray container = Encode(aes, RandomBytes(10, 3));
    // 40 bytes hold salt, vector and digest but no data, and still count as too short; nothing is
    // written.
    for (const qsizetype length : {0, 1, 39, 40}) {
        QByteArray decoded;
        EXPECT_EQ(Decode(aes, container.left(length), &decoded), KelvoContainerTooShort);
        EXPECT_TRUE(decoded.isEmpty());
    }
}

TEST(KelvoAES, EmptySourceEmptiesDestination) {
    const TKelvoAES aes(QStringLiteral("1234"));
    QBuffer source;
    source.open(QIODevice::ReadOnly);
    QBuffer destination;
    destination.open(QIODevice::ReadWrite);
    destination.write("old content");
    // Encoding nothing returns false and still truncates the old content of the destination.
    EXPECT_FALSE(aes.EncodeStream(source, destination));
    EXPECT_EQ(destination.size(), 0);
    EXPECT_EQ(aes.EncodeString(QString()), QString());
}

TEST(KelvoAES, NoRandomnessNoContainer) {
    TKelvoAES aes(QStringLiteral("1234"));
    // When the random source fails, encoding returns an empty text instead of a container.
    aes.SetRandomSource([](unsigned char*, int) { return false; });
    EXPECT_EQ(aes.EncodeString(QStringLiteral("token")), QString());
}

TEST(KelvoAES, Files) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainName = dir.filePath(QStringLiteral("plain.bin"));
    const QString sealedName = dir.filePath(QStringLiteral("sealed.bin"));
    const QString exportName = dir.filePath(QStringLiteral("export.bin"));
    const TKelvoAES aes(QStringLiteral("1234"));

    // A missing source makes EncodeFile return -1 and create no output; decoding the missing
    // container gives KelvoFileUnreadable.
    EXPECT_EQ(aes.EncodeFile(plainName, sealedName), -1);
    EXPECT_FALSE(QFile::exists(sealedName));
    EXPECT_EQ(aes.DecodeFile(sealedName, exportName), KelvoFileUnreadable);

    QFile plain(plainName);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // An empty source also gives -1 but leaves an empty container file, which decodes to
    // KelvoContainerTooShort while the export file is still created.
    EXPECT_EQ(aes.EncodeFile(plainName, sealedName), -1);
    EXPECT_TRUE(QFile::exists(sealedName));
    EXPECT_EQ(QFile(sealedName).size(), 0);
    EXPECT_EQ(aes.DecodeFile(sealedName, exportName), KelvoContainerTooShort);
    EXPECT_TRUE(QFile::exists(exportName));

    const QByteArray content = RandomBytes(20000, 11);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(content);
    plain.close();
    // EncodeFile returns the container size, 20040 here, and DecodeFile returns the plaintext
    // size.
    EXPECT_EQ(aes.EncodeFile(plainName, sealedName), content.size() + 40);
    EXPECT_EQ(aes.DecodeFile(sealedName, exportName), content.size());
    QFile exported(exportName);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), content);
    exported.close();

    // A wrong password still writes all the decoded bytes to the export file before the mismatch
    // is reported.
    EXPECT_EQ(TKelvoAES(QStringLiteral("4321")).DecodeFile(sealedName, exportName),
              KelvoDigestMismatch);
    EXPECT_EQ(QFile(exportName).size(), content.size());
}

} // namespace
