/*
 * Parses the words after a command name against its option table in a single pass, sorting each
 * into a flag, an option value or a positional argument. FindOption resolves a word by long name
 * or short letter. A long option that needs a value and has no "=" is held in awaiting until the
 * next word arrives, and one still held at the end is an error.
 */
#include "cli/lib/CliCommand.h"

namespace {

// An empty long name or a null letter never matches, so a lookup by one key cannot hit an option
// that lacks the other.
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
    const TCliOption* awaiting = nullptr; // an option whose value is the next word
    for (const QString& word : AWords) {
        if (awaiting) {
            // The held value is taken as is, even when it starts with "-": "--count -5" stores
            // "-5".
            AParsed.Values.insert(awaiting->Long, word);
            awaiting = nullptr;
        } else if (optionsEnded || word == u"-" || !word.startsWith(u'-')) {
            AParsed.Args << word;
        } else if (word == u"--") {
            optionsEnded = true;
        } else if (word == u"--help" || word == u"-h") {
            AParsed.Help = true;
        } else if (word.startsWith(QStringLiteral("--"))) {
            const qsizetype equals = word.indexOf(u'=');
            const QString name = equals < 0 ? word.mid(2) : word.mid(2, equals - 2);
            const TCliOption* option = FindOption(ACommand, name, QChar());
            if (!option || (equals >= 0 && option->ValueName.isEmpty())) {
                AError = QStringLiteral("unknown option '%1'").arg(word);
                return false;
            }
            AParsed.Flags.insert(option->Long);
            if (equals >= 0)
                AParsed.Values.insert(option->Long, word.mid(equals + 1));
            else if (!option->ValueName.isEmpty())
                awaiting = option;
        } else {
            // Each letter of a group such as "-la" only sets its flag; no value is read here, even
            // for an option with a ValueName.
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
    if (awaiting) {
        AError = QStringLiteral("option '--%1' needs a value").arg(awaiting->Long);
        return false;
    }
    return true;
}
