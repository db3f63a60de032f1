/*
 * Renders transfer rows as text. RowLine builds one line, either plain (fields joined by two
 * spaces) or fitted to a terminal width in fixed columns; StateChanged, Draw, Note and Summary
 * decide when lines are written. On a terminal, Draw erases the block it drew last (its line count
 * is kept in FBlockLines), writes the finished lines queued by StateChanged, then redraws the
 * block. Without a terminal only StateChanged writes rows. Note clears the block before its own
 * text and Summary ends it, so neither line is later drawn over.
 */
#include "cli/lib/CliTransferView.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Columns of the fields after the name on a terminal; the name takes what is left.
constexpr int kSizeWidth = 21;  // "292,969 KB/292,969 KB"
constexpr int kTimeWidth = 11;  // "1:02:03", "78,125 kbps"
constexpr int kStateWidth = 13; // "Done[1:02:03]"
constexpr int kConnWidth = 6;   // "conn 3"
constexpr int kMinNameWidth = 12;
const QString kGap = QStringLiteral("  ");

QString ConnText(const TStreamRowTexts& ATexts) {
    return ATexts.Connection.isEmpty() ? QString() : QStringLiteral("conn ") + ATexts.Connection;
}

// A short name is padded to exactly AWidth; a longer one is cut to AWidth-3 characters plus "...".
// For example, width 12 and a 20-character name gives 9 characters and the dots.
QString Elided(const QString& AText, int AWidth) {
    if (AText.size() <= AWidth)
        return AText.leftJustified(AWidth);
    return AText.left(qMax(0, AWidth - 3)) + QStringLiteral("...");
}

} // namespace

TCliTransferView::TCliTransferView(QTextStream& AOut, bool ATerminal, int AWidth)
    : FOut(AOut), FTerminal(ATerminal), FWidth(AWidth) {}

QString TCliTransferView::RowLine(const TCliRowView& ARow, int AWidth) {
    const TStreamRowTexts& t = ARow.Texts;
    QStringList fields;
    for (const QString& field : {t.Size, t.TimeRate, t.State, ConnText(t)})
        if (!field.isEmpty())
            fields << field;
    if (AWidth <= 0)
        return (QStringList{ARow.Name} + fields).join(kGap);
    // Columns when the terminal is wide enough, else the fields as they come. One column stays
    // free so that a line never wraps (the block could not be redrawn over it).
    QString right =
        t.Size.rightJustified(kSizeWidth) + kGap + t.TimeRate.rightJustified(kTimeWidth) + kGap +
        t.State.rightJustified(kStateWidth) + kGap + ConnText(t).leftJustified(kConnWidth);
    // room leaves out the spare last column and the gap after the name. For width 80, room is 77;
    // the column form (21+11+13+6 plus three gaps, 57) fits beside the 12-column minimum name, and
    // the name then gets 77-57 = 20 columns.
    const int room = AWidth - 1 - int(kGap.size());
    if (kMinNameWidth + int(right.size()) > room)
        right = fields.join(kGap);
    const int nameWidth = qMax(kMinNameWidth, room - int(right.size()));
    const QString line = Elided(ARow.Name, nameWidth) + kGap + right;
    // Cutting keeps a narrow terminal from wrapping even when the minimum name width pushes the
    // line past AWidth; trimming drops trailing padding such as an empty conn column.
    return line.left(qMax(1, AWidth - 1)).trimmed();
}

void TCliTransferView::StateChanged(const TCliRowView& ARow, bool AFinished) {
    if (!FTerminal) {
        FOut << RowLine(ARow, 0) << '\n';
        FOut.flush();
    } else if (AFinished) {
        FFinishedLines.push_back(RowLine(ARow, FWidth));
    }
}

void TCliTransferView::ClearBlock() {
    if (FBlockLines > 0)
        FOut << "\x1b[" << FBlockLines << "A\r\x1b[J";
    FBlockLines = 0;
}

void TCliTransferView::Draw(const std::vector<TCliRowView>& ARunning, int AWaiting) {
    if (!FTerminal)
        return;
    ClearBlock();
    for (const QString& line : FFinishedLines)
        FOut << line << '\n';
    FFinishedLines.clear();
    for (const TCliRowView& row : ARunning) {
        FOut << RowLine(row, FWidth) << '\n';
        ++FBlockLines;
    }
    if (AWaiting > 0) {
        FOut << AWaiting << " waiting\n";
        ++FBlockLines;
    }
    FOut.flush();
}

void TCliTransferView::Note(const QString& AText) {
    ClearBlock();
    FOut << AText << '\n';
    FOut.flush();
}

void TCliTransferView::Summary(int ADone, int AFailed, int ACancelled) {
    Draw({}, 0);
    FOut << "Transfers: " << ADone << " done, " << AFailed << " failed, " << ACancelled
         << " cancelled\n";
    FOut.flush();
}

bool CliStdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

int CliTerminalWidth() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}
