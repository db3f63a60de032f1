// The settings file itself: `zumo config get SECTION KEY` prints one value, `zumo config set
// SECTION KEY VALUE` writes one, leaving every other section and key as it is (scripts use it to
// aim the program at a service).
#include "cli/lib/CliContext.h"
#include "common/IniFile.h"

namespace {

// Values that are secrets: never printed, and never taken from a command line (which the
// process list and the shell's history show).
bool IsSecret(const QString& ASection, const QString& AKey) {
    const auto is = [&](const char* ASectionName, const char* AKeyName) {
        return ASection.compare(QLatin1String(ASectionName), Qt::CaseInsensitive) == 0 &&
               AKey.compare(QLatin1String(AKeyName), Qt::CaseInsensitive) == 0;
    };
    return is("Signin", "Valtoken") || is("Proxy", "Password");
}

int Config(TCliContext& AContext) {
    const QString verb = AContext.Arg(0);
    const QString section = AContext.Arg(1);
    const QString key = AContext.Arg(2);
    if ((verb == u"get" || verb == u"set") && IsSecret(section, key))
        return AContext.Fail(QStringLiteral("%1/%2 is a secret; it is neither shown nor set here "
                                            "('zumo login' keeps the token)")
                                 .arg(section, key));
    if (verb == u"get" && AContext.Args().size() == 3) {
        const TIniFile ini(AContext.IniFileName());
        if (!ini.ValueExists(section, key))
            return AContext.Fail(
                QStringLiteral("no value %1/%2 in %3").arg(section, key, AContext.IniFileName()));
        AContext.Out() << ini.ReadString(section, key, QString()) << '\n';
        return kCliOk;
    }
    if (verb == u"set" && AContext.Args().size() == 4) {
        TIniFile ini(AContext.IniFileName());
        ini.WriteString(section, key, AContext.Arg(3));
        if (!ini.UpdateFile())
            return AContext.Fail(
                QStringLiteral("cannot write the settings file %1").arg(AContext.IniFileName()));
        return kCliOk;
    }
    AContext.Console().Err() << "zumo: config: use 'get SECTION KEY' or 'set SECTION KEY VALUE'"
                             << Qt::endl;
    return kCliUsage;
}

} // namespace

void AddConfigCommands(std::vector<TCliCommand>& ACommands) {
    ACommands.push_back(
        {QStringLiteral("config"),
         QStringLiteral("get SECTION KEY | set SECTION KEY VALUE"),
         QStringLiteral("read or write one value of the settings file"),
         QStringLiteral(
             "Other sections and keys stay as they are; the file is private to the user.\n"
             "Section and key names match without regard to letter case."),
         {},
         3,
         4,
         Config});
}
