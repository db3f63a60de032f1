/*
 * Computes MD5 digests of a text or of a byte range of a file, either as the 16 raw bytes or as
 * lower-case hexadecimal. The bool overload hashes the UTF-8 bytes, whatever the flag says. The
 * other overload first encodes the text with the given encoding. MD5File returns an empty string
 * when the digest comes back empty, which happens only when the file fails to open, seek or read.
 */
#include "client/Md5Id.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringEncoder>

QByteArray MD5StringBytes(const QString& AText, bool) {
    return QCryptographicHash::hash(AText.toUtf8(), QCryptographicHash::Md5);
}

QByteArray MD5StringBytes(const QString& AText, QStringConverter::Encoding AEncoding) {
    QStringEncoder encoder(AEncoding);
    const QByteArray bytes = encoder.encode(AText);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QString MD5String(const QString& AText, bool AUtf8) {
    return QString::fromLatin1(MD5StringBytes(AText, AUtf8).toHex());
}

QByteArray MD5FileBytes(const QString& AFileName, qint64 AStart, qint64 ASize) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A start of 0 or -1 skips the seek and reads from the beginning.
    if (AStart > 0 && !file.seek(AStart))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // A negative size reads until a read returns 0 at the end of the file. A file shorter than
    // ASize gives the digest of the bytes it has.
    qint64 left = ASize < 0 ? std::numeric_limits<qint64>::max() : ASize;
    // Reads go through a 1 MiB buffer, each capped at what is left. For ASize 2.5 MiB the reads
    // are 1, 1 and 0.5 MiB.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (left > 0) {
        const qint64 got = file.read(buffer.data(), std::min<qint64>(left, buffer.size()));
        if (got < 0)
            return {};
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), got));
        left -= got;
    }
    return hash.result();
}

QString MD5File(const QString& AFileName, qint64 AStart, qint64 ASize) {
    const QByteArray digest = MD5FileBytes(AFileName, AStart, ASize);
    return digest.isEmpty() ? QString() : QString::fromLatin1(digest.toHex());
}
