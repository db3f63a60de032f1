#pragma once
// Base64 (standard alphabet, "=" pad) between byte streams, with optional CRLF line breaks and
// characters written as single bytes or as UTF-16LE code units.
#include <QString>
#include <QtGlobal>

class QIODevice;

// Decoder value of a character (its low byte only): 0-63 for the alphabet, 64 for the pad "=",
// 65 for anything else.
quint8 CharCodeToByteCode(quint8 ACode);

// Encodes the input from its position to its end. ALineLength is rounded down to a multiple of
// 4; 0 writes one line. A line break comes before a group, never after the last one. Returns the
// number of bytes written to the output.
qint64 Base64EncodeStream(QIODevice& AInput, QIODevice& AOutput, bool AOneByteChars,
                          int ALineLength);

// Decodes the input from its position to its end; two-byte characters are recognised by a zero
// second byte. Line breaks are skipped between groups. Returns the number of bytes written, or
// minus the count of invalid characters when there were any (the decoding still goes on).
qint64 Base64DecodeStream(QIODevice& AInput, QIODevice& AOutput);

// One-byte characters, no line breaks.
QString Base64EncodeStreamToString(QIODevice& AInput);
// Decodes the text's UTF-16LE bytes; result as Base64DecodeStream.
qint64 Base64DecodeStreamFromString(const QString& AText, QIODevice& AOutput);
