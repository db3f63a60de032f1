// The commands that change or show remote items one at a time or as a selection: new folder,
// rename, delete and the property sheet; and the About box. Each request runs on the GUI thread
// under the hourglass cursor; the list and the tree are then brought up to date, by hand where
// the change is known and by a reading from the service where it is not.
#include "common/widgets/FormatText.h"
#include "common/widgets/IniResource.h"
#include "common/widgets/MsgDlg.h"
#include "ui/AboutForm.h"
#include "ui/DirTreeModel.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/FolderItem.h"
#include "ui/MakeDirForm.h"
#include "ui/PropertyForm.h"
#include "ui/RenameForm.h"
#include "ui/ScreenCursor.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTreeView>

namespace {

QString Text(const char* ASection, const char* AKey) {
    return IniResourceString(QString::fromLatin1(ASection), QString::fromLatin1(AKey));
}

void ErrorBox(const char* AKey, QWidget* AOwner) {
    MsgDlg(Text("Dialogs", AKey), mtError, TMsgDlgButtons{mbOK}, AOwner);
}

} // namespace

void TExplorerForm::ConnectItemCommands() {
    const std::pair<QAction*, void (TExplorerForm::*)()> commands[] = {
        {Act_MakeDirectory, &TExplorerForm::Act_MakeDirectoryExecute},
        {Act_Rename, &TExplorerForm::Act_RenameExecute},
        {Act_Delete, &TExplorerForm::Act_DeleteExecute},
        {Act_DeleteShift, &TExplorerForm::Act_DeleteExecute},
        {Act_Property, &TExplorerForm::Act_PropertyExecute},
        {Act_About, &TExplorerForm::Act_AboutExecute},
    };
    for (const auto& [action, handler] : commands)
        ConnectCommand(action, handler);
    // The others follow ChangeState.
    Act_About->setEnabled(true);
}

void TExplorerForm::Act_MakeDirectoryExecute() {
    const TZumoItem* current = CurrentZumoItem();
    if (!ZumoFs->Enabled() || !IsFolder(current))
        return;
    QString name;
    if (!MakeDirFormShowModal(&ZumoItemList, name, this))
        return;
    SetScreenCursor(Qt::WaitCursor);
    const bool made = ZumoFs->MakeDirectory(current, name, 0, false) != nullptr;
    SetScreenCursor(Qt::ArrowCursor);
    if (!made) {
        ErrorBox("MakeDirectoryFailed", this);
        return;
    }
    SelectAfterReload(name);
    Act_ReloadExecute();
}

void TExplorerForm::Act_RenameExecute() {
    const TZumoItem* chosen = SelectZumoItem();
    if (!chosen || (chosen->ItemType != piDirectory && chosen->ItemType != piFile))
        return;
    // The list and the tree may change while the dialog is open (a folder read ends, rows go):
    // the item is a copy, and its node or row is found again afterwards by its ids.
    QPersistentModelIndex nodeIndex;
    if (focusWidget() == DirTreeView)
        nodeIndex = DirTreeView->currentIndex();
    else if (focusWidget() != FileListView)
        return;
    const bool fromTree = nodeIndex.isValid();
    const TZumoItem item(*chosen);
    const QString oldName = item.ItemName;
    QString newName = oldName;
    if (!RenameFormShowModal(newName, item.ItemType == piDirectory, this))
        return;

    SetScreenCursor(Qt::WaitCursor);
    StatusText(FormatText(Text("StatusBar", "Rename"), {oldName, newName}), 0);
    const std::unique_ptr<TZumoItem> renamed =
        ZumoFs->Rename(&item, newName, item.ItemType == piFile);
    SetScreenCursor(Qt::ArrowCursor);
    if (!renamed) {
        ErrorBox("RenameFailed", this);
        StatusText(FormatText(Text("StatusBar", "RenameFailed"), {oldName, newName}), 4);
        return;
    }
    StatusText(FormatText(Text("StatusBar", "RenameDone"), {oldName, newName}), 2);
    TDirTreeNode* node = fromTree ? DirTreeModel->NodeFromIndex(nodeIndex) : nullptr;
    if (node && !SameZumoItem(node->Item(), &item))
        node = nullptr;
    const int row = fromTree ? -1 : RowOfItem(item);
    if (node) {
        node->setText(newName);
        node->SetItem(*renamed);
    } else if (fromTree || renamed->ItemType != piFile || row < 0) {
        SelectAfterReload(newName);
        Act_ReloadExecute();
    } else {
        ZumoItemList[size_t(row)] = std::make_unique<TZumoItem>(*renamed);
        RedrawFileList(row, row);
    }
    ChangeState();
}

// From the last selected item to the first. The listing cache is updated by the last request
// alone, and only when no folder is among the items; otherwise one reading from the service
// replaces it. The first failure ends the walk; what was deleted stays deleted.
void TExplorerForm::Act_DeleteExecute() {
    TZumoItemList items;
    SelectZumoItems(items, true);
    if (items.Count() == 0)
        return;
    if (MsgDlg(Text("Dialogs", "Delete"), mtConfirmation, mbYesNo, this) != mrYes)
        return;
    SetScreenCursor(Qt::WaitCursor);
    bool folderMet = false;
    for (int i = items.Count() - 1; i >= 0; --i) {
        const TZumoItem* item = items.Items(i);
        folderMet = folderMet || item->ItemType == piDirectory;
        if (!ZumoFs->Delete(item, i == 0 && !folderMet)) {
            SetScreenCursor(Qt::ArrowCursor);
            ErrorBox("DeleteFailed", this);
            break;
        }
        RemoveListItem(*item);
    }
    SetScreenCursor(Qt::ArrowCursor);
    if (folderMet)
        Act_ReloadExecute();
    ChangeState();
}

void TExplorerForm::RemoveListItem(const TZumoItem& AItem) {
    for (int row = ZumoItemList.Count() - 1; row >= 0; --row) {
        if (!SameZumoItem(ZumoItemList.Items(row), &AItem))
            continue;
        FileListView->selectionModel()->select(FileListModel->index(row, 0),
                                               QItemSelectionModel::Deselect |
                                                   QItemSelectionModel::Rows);
        FileListModel->RemoveRow(row, [this, row] { ZumoItemList.Delete(row); });
        break;
    }
    ZumoItemListToStatusItemCount();
}

void TExplorerForm::SelectAfterReload(const QString& AName) {
    if (TDirTreeNode* node = SelectedTreeNode(); node && node->Item())
        node->Item()->SelectedItemName = AName;
}

void TExplorerForm::Act_PropertyExecute() {
    if (const TZumoItem* item = SelectZumoItem())
        ShowPropertyForm(item, ZumoFs.get());
}

void TExplorerForm::Act_AboutExecute() {
    AboutFormShowModal(this);
}
