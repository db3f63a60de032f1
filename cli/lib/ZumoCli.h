#pragma once
// The `zumo` command line: global options, the command table and running one command.
#include <QStringList>
#include <QTextStream>

// Where a command writes and how it asks the user. Prompts go to the error stream, so that the
// output stays clean for pipes.
class TCliConsole {
public:
    TCliConsole();
    virtual ~TCliConsole() = default;
    QTextStream& Out() { return FOut; }
    QTextStream& Err() { return FErr; }
    // One line typed by the user (without its line end); empty at the end of the input.
    virtual QString ReadLine(const QString& APrompt);
    // The same without echo when the input is a terminal.
    virtual QString ReadSecret(const QString& APrompt);

private:
    QTextStream FOut;
    QTextStream FErr;
};

// Runs `zumo ARGS...` (without the program name) and returns the exit code: 0 success,
// 1 failure, 2 a command line that could not be understood.
int RunZumoCli(const QStringList& AArgs, TCliConsole& AConsole);
