#include "common/widgets/IniResource.h"
#include "common/widgets/LanguageFile.h"

namespace {

QString WithLineBreaks(QString AText) {
    return AText.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

} // namespace

QString IniResourceString(const QString& AFileName, const QString& ASection, const QString& AKey,
                          const QString& ADefault) {
    if (const auto file = LanguageFile(AFileName))
        return WithLineBreaks(file->ReadString(ASection, AKey, ADefault));
    return WithLineBreaks(ADefault);
}

QString IniResourceString(const QString& ASection, const QString& AKey) {
    return IniResourceString(QString(), ASection, AKey, IniResourceDefault(ASection, AKey));
}

QString IniResourceFormat(const QString& ASection, const QString& AKey,
                          std::initializer_list<TFormatArg> AArgs) {
    return FormatText(IniResourceString(ASection, AKey), AArgs);
}
