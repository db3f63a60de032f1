// Ini files (settings, cache-info, language, transfer-continue): any file content loads or is
// refused, and every section and key the reader lists can be read by its name.
#include "fuzz/FuzzTargets.h"

#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kMaxSections = 64;
constexpr int kMaxKeys = 64;

// One private folder for the whole run; the file in it is rewritten for every input.
const QString& ScratchFile() {
    static QTemporaryDir dir;
    static const QString name = dir.filePath(QStringLiteral("fuzz.ini"));
    return name;
}

// Names whose bytes were not UTF-8 come back with replacement characters and cannot be
// looked up again.
bool ReadsBack(const QString& AName) {
    return !AName.contains(QChar::ReplacementCharacter);
}

} // namespace

int FuzzIniFile(const uint8_t* AData, size_t ASize) {
    const QString& name = ScratchFile();
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(AData), qint64(ASize)) != qint64(ASize))
            return 0;
    }
    const TIniFile ini(name);
    if (!ini.LoadOk())
        return 0;
    const QStringList sections = ini.ReadSections();
    for (qsizetype s = 0; s < sections.size() && s < kMaxSections; ++s) {
        const QString& section = sections.at(s);
        if (!ReadsBack(section))
            continue;
        FuzzCheck(ini.SectionExists(section), "a listed section exists");
        const QStringList keys = ini.ReadSection(section);
        const QStringList lines = ini.ReadSectionValues(section);
        FuzzCheck(keys.size() == lines.size(), "one name=value line per key");
        for (qsizetype k = 0; k < keys.size() && k < kMaxKeys; ++k) {
            const QString& key = keys.at(k);
            if (!ReadsBack(key))
                continue;
            FuzzCheck(ini.ValueExists(section, key), "a listed key exists");
            const QString value = ini.ReadString(section, key, QString());
            FuzzCheck(lines.at(k) == key + u'=' + value, "the line of a key holds its value");
            ini.ReadInteger(section, key, 0);
            ini.ReadInt64(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadFloat(section, key, 0);
        }
    }
    return 0;
}

#ifdef ZUMO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    return FuzzIniFile(AData, ASize);
}
#endif
