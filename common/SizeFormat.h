#pragma once
// Sizes, rates and counts as the user sees them. Units step by 1000 above 1024 bytes:
// K = 1024, M = 1024000, G = 1024000000 bytes.
#include <QString>

// "0" for zero; otherwise the number grouped by the locale's thousands separator.
QString IntToCommaStr(qint64 AValue);
// "1024 B", "2 KB", "2 MB", "2 GB" (units "B", "KB", "MB", "GB").
QString KByte(qint64 ASize, bool AAllowMB, bool AAllowGB, bool ANoSpace);
// Keeps the smaller unit up to 100 of the next: "102400 u", "101 K u", "101 M u".
QString KByteWide(qint64 ASize, bool AAllowM, bool AAllowG, const QString& AUnit, bool ASmallK);
// As KByteWide with the words " Ki", " Mi", " Gi".
QString MiByteWide(qint64 ASize, bool AAllowM, bool AAllowG, const QString& AUnit, bool ASmallK);
