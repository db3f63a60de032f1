/*
 * Fetches translated texts from the language file, falling back to a given or built-in text, and
 * turns each two-character sequence backslash-n into a real line break.
 */
#include "common/widgets/IniResource.h"
#include "common/widgets/LanguageFile.h"

namespace {

QString WithLineBreaks(QString AText) {
    // The backslash is a literal character in the file, so "One\nTwo" written there becomes two
    // lines.
    return AText.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

} // namespace

QString IniResourceString(const QString& AFileName, const QString& ASection, const QString& AKey,
                          const QString& ADefault) {
    // An empty file name means the default language file. The default text gets the same
    // line-break handling.
    if (const auto file = LanguageFile(AFileName))
        return WithLineBreaks(file->ReadString(ASection, AKey, ADefault));
    return WithLineBreaks(ADefault);
}

QString IniResourceString(const QString& ASection, const QString& AKey) {
    const QString builtIn = IniResourceDefault(ASection, AKey);
    // Every built-in text is non-empty: an empty one is a section or key the table lacks.
    if (builtIn.isEmpty())
        qWarning("IniResourceString: no built-in text for %s/%s", qUtf8Printable(ASection),
                 qUtf8Printable(AKey));
    return IniResourceString(QString(), ASection, AKey, builtIn);
}

QString IniResourceFormat(const QString& ASection, const QString& AKey,
                          std::initializer_list<TFormatArg> AArgs) {
    return FormatText(IniResourceString(ASection, AKey), AArgs);
}
