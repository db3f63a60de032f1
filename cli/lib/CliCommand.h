#pragma once
// One entry of the command table: its name, arguments, options and the function that runs it.
// Each group of commands adds its entries in its own file.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TCliContext;

struct TCliOption {
    TCliOption(QChar AShort, QString ALong, QString AHelp, QString AValueName = QString())
        : Short(AShort), Long(std::move(ALong)), Help(std::move(AHelp)),
          ValueName(std::move(AValueName)) {}
    QChar Short;  // null when there is none
    QString Long; // without the leading "--"
    QString Help;
    QString ValueName; // e.g. "N" for an option that takes a value; empty for a flag
};

struct TCliCommand {
    QString Name;
    QString Args;    // e.g. "[-l] PATH"
    QString Summary; // one line for the command list
    QString Help;    // further lines for `zumo COMMAND --help`; may be empty
    QList<TCliOption> Options;
    int MinArgs = 0;
    int MaxArgs = 0;
    std::function<int(TCliContext&)> Run;
};

// Exit codes.
constexpr int kCliOk = 0;
constexpr int kCliFailed = 1;
constexpr int kCliUsage = 2;
constexpr int kCliInterrupted = 130; // Ctrl-C: 128 + SIGINT, as a shell reports it

void AddAccountCommands(std::vector<TCliCommand>& ACommands);
void AddItemCommands(std::vector<TCliCommand>& ACommands);
void AddTransferCommands(std::vector<TCliCommand>& ACommands);
void AddConfigCommands(std::vector<TCliCommand>& ACommands);

// The options and arguments after a command's name.
struct TCliParsed {
    QSet<QString> Flags;            // long names of the options given
    QHash<QString, QString> Values; // long name -> value, for options that take one
    QStringList Args;
    bool Help = false;
};

// Splits the words after a command: "--long", "-x", grouped short options "-la", "--" before
// arguments that begin with "-"; an option with a value takes "--long VALUE" or "--long=VALUE".
// False with AError set for an unknown option or a missing value.
bool ParseCliCommandLine(const TCliCommand& ACommand, const QStringList& AWords,
                         TCliParsed& AParsed, QString& AError);
