#pragma once
// One entry of the command table: its name, arguments, options and the function that runs it.
// Each group of commands adds its entries in its own file.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TCliContext;

struct TCliOption {
    QChar Short;  // null when there is none
    QString Long; // without the leading "--"
    QString Help;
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

void AddAccountCommands(std::vector<TCliCommand>& ACommands);
void AddItemCommands(std::vector<TCliCommand>& ACommands);

// The options and arguments after a command's name.
struct TCliParsed {
    QSet<QString> Flags; // long names of the options given
    QStringList Args;
    bool Help = false;
};

// Splits the words after a command: "--long", "-x", grouped short options "-la", "--" before
// arguments that begin with "-". False with AError set for an unknown option.
bool ParseCliCommandLine(const TCliCommand& ACommand, const QStringList& AWords,
                         TCliParsed& AParsed, QString& AError);
