/*
 * Converts bytes to Base64 text and back over Qt devices. The encoder reads 3-byte groups in
 * chunks and writes four alphabet characters per group, each as a byte or a UTF-16LE unit, with
 * CRLF ahead of a group once a line is full. The decoder reads all its input, takes the character
 * width from the second byte, skips breaks between groups and maps characters through
 * CharCodeToByteCode. The string functions set these over QBuffer, writing one-byte characters and
 * decoding a text's UTF-16LE bytes.
 */
#include "crypto/KelvoBase64.h"

#include "crypto/StreamUtils.h"

#include <QBuffer>
#include <QByteArray>

#include <array>

namespace {

// Index 64 is the pad character, so PadCode picks it directly when encoding.
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr quint8 PadCode = 64;
constexpr quint8 InvalidCode = 65;

// Appends one character as a byte or as a UTF-16LE code unit.
void AppendChar(QByteArray& AOut, char AChar, bool AOneByteChars) {
    AOut.append(AChar);
    if (!AOneByteChars)
        AOut.append('\0');
}

} // namespace

quint8 CharCodeToByteCode(quint8 ACode) {
    if (ACode >= 'A' && ACode <= 'Z')
        return ACode - 'A';
    if (ACode >= 'a' && ACode <= 'z')
        return ACode - 'a' + 26;
    if (ACode >= '0' && ACode <= '9')
        return ACode - '0' + 52;
    if (ACode == '+')
        return 62;
    if (ACode == '/')
        return 63;
    if (ACode == '=')
        return PadCode;
    return InvalidCode;
}

qint64 Base64EncodeStream(QIODevice& AInput, QIODevice& AOutput, bool AOneByteChars,
                          int ALineLength) {
    const qint64 start = AOutput.pos();
    // A length of 10 becomes 8, two groups a line; lengths under 4 become 0 and give no breaks.
    const int lineLength = ALineLength / 4 * 4;
    int lineCount = 0;
    // Whole groups per read, so that only the last read can end in a partial group.
    QByteArray chunk(3 * 4096, '\0');
    QByteArray text;
    for (;;) {
        const qint64 got = ReadFull(AInput, chunk.data(), chunk.size());
        if (got <= 0)
            break;
        text.clear();
        for (qint64 i = 0; i < got; i += 3) {
            const qint64 count = qMin<qint64>(3, got - i);
            if (lineLength > 0) {
                // lineCount carries across chunks; a break comes before a group once the line is
                // full, so with lines of 8 and 7 bytes the three groups come out as two, CRLF,
                // one.
                if (lineCount >= lineLength) {
                    AppendChar(text, '\r', AOneByteChars);
                    AppendChar(text, '\n', AOneByteChars);
                    lineCount = 0;
                }
                lineCount += 4;
            }
            const auto b0 = static_cast<quint8>(chunk[i]);
            const auto b1 = count > 1 ? static_cast<quint8>(chunk[i + 1]) : quint8(0);
            const auto b2 = count > 2 ? static_cast<quint8>(chunk[i + 2]) : quint8(0);
            // One byte 0x4D gives codes 19, 16 and two pads, which is "TQ==".
            const std::array<quint8, 4> codes = {
                quint8(b0 >> 2), quint8(((b0 & 0x03) << 4) | (b1 >> 4)),
                count > 1 ? quint8(((b1 & 0x0f) << 2) | (b2 >> 6)) : PadCode,
                count > 2 ? quint8(b2 & 0x3f) : PadCode};
            for (quint8 code : codes)
                AppendChar(text, Alphabet[code], AOneByteChars);
        }
        // A short write stops the encoding; the result counts by position, so it is bytes, two per
        // character in the two-byte form.
        if (AOutput.write(text) != text.size())
            break;
        if (got < chunk.size())
            break;
    }
    return AOutput.pos() - start;
}

qint64 Base64DecodeStream(QIODevice& AInput, QIODevice& AOutput) {
    const qint64 start = AOutput.pos();
    const QByteArray in = AInput.readAll();
    // "QQ==" gives width 1 and its UTF-16LE form, Q then a zero byte, width 2; input under two
    // bytes is read as one-byte.
    const qsizetype width = in.size() >= 2 && in[1] == '\0' ? 2 : 1;
    const qsizetype groupBytes = 4 * width;
    qint64 errors = 0;
    QByteArray out;
    out.reserve(in.size() / width / 4 * 3 + 3);
    qsizetype pos = 0;
    for (;;) {
        qsizetype got = qMin(groupBytes, in.size() - pos);
        // A line break is consumed alone, so breaks are only skipped between groups.
        while (got > 0 && (in[pos] == '\r' || in[pos] == '\n')) {
            pos += qMin(width, got);
            got = qMin(groupBytes, in.size() - pos);
        }
        if (got <= 0)
            break;
        // A short last group (the encoder never writes one) counts its missing characters as
        // pad, and yields only the bytes its characters fill completely.
        const qsizetype chars = got / width;
        std::array<quint8, 4> codes = {PadCode, PadCode, PadCode, PadCode};
        for (qsizetype c = 0; c < chars; ++c) {
            codes[c] = CharCodeToByteCode(static_cast<quint8>(in[pos + c * width]));
            if (codes[c] >= InvalidCode)
                ++errors;
        }
        pos += got;
        // Bytes keep the low eight bits of the shifted values.
        if (chars >= 2) {
            // The short group "QUI" gives codes 16, 20, 8 and pad, so the bytes are 64 | 1 = 65
            // and (320 | 2) & 255 = 66, that is "AB", and the pad ends it.
            out.append(char((codes[0] << 2) | (codes[1] >> 4)));
            if (codes[1] < PadCode && codes[2] < PadCode) {
                out.append(char((codes[1] << 4) | (codes[2] >> 2)));
                if (codes[3] < PadCode)
                    out.append(char((codes[2] << 6) | codes[3]));
            }
        }
        if (got < groupBytes)
            break;
    }
    AOutput.write(out);
    return errors != 0 ? -errors : AOutput.pos() - start;
}

QString Base64EncodeStreamToString(QIODevice& AInput) {
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    Base64EncodeStream(AInput, text, true, 0);
    // One-byte output holds only alphabet and break characters, so Latin-1 reads it as written.
    return QString::fromLatin1(text.data());
}

qint64 Base64DecodeStreamFromString(const QString& AText, QIODevice& AOutput) {
    QByteArray bytes = Utf16LeBytes(AText);
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    return Base64DecodeStream(input, AOutput);
}
