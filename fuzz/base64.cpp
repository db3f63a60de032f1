// Base64: any text decodes without harm, and whatever is encoded, in any of the writer's forms,
// decodes to the same bytes. The first byte of the input picks the form; the rest is the payload.
#include "fuzz/FuzzTargets.h"

#include "crypto/KelvoBase64.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

namespace {

// Takes the text by value so the buffer reads its own copy; the output holds the decoded bytes
// even when AResult is negative.
QByteArray Decode(QByteArray AText, qint64& AResult) {
    QBuffer input(&AText);
    input.open(QIODevice::ReadOnly);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    AResult = Base64DecodeStream(input, output);
    return output.data();
}

} // namespace

int FuzzBase64(const uint8_t* AData, size_t ASize) {
    if (ASize == 0)
        return 0;
    const uint8_t options = AData[0];
    const QByteArray payload(reinterpret_cast<const char*>(AData + 1), qsizetype(ASize - 1));

    // Arbitrary text.
    qint64 result = 0;
    const QByteArray decoded = Decode(payload, result);
    FuzzCheck(result < 0 || result == decoded.size(), "a clean decoding counts its bytes");
    // Each four input bytes yield at most three, e.g. 5 payload bytes allow 6.
    FuzzCheck(decoded.size() <= (payload.size() + 3) / 4 * 3, "decoding never grows the text");
    QBuffer fromString;
    fromString.open(QIODevice::WriteOnly);
    // Its result is not checked; this call only has to return without harm.
    Base64DecodeStreamFromString(QString::fromUtf8(payload), fromString);

    // Encoding and back.
    const bool oneByteChars = (options & 1) != 0;
    // Bit 0 picks the character width and the other seven bits the line length, so 0x11 gives
    // one-byte characters and lines of 8.
    const int lineLength = options >> 1;
    QByteArray plain = payload;
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    const qint64 written = Base64EncodeStream(source, encoded, oneByteChars, lineLength);
    FuzzCheck(written == encoded.data().size(), "the encoder counts what it writes");
    // For 7 bytes with lines of 8: 3 groups, 2 per line, (3 - 1) / 2 = 1 break, so 12 + 2 = 14
    // characters, 28 bytes in the two-byte form.
    const qint64 groups = (plain.size() + 2) / 3;
    const qint64 perLine = lineLength / 4;
    const qint64 breaks = perLine > 0 && groups > 0 ? (groups - 1) / perLine : 0;
    FuzzCheck(written == (groups * 4 + breaks * 2) * (oneByteChars ? 1 : 2),
              "four characters a group, one break between lines");
    // The decoder must find the width itself: the two-byte form has a zero second byte, the
    // one-byte form an alphabet character there.
    const QByteArray back = Decode(encoded.data(), result);
    FuzzCheck(result == back.size(), "the encoder's text decodes cleanly");
    FuzzCheck(back == plain, "encoded bytes decode to themselves");

    // The source was read to its end above; the text made next is decoded through its UTF-16LE
    // bytes, so the two-byte path is run as well.
    source.seek(0);
    const QString text = Base64EncodeStreamToString(source);
    QBuffer fromText;
    fromText.open(QIODevice::WriteOnly);
    FuzzCheck(Base64DecodeStreamFromString(text, fromText) == plain.size() &&
                  fromText.data() == plain,
              "the text form decodes to the same bytes");
    return 0;
}

#ifdef ZUMO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    return FuzzBase64(AData, ASize);
}
#endif
