#pragma once
// Small byte-stream helpers shared by the encryption and Base64 units.
#include <QByteArray>
#include <QString>

class QIODevice;

// Reads until ACount bytes arrived or the device has no more; the byte count, or -1 on an error
// before any byte.
qint64 ReadFull(QIODevice& ADevice, char* ABuffer, qint64 ACount);

// Empties a file or memory stream and puts its position at 0; false for other devices that
// hold data.
bool TruncateDevice(QIODevice& ADevice);

// The text's UTF-16 code units, low byte first, with no terminator or byte-order mark.
QByteArray Utf16LeBytes(const QString& AText);
// Text from UTF-16LE bytes up to the first NUL code unit (a trailing odd byte is ignored).
QString TextFromUtf16LeBytes(const QByteArray& ABytes);
