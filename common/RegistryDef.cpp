/*
 * Stores typed named values under a key in an ini file, each key being one TIniFile section.
 * Values are kept as text tagged by a prefix: strings in double quotes, integers as "dword:" with
 * eight hex digits, and floats as "hex:" with their comma-separated bytes. OpenKey sets FKey and
 * FOpen, which every read and write uses. While no key is open, reads return their defaults and
 * writes do nothing. Changes reach the disk through UpdateFile or the TIniFile destructor.
 */
#include "common/RegistryDef.h"

#include "common/IniFile.h"

#include <QStandardPaths>
#include <cstring>

namespace {
const QString kDword = QStringLiteral("dword:");
const QString kHex = QStringLiteral("hex:");
const QString kExpand = QStringLiteral("hex(2):");
// Passed as the ini read's default, so an absent value can be told apart from an empty one.
const QString kMissing = QStringLiteral("\x01missing");
} // namespace

// The user's writable configuration folder as QStandardPaths reports it, such as ~/.config on
// Linux.
QString TRegistryDef::DefaultFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zumo-registry.ini");
}

TRegistryDef::TRegistryDef(const QString& AFileName)
    : FIni(std::make_unique<TIniFile>(AFileName)) {}

TRegistryDef::~TRegistryDef() = default;

bool TRegistryDef::OpenKey(const QString& AKey, bool ACanCreate) {
    FKey = AKey;
    // With ACanCreate the key opens even when no section exists; the section appears on the first
    // write.
    FOpen = ACanCreate || FIni->SectionExists(AKey);
    return FOpen;
}

void TRegistryDef::CloseKey() {
    FOpen = false;
    FKey.clear();
}

QString TRegistryDef::Raw(const QString& AKeyName) const {
    return FOpen ? FIni->ReadString(FKey, AKeyName, kMissing) : kMissing;
}

TRegDataType TRegistryDef::TypeOf(const QString& ARaw) const {
    // Prefixes are compared ignoring case. Any other text, quoted or not, is a plain string.
    if (ARaw.startsWith(kDword, Qt::CaseInsensitive))
        return TRegDataType::rdInteger;
    if (ARaw.startsWith(kExpand, Qt::CaseInsensitive))
        return TRegDataType::rdExpandString;
    if (ARaw.startsWith(kHex, Qt::CaseInsensitive))
        return TRegDataType::rdBinary;
    return TRegDataType::rdString;
}

bool TRegistryDef::ValueCheck(const QString& AKeyName, TRegDataType AType) const {
    const QString raw = Raw(AKeyName);
    // A value of another type counts as missing, so ReadString on "dword:0000002a" returns its
    // default.
    return raw != kMissing && TypeOf(raw) == AType;
}

QString TRegistryDef::ReadString(const QString& AKeyName, const QString& ADefaultValue) const {
    if (!ValueCheck(AKeyName, TRegDataType::rdString))
        return ADefaultValue;
    QString raw = Raw(AKeyName);
    // Removes the quotes that WriteString adds, so "\"abc\"" reads as abc. Unquoted text comes
    // back as stored.
    if (raw.size() >= 2 && raw.startsWith(u'"') && raw.endsWith(u'"'))
        raw = raw.mid(1, raw.size() - 2);
    return raw;
}

int TRegistryDef::ReadInteger(const QString& AKeyName, int ADefaultValue) const {
    if (!ValueCheck(AKeyName, TRegDataType::rdInteger))
        return ADefaultValue;
    bool ok = false;
    // "dword:0000002a" parses as hex 2a, which is 42. A stored "ffffffff" becomes -1 through the
    // int cast.
    const quint32 v = Raw(AKeyName).mid(kDword.size()).trimmed().toUInt(&ok, 16);
    return ok ? int(v) : ADefaultValue;
}

bool TRegistryDef::ReadBool(const QString& AKeyName, bool ADefaultValue) const {
    // Only a dword value counts as a boolean, and any non-zero number is true.
    if (!ValueCheck(AKeyName, TRegDataType::rdInteger))
        return ADefaultValue;
    return ReadInteger(AKeyName, 0) != 0;
}

QByteArray TRegistryDef::Binary(const QString& AKeyName) const {
    QByteArray bytes;
    // "hex:00,ff" gives two bytes. Any part that is not a hex number up to ff makes the whole
    // result empty.
    const QStringList parts = Raw(AKeyName).mid(kHex.size()).split(u',', Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const uint b = p.trimmed().toUInt(&ok, 16);
        if (!ok || b > 255)
            return {};
        bytes.append(char(b));
    }
    return bytes;
}

double TRegistryDef::ReadFloat(const QString& AKeyName, double ADefaultValue) const {
    if (!ValueCheck(AKeyName, TRegDataType::rdBinary))
        return ADefaultValue;
    const QByteArray bytes = Binary(AKeyName);
    // Exactly eight bytes are required, read in the machine's byte order. An empty or wrong-length
    // result gives the default.
    if (bytes.size() != sizeof(double))
        return ADefaultValue;
    double v = 0;
    std::memcpy(&v, bytes.constData(), sizeof v);
    return v;
}

TDateTime TRegistryDef::ReadDateTime(const QString& AKeyName, TDateTime ADefaultValue) const {
    return ReadFloat(AKeyName, ADefaultValue);
}

void TRegistryDef::WriteString(const QString& AKeyName, const QString& AValue) {
    if (FOpen)
        FIni->WriteString(FKey, AKeyName, u'"' + AValue + u'"');
}

// The quint32 cast turns a negative value into its two's-complement bit pattern: -1 is written as
// "dword:ffffffff" and 42 as "dword:0000002a".
void TRegistryDef::WriteInteger(const QString& AKeyName, int AValue) {
    if (FOpen)
        FIni->WriteString(FKey, AKeyName,
                          kDword + QString::number(quint32(AValue), 16).rightJustified(8, u'0'));
}

void TRegistryDef::WriteFloat(const QString& AKeyName, double AValue) {
    if (!FOpen)
        return;
    QByteArray bytes(sizeof(double), 0);
    std::memcpy(bytes.data(), &AValue, sizeof AValue);
    QStringList parts;
    // Bytes are written in memory order, so on a little-endian machine 1.0 becomes
    // "hex:00,00,00,00,00,00,f0,3f".
    for (char b : bytes)
        parts << QString::number(quint8(b), 16).rightJustified(2, u'0');
    FIni->WriteString(FKey, AKeyName, kHex + parts.join(u','));
}

bool TRegistryDef::UpdateFile() {
    return FIni->UpdateFile();
}
