/*
 * Reads a device until a count is met, empties file and memory devices, and turns text into
 * UTF-16LE bytes and back one code unit at a time, with the byte order set by shifts.
 */
#include "crypto/StreamUtils.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>

qint64 ReadFull(QIODevice& ADevice, char* ABuffer, qint64 ACount) {
    qint64 total = 0;
    while (total < ACount) {
        const qint64 got = ADevice.read(ABuffer + total, ACount - total);
        if (got < 0)
            return total > 0 ? total : -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

bool TruncateDevice(QIODevice& ADevice) {
    if (auto* file = qobject_cast<QFileDevice*>(&ADevice))
        return file->resize(0) && file->seek(0);
    if (auto* buffer = qobject_cast<QBuffer*>(&ADevice)) {
        buffer->buffer().clear();
        return buffer->seek(0);
    }
    // Devices of other kinds are not emptied: a sequential one counts as done, any other only when
    // it already holds nothing.
    return ADevice.isSequential() || ADevice.size() == 0;
}

QByteArray Utf16LeBytes(const QString& AText) {
    QByteArray bytes;
    bytes.reserve(AText.size() * 2);
    for (const QChar c : AText) {
        const char16_t unit = c.unicode();
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

QString TextFromUtf16LeBytes(const QByteArray& ABytes) {
    QString text;
    text.reserve(ABytes.size() / 2);
    for (qsizetype i = 0; i + 1 < ABytes.size(); i += 2) {
        const char16_t unit = char16_t(quint8(ABytes[i]) | (quint8(ABytes[i + 1]) << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}
