#pragma once
// How the transfer commands show their transfers. On a terminal, the running transfers form a
// block of lines at the bottom that is redrawn in place, and each finished transfer leaves one
// line above it. Otherwise (a pipe, a file) every change of a transfer's state prints one line.
// Both end with a summary line.
//
// A line: the name, then size, remaining time or average rate, state and sessions ("conn N"),
// each as the program's transfer queue shows it; empty fields are left out of plain lines.
#include "transfer/ZumoStreamText.h"

#include <QString>
#include <QTextStream>
#include <vector>

struct TCliRowView {
    QString Name;
    TStreamRowTexts Texts;
};

class TCliTransferView {
public:
    // AWidth: the terminal's columns (ignored for plain lines).
    TCliTransferView(QTextStream& AOut, bool ATerminal, int AWidth);

    bool Terminal() const { return FTerminal; }
    // A transfer's state changed; AFinished when it has ended for good.
    void StateChanged(const TCliRowView& ARow, bool AFinished);
    // Terminal: the lines of transfers finished since the last draw, then the block of running
    // ones and a line for those still waiting. Nothing for plain lines.
    void Draw(const std::vector<TCliRowView>& ARunning, int AWaiting);
    // A line of its own (above the block on a terminal).
    void Note(const QString& AText);
    // Ends the block and writes "Transfers: D done, F failed, C cancelled".
    void Summary(int ADone, int AFailed, int ACancelled);

    // One transfer's line; AWidth 0 gives the plain form.
    static QString RowLine(const TCliRowView& ARow, int AWidth);

private:
    void ClearBlock();

    QTextStream& FOut;
    bool FTerminal;
    int FWidth;
    int FBlockLines = 0;
    std::vector<QString> FFinishedLines;
};

// Whether standard output is a terminal, and its width in columns (80 when unknown).
bool CliStdoutIsTerminal();
int CliTerminalWidth();
