#pragma once
// MD5 digests used for cache names and fingerprints. Texts are hashed as UTF-8, which is this
// platform's 8-bit form too.
#include <QByteArray>
#include <QString>
#include <QStringConverter>

QByteArray MD5StringBytes(const QString& AText, bool AUtf8 = false);
QByteArray MD5StringBytes(const QString& AText, QStringConverter::Encoding AEncoding);
// 32 lower-case hexadecimal digits.
QString MD5String(const QString& AText, bool AUtf8 = false);
// Digest of ASize bytes (-1: to the end) from AStart (-1: the beginning); empty when the file
// cannot be read.
QByteArray MD5FileBytes(const QString& AFileName, qint64 AStart = -1, qint64 ASize = -1);
QString MD5File(const QString& AFileName, qint64 AStart = -1, qint64 ASize = -1);
