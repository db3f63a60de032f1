#include "cli/lib/CliCommand.h"

namespace {

const TCliOption* FindOption(const TCliCommand& ACommand, const QString& ALong, QChar AShort) {
    for (const TCliOption& option : ACommand.Options)
        if ((!ALong.isEmpty() && option.Long == ALong) ||
            (!AShort.isNull() && option.Short == AShort))
            return &option;
    return nullptr;
}

} // namespace

bool ParseCliCommandLine(const TCliCommand& ACommand, const QStringList& AWords,
                         TCliParsed& AParsed, QString& AError) {
    bool optionsEnded = false;
    for (const QString& word : AWords) {
        if (optionsEnded || word == u"-" || !word.startsWith(u'-')) {
            AParsed.Args << word;
        } else if (word == u"--") {
            optionsEnded = true;
        } else if (word == u"--help" || word == u"-h") {
            AParsed.Help = true;
        } else if (word.startsWith(QStringLiteral("--"))) {
            const TCliOption* option = FindOption(ACommand, word.mid(2), QChar());
            if (!option) {
                AError = QStringLiteral("unknown option '%1'").arg(word);
                return false;
            }
            AParsed.Flags.insert(option->Long);
        } else {
            for (const QChar letter : word.mid(1)) {
                const TCliOption* option = FindOption(ACommand, QString(), letter);
                if (!option) {
                    AError = QStringLiteral("unknown option '-%1'").arg(letter);
                    return false;
                }
                AParsed.Flags.insert(option->Long);
            }
        }
    }
    return true;
}
