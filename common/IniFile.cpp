/*
 * Keeps a whole ini file in memory in a SimpleIni object behind Impl. The constructor loads it
 * once. Each read converts section and key to UTF-8 for the lookup and decodes the result with
 * FromU8, and each change sets FDirty. UpdateFile saves the text to a temporary file in the
 * target's folder and renames it over the target, clearing FDirty only on success. The destructor
 * calls UpdateFile while changes are pending.
 */
#include "common/IniFile.h"

#include "common/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QTemporaryFile>
// Text is kept as UTF-8 bytes; the program writes and reads UTF-8 files only.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <cstdio>

struct TIniFile::Impl {
    // CSimpleIniA compares section and key names without regard to letter case.
    CSimpleIniA ini{true /*UTF-8*/, false /*first key wins*/, false /*no multi-line*/};
};

namespace {

QByteArray U8(const QString& s) {
    return s.toUtf8();
}

// Unlike QString::fromUtf8, keeps a leading U+FEFF: a name or value that starts with one must
// read back as it is, or it could not be looked up again.
QString FromU8(const char* s) {
    // A null pointer, as GetValue returns for an absent key, gives an empty string.
    if (!s)
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(s));
}

} // namespace

TIniFile::TIniFile(const QString& AFileName)
    : FFileName(AFileName), FImpl(std::make_unique<Impl>()) {
    // Without spaces, values are saved as "key=value" rather than "key = value".
    FImpl->ini.SetSpaces(false);
    QFile file(AFileName);
    // A missing file is not an error: the object starts empty and LoadOk stays true.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        FLoadOk = false;
        return;
    }
    const QByteArray data = file.readAll();
    // A read error or a parse failure marks the load as failed.
    if (file.error() != QFileDevice::NoError ||
        FImpl->ini.LoadData(data.constData(), size_t(data.size())) < 0)
        FLoadOk = false;
}

TIniFile::~TIniFile() {
    // Pending changes are saved here, and a failed save is not reported.
    if (FDirty)
        UpdateFile();
}

QString TIniFile::ReadString(const QString& ASection, const QString& AIdent,
                             const QString& ADefault) const {
    const char* v = FImpl->ini.GetValue(U8(ASection).constData(), U8(AIdent).constData(), nullptr);
    // The default is returned only for an absent key; a key with an empty value returns an empty
    // string.
    return v ? FromU8(v) : ADefault;
}

int TIniFile::ReadInteger(const QString& ASection, const QString& AIdent, int ADefault) const {
    int value = 0;
    // An absent key reads as an empty string. ADefault is used whenever TryStrToInt reports
    // failure.
    return TryStrToInt(ReadString(ASection, AIdent, QString()), value) ? value : ADefault;
}

qint64 TIniFile::ReadInt64(const QString& ASection, const QString& AIdent, qint64 ADefault) const {
    qint64 value = 0;
    return TryStrToInt64(ReadString(ASection, AIdent, QString()), value) ? value : ADefault;
}

bool TIniFile::ReadBool(const QString& ASection, const QString& AIdent, bool ADefault) const {
    // "2" reads as true and "0" as false. Text that is not an integer gives ADefault, because the
    // default passed down is 1 or 0.
    return ReadInteger(ASection, AIdent, ADefault ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& ASection, const QString& AIdent, double ADefault) const {
    const QString text = ReadString(ASection, AIdent, QString()).trimmed();
    bool ok = false;
    // The C locale is tried first, so "1.5" reads in every locale. Only then the user's locale is
    // tried, which lets "1,5" read where the comma is the decimal separator.
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        value = QLocale().toDouble(text, &ok);
    return ok ? value : ADefault;
}

void TIniFile::WriteString(const QString& ASection, const QString& AIdent, const QString& AValue) {
    // The final true makes SimpleIni replace an existing value instead of adding another entry for
    // the key.
    FImpl->ini.SetValue(U8(ASection).constData(), U8(AIdent).constData(), U8(AValue).constData(),
                        nullptr, true);
    FDirty = true;
}

void TIniFile::WriteInteger(const QString& ASection, const QString& AIdent, qint64 AValue) {
    WriteString(ASection, AIdent, QString::number(AValue));
}

void TIniFile::WriteBool(const QString& ASection, const QString& AIdent, bool AValue) {
    WriteString(ASection, AIdent, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& ASection, const QString& AIdent, double AValue) {
    // Shortest text that reads back to the same double, so spans survive a round trip.
    WriteString(ASection, AIdent,
                QLocale::c().toString(AValue, 'g', QLocale::FloatingPointShortest));
}

bool TIniFile::SectionExists(const QString& ASection) const {
    // GetSectionSize gives a negative count for a section that does not exist, so an empty section
    // still counts as existing.
    return FImpl->ini.GetSectionSize(U8(ASection).constData()) >= 0;
}

bool TIniFile::ValueExists(const QString& ASection, const QString& AIdent) const {
    return FImpl->ini.GetValue(U8(ASection).constData(), U8(AIdent).constData(), nullptr) !=
           nullptr;
}

QStringList TIniFile::ReadSection(const QString& ASection) const {
    CSimpleIniA::TNamesDepend keys;
    FImpl->ini.GetAllKeys(U8(ASection).constData(), keys);
    // GetAllKeys does not keep file order, and sorting by load order restores it.
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto& k : keys)
        result << FromU8(k.pItem);
    return result;
}

QStringList TIniFile::ReadSectionValues(const QString& ASection) const {
    const QByteArray section = U8(ASection);
    CSimpleIniA::TNamesDepend keys;
    FImpl->ini.GetAllKeys(section.constData(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto& k : keys)
        result << FromU8(k.pItem) + u'=' +
                      FromU8(FImpl->ini.GetValue(section.constData(), k.pItem, ""));
    return result;
}

QStringList TIniFile::ReadSections() const {
    CSimpleIniA::TNamesDepend sections;
    FImpl->ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto& s : sections)
        result << FromU8(s.pItem);
    return result;
}

void TIniFile::EraseSection(const QString& ASection) {
    // A null key removes the whole section together with its keys.
    FImpl->ini.Delete(U8(ASection).constData(), nullptr);
    FDirty = true;
}

void TIniFile::DeleteKey(const QString& ASection, const QString& AIdent) {
    FImpl->ini.Delete(U8(ASection).constData(), U8(AIdent).constData());
    FDirty = true;
}

bool TIniFile::UpdateFile() {
    std::string data;
    // false means no UTF-8 byte-order mark is written at the start of the saved text.
    if (FImpl->ini.Save(data, false) < 0)
        return false;
    const QFileInfo info(FFileName);
    // Creates the target's folder and any missing parents.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // A private temporary file beside the target, renamed over it once complete.
    QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                       QStringLiteral(".XXXXXX"));
    // QTemporaryFile replaces "XXXXXX" with a unique suffix and creates the file readable and
    // writable by the owner only. On every early return its destructor deletes it.
    if (!tmp.open())
        return false;
    if (tmp.write(data.data(), qint64(data.size())) != qint64(data.size()) || !tmp.flush())
        return false;
    tmp.close();
    // rename(2) replaces the old file in one step.
    if (::rename(QFile::encodeName(tmp.fileName()).constData(),
                 QFile::encodeName(FFileName).constData()) != 0)
        return false;
    // After the rename the temporary name no longer exists, so auto-removal is switched off. On
    // any earlier failure FDirty stays set, so the destructor tries again.
    tmp.setAutoRemove(false);
    FDirty = false;
    return true;
}
