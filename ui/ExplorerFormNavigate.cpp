// Moving around: the back and forward history, the parent folder, reloading, opening a row,
// type-ahead by initial letter, find-and-select, and the order chosen by a column click.
#include "common/TextUtils.h"
#include "common/widgets/IniResource.h"
#include "ui/DirTreeModel.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/FindSelectPattern.h"
#include "ui/RowSelection.h"

#include <QInputDialog>
#include <QMetaObject>
#include <QTimer>
#include <QTreeView>

namespace {

// A column click works with the column's number (1 to 4), negative for the descending order.
struct TColumnOrder {
    TZumoSortType Ascending;
    const char16_t* AscendingKey;
    TZumoSortType Descending;
    const char16_t* DescendingKey;
};
constexpr TColumnOrder kColumnOrders[] = {
    {psName, u"OrderByName", psNameDesc, u"OrderByNameDesc"},
    {psSize, u"OrderBySize", psSizeDesc, u"OrderBySizeDesc"},
    {psDate, u"OrderByTimeStamp", psDateDesc, u"OrderByTimeStampDesc"},
    {psCreateDate, u"OrderByCreateTime", psCreateDateDesc, u"OrderByCreateTimeDesc"},
};

// 0 for the orders that belong to no column (none, by type).
int ColumnCodeOf(TZumoSortType ASortType) {
    for (int i = 0; i < 4; ++i) {
        if (kColumnOrders[i].Ascending == ASortType)
            return i + 1;
        if (kColumnOrders[i].Descending == ASortType)
            return -(i + 1);
    }
    return 0;
}

// Type-ahead compares the first character of a name with the key, ASCII letters as capitals.
bool InitialMatches(const TZumoItem* AItem, QChar AKey) {
    if (!AItem || AItem->ItemName.isEmpty())
        return false;
    QChar first = AItem->ItemName.front();
    if (first >= u'a' && first <= u'z')
        first = QChar(first.unicode() - (u'a' - u'A'));
    return first == AKey;
}

} // namespace

void TExplorerForm::Act_GoBackExecute() {
    if (ZumoListGoBack.Count() < 2)
        return;
    ZumoListGoForward.InsertCopy(0, ZumoListGoBack.back().get());
    ZumoListGoBack.pop_back();
    ChangeDirectory(ZumoListGoBack.back().get(), true, true, false);
    ChangeStateForGo();
}

void TExplorerForm::Act_GoForwardExecute() {
    if (ZumoListGoForward.empty())
        return;
    ZumoListGoBack.AddCopy(ZumoListGoForward.front().get());
    ZumoListGoForward.Delete(0);
    ChangeDirectory(ZumoListGoBack.back().get(), true, true, false);
    ChangeStateForGo();
}

// Selecting the parent node opens it (through the tree's change event).
void TExplorerForm::Act_ParentDirectoryExecute() {
    const TDirTreeNode* node = SelectedTreeNode();
    if (TDirTreeNode* parent = node ? node->ParentNode() : nullptr)
        SelectTreeNode(parent);
}

// Every level reads again: the devices, a device's services, a folder.
void TExplorerForm::Act_ReloadExecute() {
    if (ZumoFs->Enabled())
        ChangeDirectory(CurrentZumoItem(), false, true, true);
}

void TExplorerForm::Act_SelectAllExecute() {
    FileListView->selectAll();
}

void TExplorerForm::Act_SelectFindExecute() {
    bool ok = false;
    const QString pattern = QInputDialog::getText(
        this, IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("FindSelectCaption")),
        IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("FindSelect")),
        QLineEdit::Normal, FFileFindStr, &ok);
    if (!ok || !StrIsNotNull(pattern, true))
        return;
    FFileFindStr = TrimBlanks(pattern);
    FileListView->clearSelection();
    FindSelect(FFileFindStr);
}

int TExplorerForm::FindSelect(const QString& APattern) {
    const TFindSelectPattern pattern(APattern);
    if (pattern.IsEmpty())
        return 0;
    TRowSelection matches(*FileListModel);
    int first = -1;
    const int rows = qMin(FileListModel->RowCount(), ZumoItemList.Count());
    for (int row = 0; row < rows; ++row) {
        const TZumoItem* item = ZumoItemList.Items(row);
        if (!item || !pattern.Matches(item->ItemName))
            continue;
        matches.Add(row);
        if (first < 0)
            first = row;
    }
    QItemSelectionModel* selection = FileListView->selectionModel();
    selection->select(matches.Selection(),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first >= 0) {
        const QModelIndex index = FileListModel->index(first, 0);
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        FileListView->scrollTo(index);
        FileListView->setFocus();
    }
    return matches.Count();
}

// A double click or Enter on a row: a file is fetched into the item cache and opened, anything
// else is opened as a folder.
void TExplorerForm::FileListViewDblClick() {
    const int row = SelectedRow();
    if (row < 0 || row >= ZumoItemList.Count() || !ZumoItemList.Items(row))
        return;
    const TZumoItem* item = ZumoItemList.Items(row);
    if (item->ItemType != piFile) {
        ChangeDirectory(item, true, false, false);
        return;
    }
    AddDownload(item, QString(), false, false, true);
    ShowStreamList(true);
    // One step of the queue at once, with its timer stopped meanwhile (the step starts it again
    // when there is work).
    StreamTimer->stop();
    StreamTimerTimer();
}

// Letters and digits, alone or with Shift, select the next (or with Shift the previous) row
// whose name begins with that character. True when the key was used.
bool TExplorerForm::FileListViewKeyDown(int AKey, Qt::KeyboardModifiers AShift) {
    if (AKey < 48 || AKey > 90)
        return false;
    const Qt::KeyboardModifiers modifiers =
        AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    if (!FileListModel->IsComplete())
        return true;
    const QChar key(AKey);
    const int selected = SelectedRow();
    const bool selectedMatches = selected >= 0 && selected < ZumoItemList.Count() &&
                                 InitialMatches(ZumoItemList.Items(selected), key);
    int found = -1;
    const bool ok =
        modifiers == Qt::NoModifier
            ? ZumoItemList.FindItemFromInitialChar(key, found, selectedMatches ? selected + 1 : 0)
            : ZumoItemList.FindItemFromInitialCharReverse(key, found,
                                                          selectedMatches ? selected - 1 : -1);
    if (ok) {
        const QModelIndex index = FileListModel->index(found, 0);
        FileListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        FileListView->scrollTo(index);
    }
    return true;
}

// AColumn counts from 1. The same column again reverses the order; another one starts its
// ascending order.
void TExplorerForm::FileListViewColumnClick(int AColumn) {
    if (AColumn < 1 || AColumn > 4)
        return;
    const int code = ColumnCodeOf(FSortType);
    const int newCode = std::abs(code) == AColumn ? -code : AColumn;
    const TColumnOrder& order = kColumnOrders[std::abs(newCode) - 1];
    FSortType = newCode > 0 ? order.Ascending : order.Descending;
    SetSortType(FSortType);
    StatusText(IniResourceString(
                   QStringLiteral("StatusBar"),
                   QString::fromUtf16(newCode > 0 ? order.AscendingKey : order.DescendingKey)),
               2);
}

void TExplorerForm::SetSortType(TZumoSortType ASortType) {
    FSortType = ASortType;
    SortZumoItemList(ZumoItemList, FSortType, FLogicalSort);
    RedrawFileList();
}
