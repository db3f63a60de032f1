// Cut, copy and paste through the desktop's clipboard. Remote items never travel on the clipboard
// themselves: a cut or copy puts there one launcher file of a new clip folder (ClipFiles.h), which
// a file manager pastes like any file and which downloads the items wherever it is opened. Pasted
// back into the window, such a launcher copies or moves the items on the service; any other files
// on the clipboard are uploaded.
#include "common/desktop/DesktopClipboard.h"
#include "common/widgets/IniResource.h"
#include "common/widgets/MsgDlg.h"
#include "common/widgets/SystemBeep.h"
#include "transfer/ZumoTransferFactory.h"
#include "ui/ClipFiles.h"
#include "ui/DirTreeModel.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/FolderItem.h"
#include "ui/ScreenCursor.h"
#include "ui/StreamIcons.h"
#include "ui/StreamListModel.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

void TExplorerForm::ConnectClipboard() {
    ConnectCommand(Act_Cut, &TExplorerForm::Act_CutExecute);
    ConnectCommand(Act_Copy, &TExplorerForm::Act_CopyExecute);
    ConnectCommand(Act_Paste, &TExplorerForm::Act_PasteExecute);
}

bool TExplorerForm::CutCopyToClipbord(bool ACut, TClipFiles& AFiles, bool ALinkOnly) {
    AFiles = {};
    const TZumoItem* current = CurrentZumoItem();
    if (!ZumoFs->Enabled() || !FileListModel->IsComplete() || !current)
        return false;

    // The items in row order, top to bottom.
    TZumoItemList items;
    const TDirTreeNode* node = SelectedTreeNode();
    if (focusWidget() == DirTreeView && current->ItemType == piDirectory && node && node->Item() &&
        node->Item()->ItemType == piDirectory) {
        items.AddCopy(node->Item());
    } else if (IsFolder(current)) {
        QModelIndexList rows = FileListView->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end());
        // A copy clears every cut mark of the list, a cut marks exactly what it takes.
        FileListModel->ClearCutMarks();
        for (const QModelIndex& row : rows) {
            if (const TZumoItem* item = FileListModel->ItemAt(row.row())) {
                items.AddCopy(item);
                FileListModel->SetCutMark(row.row(), ACut);
            }
        }
    }
    if (items.empty())
        return false;

    TClipFiles files;
    bool success = CreateClipFiles(ZumoFs->CacheDirectory(), QDateTime::currentDateTime(), ACut,
                                   items, FExecutablePath, files);
    if (success && !ALinkOnly)
        success = CopyFileToClipbord(files.LinkFile);
    if (success)
        AFiles = files;
    if (success && ACut && !ALinkOnly) {
        FClipbordFileName = files.LinkFile;
        SetClipbordParentZumo(current);
    } else {
        FClipbordFileName.clear();
        SetClipbordParentZumo(nullptr);
    }
    return success;
}

void TExplorerForm::Act_CutExecute() {
    CutCopyExecute(true);
}

void TExplorerForm::Act_CopyExecute() {
    CutCopyExecute(false);
}

void TExplorerForm::CutCopyExecute(bool ACut) {
    if (!ZumoFs->Enabled())
        return;
    SetScreenCursor(Qt::WaitCursor);
    TClipFiles files;
    const bool done = CutCopyToClipbord(ACut, files, false);
    SetScreenCursor(Qt::ArrowCursor);
    if (done) {
        StatusText(IniResourceString(QStringLiteral("StatusBar"),
                                     ACut ? QStringLiteral("CutToClipboard")
                                          : QStringLiteral("CopyToClipboard")),
                   1);
    } else {
        SystemBeep();
    }
}

void TExplorerForm::Act_PasteExecute() {
    if (!ZumoFs->Enabled() || !FileListModel->IsComplete())
        return;
    QStringList files;
    if (!GetFilesFromClipbord(files)) {
        SystemBeep();
        return;
    }
    SetScreenCursor(Qt::WaitCursor);
    // A launcher of this program stands for remote items; any other file is uploaded as it is,
    // a launcher whose list file has gone too.
    if (files.size() == 1 &&
        !ListFileOfLink(files.constFirst(), ZumoFs->CacheDirectory()).isEmpty())
        PasteFromLinkFile(files.constFirst(), true);
    else if (IsFolder(CurrentZumoItem()))
        AddUploadFiles(CurrentZumoItem(), files);
    SetScreenCursor(Qt::ArrowCursor);
}

bool TExplorerForm::PasteFromLinkFile(const QString& ALinkFileName, bool AAskOverwrite) {
    if (!ZumoFs->Enabled() || !IsFolder(CurrentZumoItem()))
        return false;
    const QString listFile = ListFileOfLink(ALinkFileName, ZumoFs->CacheDirectory());
    if (listFile.isEmpty())
        return false;
    // The folder may change while a question is open; the items go where the paste began.
    const TZumoItem dest(*CurrentZumoItem());
    StreamTimer->stop();
    const bool move = IsCutListFile(listFile);
    TZumoItemList items;
    ReadListFile(listFile, items);
    const TMsgDlgButtons buttons = items.Count() > 1 ? TMsgDlgButtons{mbYes, mbNo, mbAll} : mbYesNo;
    bool ask = AAskOverwrite;
    int added = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const TZumoItem& item = *items[i];
        // Back into the folder they came from: nothing to do.
        if (i == 0 && SameParentItem(&dest, &item)) {
            SystemBeep();
            break;
        }
        int index = -1;
        if (ask && ZumoItemList.FindName(item.ItemName, index)) {
            const int answer =
                MsgDlg(IniResourceFormat(QStringLiteral("Dialogs"),
                                         QStringLiteral("DownloadOverwrite"), {item.ItemName}),
                       mtConfirmation, buttons, this);
            if (answer == mrAll)
                ask = false;
            else if (answer != mrYes)
                continue;
        }
        StreamListModel->AddRow(Transfer(ZumoFs.get(), &item, &dest, move, true), item.ItemName,
                                item.Path, dest.Path + u'/' + dest.ItemName, iiTransfer);
        ++added;
    }
    if (added > 0)
        ShowStreamList(true);
    // Also after the beep: the queue's timer was stopped above and other rows may be at work.
    StreamTimerTimer();
    return false;
}

void TExplorerForm::RefreshCutMarks() {
    // Without a cut there is nothing to look for (and the clipboard is not asked).
    if (FClipbordFileName.isEmpty() || !SameZumoItem(CurrentZumoItem(), ClipbordParentZumo()))
        return;
    QStringList files;
    if (!GetFilesFromClipbord(files) || files.size() != 1 ||
        files.constFirst() != FClipbordFileName)
        return;
    const QString listFile = ListFileOfLink(files.constFirst(), ZumoFs->CacheDirectory());
    if (listFile.isEmpty() || !IsCutListFile(listFile))
        return;
    TZumoItemList cut;
    ReadListFile(listFile, cut);
    // Each item of the cut marks one row: counted by node, so that a cut of a whole large folder
    // is matched in one pass.
    QHash<QString, int> left;
    for (const auto& item : cut)
        ++left[SameZumoItemKey(*item)];
    for (int row = FileListModel->RowCount() - 1; row >= 0; --row) {
        const TZumoItem* item = FileListModel->ItemAt(row);
        const auto found = item ? left.find(SameZumoItemKey(*item)) : left.end();
        const bool marked = found != left.end() && found.value() > 0;
        FileListModel->SetCutMark(row, marked);
        if (marked)
            --found.value();
    }
}
