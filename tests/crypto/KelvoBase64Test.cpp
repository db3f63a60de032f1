/*
 * Exercises the stream Base64 coder: encoding from one QIODevice to another in one-byte or
 * two-byte characters with optional line breaks, decoding back, and the map from character codes
 * to values. The helpers wrap in-memory QBuffers around byte arrays so that one call consumes the
 * whole input and the whole output can be inspected. The results are checked against
 * QByteArray::toBase64 on random data and on fixed tables. The encoder's return value is expected
 * to equal the number of bytes written. The decoder's return value is expected to equal the number
 * of bytes decoded, or minus the number of invalid characters.
 */
#include "crypto/KelvoBase64.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The input is copied because QBuffer needs a non-const QByteArray. The encoder's return value is
// handed back through AResult only when the caller asks for it.
QByteArray EncodeBytes(const QByteArray& AData, bool AOneByteChars, int ALineLength,
                       qint64* AResult = nullptr) {
    QByteArray data = AData;
    QBuffer input(&data);
    QBuffer output;
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::WriteOnly);
    const qint64 result = Base64EncodeStream(input, output, AOneByteChars, ALineLength);
    if (AResult)
        *AResult = result;
    return output.data();
}

// Returns the decoder's result unchanged and places the bytes it wrote in ADecoded.
qint64 DecodeBytes(const QByteArray& AText, QByteArray& ADecoded) {
    QByteArray text = AText;
    QBuffer input(&text);
    QBuffer output;
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::WriteOnly);
    const qint64 result = Base64DecodeStream(input, output);
    ADecoded = output.data();
    return result;
}

// Follows each byte with a zero byte, which is how ASCII text looks in two-byte, low-byte-first
// characters.
QByteArray TwoByteChars(const QByteArray& AText) {
    QByteArray wide;
    for (char c : AText) {
        wide.append(c);
        wide.append('\0');
    }
    return wide;
}

// The data comes from the global generator and so differs from run to run; failures print the
// length but not the data.
QByteArray RandomBytes(qsizetype ACount) {
    QByteArray bytes(ACount, '\0');
    for (char& b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

TEST(KelvoBase64, CharacterMap) {
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    for (int code = 0; code < 256; ++code) {
        const qsizetype index = alphabet.indexOf(char(code));
        // Each code in the alphabet maps to its position, so 'A' gives 0, '/' gives 63 and '='
        // gives 64; every other code, such as '?', gives 65.
        EXPECT_EQ(CharCodeToByteCode(quint8(code)), index >= 0 ? index : 65) << code;
    }
}

TEST(KelvoBase64, OneLineMatchesStandardBase64) {
    // Lengths 0 to 5 cover every remainder modulo 3, and three lengths sit just below, at and just
    // above 3 * 4096 bytes.
    for (const qsizetype length : {0, 1, 2, 3, 4, 5, 100, 3 * 4096 - 1, 3 * 4096, 3 * 4096 + 1}) {
        const QByteArray data = RandomBytes(length);
        qint64 result = 0;
        const QByteArray text = EncodeBytes(data, true, 0, &result);
        EXPECT_EQ(text, data.toBase64()) << length;
        // In one-byte form, the result equals the number of characters written.
        EXPECT_EQ(result, text.size());
        QByteArray buffer = data;
        QBuffer input(&buffer);
        input.open(QIODevice::ReadOnly);
        // The string form of the encoder must give the same standard text.
        EXPECT_EQ(Base64EncodeStreamToString(input), QString::fromLatin1(data.toBase64()));
    }
}

TEST(KelvoBase64, LineBreaksBetweenGroupsOnly) {
    const QByteArray data = "abcdefghijklmnopq"; // 17 bytes: 24 characters, 6 groups
    const QByteArray plain = data.toBase64();
    struct Case {
        int LineLength;
        QByteArray Expected;
    };
    // Breaks fall only after whole four-character groups, with at most LineLength characters per
    // line. 8 fits two groups per line. 6 fits only one group per line. 3 is shorter than one
    // group, so no break is made. 24 holds the whole text. 20 gives five groups, then the last
    // one.
    const Case cases[] = {{0, plain},
                          {8, plain.mid(0, 8) + "\r\n" + plain.mid(8, 8) + "\r\n" + plain.mid(16)},
                          {6, plain.mid(0, 4) + "\r\n" + plain.mid(4, 4) + "\r\n" +
                                  plain.mid(8, 4) + "\r\n" + plain.mid(12, 4) + "\r\n" +
                                  plain.mid(16, 4) + "\r\n" + plain.mid(20)},
                          {3, plain},
                          {24, plain},
                          {20, plain.left(20) + "\r\n" + plain.mid(20)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.LineLength);
        qint64 result = 0;
        EXPECT_EQ(EncodeBytes(data, true, c.LineLength, &result), c.Expected);
        EXPECT_EQ(result, c.Expected.size());
        // The two-byte form interleaves zeros with every character, including CR and LF, so its
        // result is twice the one-byte count.
        EXPECT_EQ(EncodeBytes(data, false, c.LineLength, &result), TwoByteChars(c.Expected));
        EXPECT_EQ(result, 2 * c.Expected.size());
    }
}

TEST(KelvoBase64, DecodesWhatItEncodes) {
    for (const qsizetype length : {1, 2, 3, 29, 30, 31, 3 * 4096 + 2}) {
        const QByteArray data = RandomBytes(length);
        for (const bool oneByte : {true, false}) {
            // Line lengths at, below and above one group all decode back, so line breaks must be
            // skipped on decoding.
            for (const int lineLength : {0, 4, 6, 8, 76}) {
                SCOPED_TRACE(testing::Message() << length << " " << oneByte << " " << lineLength);
                QByteArray decoded;
                EXPECT_EQ(DecodeBytes(EncodeBytes(data, oneByte, lineLength), decoded), length);
                EXPECT_EQ(decoded, data);
            }
        }
    }
}

TEST(KelvoBase64, InvalidCharactersAreCountedAndDecodingGoesOn) {
    struct Case {
        QByteArray Text;
        qint64 Result;
        QByteArray Decoded;
    };
    // "?" and "*" have the invalid value 65: a group's first byte is still made from it, and
    // a second value that is not below 64 ends the group.
    const Case cases[] = {{"QUJD", 3, "ABC"},
                          {"QUJDRA==", 4, "ABCD"},
                          {"QUJDREU=", 5, "ABCDE"},
                          {"QUJD?UJD", -1, QByteArray("ABC") + char(0x05) + "BC"},
                          {"Q*JD*UJD", -2, QByteArray::fromHex("44") + char(0x05) + "BC"},
                          {"\r\nQUJD\r\nREVG\n", 6, "ABCDEF"},
                          {"", 0, ""}};
    // A case succeeds only when both the count and the bytes match. CR and LF in the sixth text
    // are not counted as invalid, and the empty text gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        QByteArray decoded;
        EXPECT_EQ(DecodeBytes(c.Text, decoded), c.Result);
        EXPECT_EQ(decoded, c.Decoded);
        // The two-byte form of each text must give the same count and the same bytes.
        EXPECT_EQ(DecodeBytes(TwoByteChars(c.Text), decoded), c.Result);
        EXPECT_EQ(decoded, c.Decoded);
    }
}

TEST(KelvoBase64, StringFormsUseTwoByteCharacters) {
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    // The QString argument supplies two-byte characters; the eight characters decode to five
    // bytes.
    EXPECT_EQ(Base64DecodeStreamFromString(QStringLiteral("QUJDREU="), output), 5);
    EXPECT_EQ(output.data(), QByteArray("ABCDE"));
}

} // namespace
