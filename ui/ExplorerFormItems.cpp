// The commands that change or show remote items one at a time or as a selection: new folder,
// rename, delete and the property sheet; and the About box. The service work runs beside the GUI
// thread; the list and the tree are then brought up to date, by hand where the change is known
// and by a reading from the service where it is not.
#include "client/HttpFailure.h"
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

// The dialog's text, and why below it when the service or the connection said.
void ErrorBox(const char* AKey, QWidget* AOwner, const QString& AFailure) {
    QString text = Text("Dialogs", AKey);
    if (!AFailure.isEmpty())
        text += QStringLiteral("\n\n") + FailureSentence(AFailure);
    MsgDlg(text, mtError, TMsgDlgButtons{mbOK}, AOwner);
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
    if (!ZumoFs->Enabled() || !IsFolder(current) || CommandRunning())
        return;
    // The folder where the command began: the window may show another one by the end.
    const auto folder = std::make_shared<const TZumoItem>(*current);
    QString name;
    if (!MakeDirFormShowModal(&ZumoItemList, name, this) || CommandRunning())
        return;
    auto made = std::make_shared<bool>(false);
    StartCommandJob(
        QString(),
        [this, folder, name, made](TZumoJob&) {
            *made = ZumoFs->MakeDirectory(folder.get(), name, 0, false) != nullptr;
        },
        [this, folder, name, made](const QString& AFailure) {
            if (!*made) {
                ErrorBox("MakeDirectoryFailed", this, AFailure);
                return;
            }
            if (!SameZumoItem(CurrentZumoItem(), folder.get()))
                return;
            SelectAfterReload(name);
            Act_ReloadExecute();
        });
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
    if (CommandRunning())
        return;
    const auto item = std::make_shared<const TZumoItem>(*chosen);
    const QString oldName = item->ItemName;
    QString newName = oldName;
    if (!RenameFormShowModal(newName, item->ItemType == piDirectory, this) || CommandRunning())
        return;

    StatusText(FormatText(Text("StatusBar", "Rename"), {oldName, newName}), 0);
    // The service call and the file work of the cached copy run beside the GUI thread.
    auto renamed = std::make_shared<std::unique_ptr<TZumoItem>>();
    StartCommandJob(
        QString(),
        [this, item, newName, renamed](TZumoJob&) {
            *renamed = ZumoFs->Rename(item.get(), newName, item->ItemType == piFile);
        },
        [this, item, nodeIndex, fromTree, newName, renamed](const QString& AFailure) {
            RenameDone(*item, nodeIndex, fromTree, newName, std::move(*renamed), AFailure);
        });
}

void TExplorerForm::RenameDone(const TZumoItem& AItem, const QPersistentModelIndex& ANodeIndex,
                               bool AFromTree, const QString& ANewName,
                               std::unique_ptr<TZumoItem> ARenamed, const QString& AFailure) {
    const QString oldName = AItem.ItemName;
    if (!ARenamed) {
        ErrorBox("RenameFailed", this, AFailure);
        StatusText(FormatText(Text("StatusBar", "RenameFailed"), {oldName, ANewName}), 4);
        return;
    }
    StatusText(FormatText(Text("StatusBar", "RenameDone"), {oldName, ANewName}), 2);
    TDirTreeNode* node = AFromTree ? DirTreeModel->NodeFromIndex(ANodeIndex) : nullptr;
    if (node && !SameZumoItem(node->Item(), &AItem))
        node = nullptr;
    const int row = AFromTree ? -1 : RowOfItem(AItem);
    if (node) {
        node->setText(ANewName);
        node->SetItem(*ARenamed);
    } else if (AFromTree || ARenamed->ItemType != piFile || row < 0) {
        SelectAfterReload(ANewName);
        Act_ReloadExecute();
    } else {
        ZumoItemList[size_t(row)] = std::make_unique<TZumoItem>(*ARenamed);
        RedrawFileList(row, row);
    }
    ChangeState();
}

// From the last selected item to the first, beside the GUI thread; each row goes as its item is
// deleted. The listing cache is updated by the last request alone, and only when no folder is
// among the items; otherwise one reading from the service replaces it, as after a cancel. The
// first failure ends the walk; what was deleted stays deleted.
void TExplorerForm::Act_DeleteExecute() {
    if (CommandRunning())
        return;
    auto items = std::make_shared<TZumoItemList>();
    SelectZumoItems(*items, true);
    if (items->Count() == 0)
        return;
    if (MsgDlg(Text("Dialogs", "Delete"), mtConfirmation, mbYesNo, this) != mrYes ||
        CommandRunning())
        return;
    struct TOutcome {
        bool FolderMet = false;
        bool Failed = false;
        bool Cancelled = false;
        bool CacheWritten = false;
    };
    auto outcome = std::make_shared<TOutcome>();
    const auto folder = std::make_shared<const TZumoItem>(*CurrentZumoItem());
    StartCommandJob(
        Text("StatusBar", "Deleting"),
        [this, items, outcome](TZumoJob& AJob) {
            AJob.SetTotal(items->Count());
            for (int i = items->Count() - 1; i >= 0 && !AJob.Cancelled(); --i) {
                const TZumoItem* item = items->Items(i);
                outcome->FolderMet = outcome->FolderMet || item->ItemType == piDirectory;
                const bool lastRequest = i == 0 && !outcome->FolderMet;
                if (!ZumoFs->Delete(item, lastRequest)) {
                    outcome->Failed = !AJob.Cancelled();
                    break;
                }
                outcome->CacheWritten = lastRequest;
                AJob.Post([this, deleted = TZumoItem(*item)] { RemoveListItem(deleted); });
                AJob.StepDone();
            }
            outcome->Cancelled = AJob.Cancelled();
        },
        [this, outcome, folder](const QString& AFailure) {
            if (outcome->Failed)
                ErrorBox("DeleteFailed", this, AFailure);
            const bool here = SameZumoItem(CurrentZumoItem(), folder.get());
            // A cancel may cut the answer to a delete that the service carried out: only a new
            // reading tells.
            if ((outcome->FolderMet || outcome->Cancelled) && here)
                Act_ReloadExecute();
            else if (!outcome->CacheWritten)
                ZumoFs->UpdateCache(folder.get());
        });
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
