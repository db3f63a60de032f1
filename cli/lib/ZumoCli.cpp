/*
 * Runs one command-line invocation. RunZumoCli reads global options up to the first word without a
 * leading dash and finds the command in a table built once from the account, item, transfer and
 * config groups. It then parses that command's own arguments, and only after that opens the
 * settings, the secret store and a context before calling the command. Usage mistakes return
 * kCliUsage with a message on standard error, while help and version print to standard output and
 * return kCliOk. TCliConsole prompts on standard error and reads answers from standard input.
 */
#include "cli/lib/ZumoCli.h"

#include "cli/lib/CliContext.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoSecretStore.h"
#include "transfer/ZumoInFlight.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

const std::vector<TCliCommand>& Commands() {
    // A function-local static is initialized once, on first use, in a thread-safe way; the order
    // of the groups fixes the order of the usage listing.
    static const std::vector<TCliCommand> commands = [] {
        std::vector<TCliCommand> list;
        AddAccountCommands(list);
        AddItemCommands(list);
        AddTransferCommands(list);
        AddConfigCommands(list);
        return list;
    }();
    return commands;
}

// Linear search by exact name; nullptr for an unknown word.
const TCliCommand* FindCommand(const QString& AName) {
    for (const TCliCommand& command : Commands())
        if (command.Name == AName)
            return &command;
    return nullptr;
}

void PrintUsage(QTextStream& AOut) {
    AOut << "Usage: zumo [--config FILE] COMMAND [OPTIONS] [ARGUMENTS]\n\n"
            "The command-line companion of Zumoviewer: the same settings, sign-in and cache.\n"
            "Remote paths name devices, services and folders: /DEVICE/SERVICE/FOLDER/...\n\n"
            "Commands:\n";
    for (const TCliCommand& command : Commands())
        AOut << "  " << command.Name.leftJustified(8) << "  " << command.Summary << '\n';
    AOut << "\nOptions:\n"
            "  --config FILE  the settings file (default: the program's own)\n"
            "  --bwlimit TIMETABLE\n"
            "                 bandwidth limits for this run, in place of the settings file's:\n"
            "                 a limit (512k, 10M, UP:DOWN such as 1M:off, or off), or times\n"
            "                 with limits (\"08:00,512k 12:00,10M 23:00,off\")\n"
            "  --help         this text; 'zumo COMMAND --help' describes a command\n"
            "  --version      the version\n";
    AOut.flush();
}

void PrintCommandHelp(const TCliCommand& ACommand, QTextStream& AOut) {
    AOut << "Usage: zumo " << ACommand.Name;
    if (!ACommand.Args.isEmpty())
        AOut << ' ' << ACommand.Args;
    AOut << "\n\n" << ACommand.Summary << '\n';
    if (!ACommand.Help.isEmpty())
        AOut << ACommand.Help << '\n';
    if (!ACommand.Options.isEmpty()) {
        AOut << "\nOptions:\n";
        QStringList names;
        // The option column starts 14 wide and grows to the longest option: "-r, --recursive" is
        // 15 characters and widens it to 15.
        qsizetype width = 14;
        for (const TCliOption& option : ACommand.Options) {
            // Options without a short letter get four spaces in its place, so all long names line
            // up.
            QString name = option.Short.isNull() ? QStringLiteral("    ")
                                                 : QStringLiteral("-%1, ").arg(option.Short);
            name += QStringLiteral("--") + option.Long;
            if (!option.ValueName.isEmpty())
                name += u' ' + option.ValueName;
            width = qMax(width, name.size());
            names << name;
        }
        for (qsizetype i = 0; i < names.size(); ++i)
            AOut << "  " << names.at(i).leftJustified(width) << "  " << ACommand.Options.at(i).Help
                 << '\n';
    }
    AOut.flush();
}

int UsageError(TCliConsole& AConsole, const QString& AMessage) {
    AConsole.Err() << "zumo: " << AMessage << Qt::endl;
    return kCliUsage;
}

} // namespace

TCliConsole::TCliConsole() : FOut(stdout), FErr(stderr) {}

QString TCliConsole::ReadLine(const QString& APrompt) {
    // The prompt goes to standard error and is flushed, so it shows before input is read even when
    // standard output is redirected.
    FErr << APrompt << Qt::flush;
    std::string line;
    // At end of input or on a read error the answer is an empty string; a kept '\r' from CRLF
    // input is removed below.
    if (!std::getline(std::cin, line)) {
        FErr << '\n' << Qt::flush; // so that what follows starts a line of its own
        return QString();
    }
    return QString::fromUtf8(line).remove(u'\r');
}

QString TCliConsole::ReadSecret(const QString& APrompt) {
    termios saved{};
    // Echo is turned off only when standard input is a terminal whose settings could be read;
    // piped input is read as it is.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const QString secret = ReadLine(APrompt);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        FErr << '\n' << Qt::flush; // the user's Enter was not echoed
    }
    return secret;
}

int RunZumoCli(const QStringList& AArgs, TCliConsole& AConsole) {
    QString iniFileName;
    std::optional<TBandwidthSchedule> bandwidth;
    int at = 0;
    // Global options are taken while words start with '-'; the first other word is the command
    // name.
    for (; at < AArgs.size() && AArgs.at(at).startsWith(u'-'); ++at) {
        const QString& word = AArgs.at(at);
        if (word == u"--help" || word == u"-h") {
            PrintUsage(AConsole.Out());
            return kCliOk;
        }
        if (word == u"--version") {
            AConsole.Out() << "zumo " << ZUMO_VERSION << Qt::endl;
            return kCliOk;
        }
        // --config with no word after it falls through to the unknown-option error.
        if (word == u"--config" && at + 1 < AArgs.size()) {
            iniFileName = AArgs.at(++at);
        } else if (word.startsWith(QStringLiteral("--config="))) {
            // mid(9) skips the nine characters of "--config="; mid(10) below does the same for
            // "--bwlimit=".
            iniFileName = word.mid(9);
        } else if ((word == u"--bwlimit" && at + 1 < AArgs.size()) ||
                   word.startsWith(QStringLiteral("--bwlimit="))) {
            const QString text = word == u"--bwlimit" ? AArgs.at(++at) : word.mid(10);
            TBandwidthSchedule schedule;
            QString error;
            if (!ParseBandwidthSchedule(text, schedule, error))
                return UsageError(AConsole, QStringLiteral("--bwlimit: ") + error);
            bandwidth = std::move(schedule);
        } else {
            return UsageError(AConsole,
                              QStringLiteral("unknown option '%1' (see 'zumo --help')").arg(word));
        }
    }
    // Without a command word, the usage goes to standard error and the exit status is kCliUsage.
    if (at >= AArgs.size()) {
        PrintUsage(AConsole.Err());
        return kCliUsage;
    }
    const TCliCommand* command = FindCommand(AArgs.at(at));
    if (!command)
        return UsageError(
            AConsole, QStringLiteral("unknown command '%1' (see 'zumo --help')").arg(AArgs.at(at)));
    TCliParsed parsed;
    QString error;
    if (!ParseCliCommandLine(*command, AArgs.mid(at + 1), parsed, error))
        return UsageError(AConsole, command->Name + QStringLiteral(": ") + error);
    if (parsed.Help) {
        PrintCommandHelp(*command, AConsole.Out());
        return kCliOk;
    }
    // Help is handled before the count check, so "zumo get --help" works without arguments.
    if (parsed.Args.size() < command->MinArgs || parsed.Args.size() > command->MaxArgs)
        return UsageError(AConsole,
                          QStringLiteral("%1: wrong number of arguments (usage: zumo %1 %2)")
                              .arg(command->Name, command->Args));
    // Without --config, the program's default settings file is used.
    if (iniFileName.isEmpty())
        iniFileName = TZumoFileSystem4::DefaultIniFileName(QStringLiteral("zumoviewer"));
    // The same keyring as the window's: a token left in the settings file moves into it.
    SetSecretFallbackNotice(
        [&AConsole](const QString& AText) { AConsole.Err() << "zumo: " << AText << Qt::endl; });
    // The notice is installed before the store opens so its messages reach standard error; it is
    // cleared once the command returns.
    OpenSecretStore(iniFileName);
    TCliContext context(AConsole, iniFileName, *command, std::move(parsed));
    if (bandwidth)
        context.SetBandwidthOverride(std::move(*bandwidth));
    // What a killed earlier run (of this program or the window) left half placed is put right
    // before anything else happens.
    zumotransfer::RepairInFlight(context.Client());
    const int result = command->Run(context);
    SetSecretFallbackNotice({});
    AConsole.Out().flush();
    return result;
}
