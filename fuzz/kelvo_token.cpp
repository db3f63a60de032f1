// The stored token: any text given as a token decodes to a text or to nothing, never further; a
// token the program wrote decodes with its pass phrase and with no other.
#include "fuzz/FuzzTargets.h"

#include "crypto/KelvoAES.h"

#include <QBuffer>
#include <QString>

int FuzzKelvoToken(const uint8_t* AData, size_t ASize) {
    const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    const QString text = QString::fromUtf8(bytes);
    TKelvoAES aes(QStringLiteral("1234"));
    // Fixed salts and vectors, so that an input always takes the same path.
    aes.SetRandomSource([](unsigned char* ABuffer, int ACount) {
        for (int i = 0; i < ACount; ++i)
            ABuffer[i] = static_cast<unsigned char>(0x5a ^ i);
        return true;
    });

    // Arbitrary text as a stored token, and the same bytes as a container.
    aes.DecodeString(text);
    QByteArray container = bytes;
    QBuffer input(&container);
    input.open(QIODevice::ReadOnly);
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    const qint64 result = aes.DecodeStream(input, plain);
    FuzzCheck(result == KelvoDigestMismatch || result == KelvoContainerTooShort ||
                  result == plain.size(),
              "decoding gives the plain size or a failure code");
    FuzzCheck((result == KelvoContainerTooShort) == (bytes.size() <= 40),
              "only a container without plain bytes is too short");

    // The text as a secret to store.
    const QString token = aes.EncodeString(text);
    FuzzCheck(token.isEmpty() == text.isEmpty(), "every text but the empty one encodes");
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    FuzzCheck(aes.DecodeString(token) == (nul < 0 ? text : text.left(nul)),
              "a token decodes to its text up to the first NUL");
    if (!token.isEmpty())
        FuzzCheck(TKelvoAES(QStringLiteral("4321")).DecodeString(token).isEmpty(),
                  "another pass phrase gives nothing");
    return 0;
}

#ifdef ZUMO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    return FuzzKelvoToken(AData, ASize);
}
#endif
