// Browsing: opening a folder through the client, the pages of a listing arriving from the reading
// threads, the folder tree that grows by merging each listing into it, the tree's events and the
// re-selection of the rows a folder was left with.
#include "client/DisposeBeside.h"
#include "client/ZumoReadDirThread.h"
#include "common/widgets/IniResource.h"
#include "ui/DesignedIcons.h"
#include "ui/DirTreeModel.h"
#include "ui/EventHook.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/ReadDirHandOver.h"
#include "ui/RowSelection.h"
#include "ui/ScreenCursor.h"

#include <QAction>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QTreeView>

namespace {

// A list or its keys of this many items or more go beside the GUI thread when let go, and their
// memory is given back once the window has rested.
constexpr size_t kBesideFrom = 10000;

QString StatusBarText(const char16_t* AKey) {
    return IniResourceString(QStringLiteral("StatusBar"), QString::fromUtf16(AKey));
}

int NodeDepth(const TDirTreeNode* ANode) {
    int depth = 0;
    for (const QStandardItem* node = ANode->parent(); node; node = node->parent())
        ++depth;
    return depth;
}

} // namespace

// The client raises its directory and preview events on its worker threads; each is handed to
// this thread, which the worker waits for.
void TExplorerForm::RouteClientEvents() {
    FReadDirHandOver = new TReadDirHandOver(
        *ZumoFs,
        [this](TZumoReadDirThread* ASender, bool AWebResult, bool AIsCache,
               const TZumoItem* AParentItem, TZumoItemList* AItemList, TZumoSortKeys* AKeys,
               int AOffset, int ATotalCount, bool& varCancel) {
            OnZumoReadDirectory(ASender, AWebResult, AIsCache, AParentItem, AItemList, AKeys,
                                AOffset, ATotalCount, varCancel);
        },
        this);
    ZumoFs->SetOnReadDirectory(FReadDirHandOver->Receiver());
    ZumoFs->SetOnCachedPage(FReadDirHandOver->CachedPageReceiver());
    ZumoFs->SetOnZumoDownloadPreview(PreviewReceiver());
}

// Before the client goes: no reading thread or picture fetch may still wait for this window.
void TExplorerForm::CloseClientEvents() {
    // A command's work still running is cut short and waited for.
    FCommandJob.reset();
    if (FReadDirHandOver)
        FReadDirHandOver->Close();
    ClosePreviewEvents();
}

// The list goes empty; a large folder's items go beside the GUI thread.
void TExplorerForm::ReleaseList() {
    if (ZumoItemList.size() >= kBesideFrom) {
        DisposeBeside(std::exchange(ZumoItemList, TZumoItemList()));
        GiveBackTimer->start();
    }
    ZumoItemList.clear();
    if (FListKeys.Count() >= kBesideFrom) {
        DisposeBeside(std::exchange(FListKeys, TZumoSortKeys()));
        GiveBackTimer->start();
    }
    FListKeys.Clear();
}

void TExplorerForm::ChangeDirectory(const TZumoItem* AZumoItem, bool AUseCache,
                                    bool AReloadOrBackFw, bool ANoClearList) {
    // A copy first: the item may belong to a list that is cleared below.
    const std::unique_ptr<TZumoItem> item =
        AZumoItem ? std::make_unique<TZumoItem>(*AZumoItem) : nullptr;
    FileListViewSelectItem(-1, false);
    if (item && item->ItemType == piFile)
        return;
    if (!AReloadOrBackFw) {
        ZumoListGoBack.AddCopy(item.get());
        ZumoListGoForward.clear();
        ChangeStateForGo();
    }
    SetScreenCursor(Qt::BusyCursor);
    FReadFailed = false;
    FFallbackFailure.clear();
    StatusText(StatusBarText(u"ReadDirectory"), 0);
    if (!ANoClearList)
        ClearListView();
    // What a folder left waits to be given back, so that the folder opened now can take its place.
    if (GiveBackTimer->isActive())
        GiveBackTimer->start();
    ReleaseList();
    // The reading threads make the keys of the order the list will be sorted in.
    FReadDirHandOver->SetSortKeyKind(SortKeyKindOf(FSortType, FLogicalSort));
    FileListModel->ExpectListing();
    // Rows kept for a reload draw empty until the new listing arrives.
    RedrawFileList();
    SetCurrentZumoItem(item.get());
    // The commands that need the whole listing (upload, paste) wait for it from now on.
    ChangeState();
    DropAcceptChange(false);
    StatusCounter(-1);
    StartWaitTimer();
    const qint64 tag = ZumoFs->IncEventTag();
    ZumoFs->ReadDirectory(tag, item.get(), AUseCache);
}

void TExplorerForm::OnZumoReadDirectory(TZumoReadDirThread* Sender, bool WebResult, bool IsCache,
                                        const TZumoItem* ParentItem, TZumoItemList* ItemList,
                                        TZumoSortKeys* ItemKeys, int Offset, int TotalCount,
                                        bool& varCancel) {
    const qint64 tag = Sender ? Sender->EventTag() : ZumoFs->EventTag();
    const auto tagCurrent = [&] { return tag == ZumoFs->EventTag(); };
    // A read the window has left since it was handed over belongs to another folder: its items
    // would mix into the list shown, its failure would move the window elsewhere.
    if (!tagCurrent()) {
        varCancel = true;
        return;
    }
    StopWaitTimer();

    if (!WebResult) {
        ReadDirectoryFailed(ParentItem, Sender ? Sender->Failure() : QString());
        varCancel = true;
        return;
    }

    if (ItemList) {
        if (Offset == 0) {
            ZumoItemList.clear();
            // Rows kept for a reload show other items now; the marks of a cut come back after the
            // read while the clipboard still holds it.
            FileListModel->ClearCutMarks();
            // The total comes from the service: no more room is taken ahead than a large folder
            // needs.
            ZumoItemList.reserve(size_t(qBound(0, TotalCount, 1 << 20)));
            FListKeys.Restart(ItemKeys ? ItemKeys->Kind() : TZumoSortKeyKind{},
                              size_t(qBound(0, TotalCount, 1 << 20)));
            StatusCounter(TotalCount);
        }
        FileListModel->SetExpectedCount(TotalCount);
        const int firstNew = ZumoItemList.Count();
        const int rowsBefore = FileListModel->RowCount();
        // The reading thread's items themselves: taken, never copied.
        ZumoItemList.TakeList(*ItemList);
        FListKeys.Append(ItemKeys);
        // Rows for the items that arrived: a total the service claims makes no rows by itself.
        FileListModel->ShowArrivedRows();
        if (TotalCount == ZumoItemList.Count()) {
            SortZumoItemList(ZumoItemList, FSortType, FLogicalSort, &FListKeys);
            if (FListKeys.Count() >= kBesideFrom)
                GiveBackTimer->start();
            DisposeBeside(std::exchange(FListKeys, TZumoSortKeys()));
            RedrawFileList();
            TDirTreeNode* node = FindTreeNode(ParentItem, nullptr);
            if (tagCurrent() && node) {
                SelectTreeNode(node);
                MargeChildTreeNode(tag, node, ZumoItemList);
            }
            FileSelectTimer->stop();
            if (tagCurrent() && node && node->Item()) {
                FChangeDirSelectItemName = node->Item()->SelectedItemName;
                FChangeDirSelectItemTopIndex = node->Item()->SelectedTopIndex;
                FileSelectTimer->start();
            }
            if (FFirstConnected && !ParentItem) {
                FFirstConnected = false;
                DirTreeView->expandAll();
            }
            DropAcceptChange(true);
            SetScreenCursor(Qt::ArrowCursor);
        } else if (FileListModel->RowCount() == rowsBefore) {
            // Rows that came or went are laid out and drawn by the view on its own, once the
            // events of this turn are done; asking here where they are would lay out every row
            // of a large folder once per page. Only rows kept with other items are drawn here.
            RedrawFileList(firstNew, ZumoItemList.Count() - 1);
        }
    }

    const bool complete = FileListModel->IsComplete();
    // The commands that need the whole listing follow it.
    if (complete)
        ChangeSelectStart();
    if (IsCache && ItemList && complete && tagCurrent()) {
        StatusText(StatusBarText(u"ReadDirDoneCache"), 0);
    } else if ((!ItemList && Offset == 0) || (!IsCache && complete)) {
        // After the read of a parent in place of a folder that failed, the failure stays; an
        // offline device says so instead of showing an unexplained empty list.
        if (tagCurrent() && !FFallbackFailure.isEmpty())
            StatusText(std::exchange(FFallbackFailure, QString()), 0);
        else if (tagCurrent() && ParentItem && ParentItem->ItemType == piDevice &&
                 !ParentItem->Online && ZumoItemList.Count() == 0)
            StatusText(StatusBarText(u"DeviceOffline"), 0);
        else if (tagCurrent())
            StatusText(StatusBarText(u"ReadDirDone"), 1);
        FFirstSignin = false;
    }
}

// "Failed" with the reason beside it; then the parent folder is read in its place, from the
// service. The parent's own read failing does not start it again (that would repeat for ever while
// the service is down): the window stays on the folder that failed, its node selected, and Reload
// or a click on the node reads it again.
void TExplorerForm::ReadDirectoryFailed(const TZumoItem* AFolder, const QString& AReason) {
    const QString failed = StatusBarText(u"ReadDirFailed");
    StatusText(AReason.isEmpty() ? failed : failed + QStringLiteral(": ") + AReason, 0);
    const TDirTreeNode* node = SelectedTreeNode();
    const TDirTreeNode* parent = node ? node->ParentNode() : nullptr;
    if (parent && !SameZumoItem(parent->Item(), AFolder)) {
        const QString name = AFolder ? AFolder->ItemName : QString();
        ChangeDirectory(parent->Item(), false, false, false);
        FFallbackFailure = QStringLiteral("\"%1\" %2").arg(name, failed);
        if (!AReason.isEmpty())
            FFallbackFailure += QStringLiteral(": ") + AReason;
        return;
    }
    FReadFailed = true;
    // Nothing more comes: the empty list is complete, and the tree shows the folder it is of.
    FileListModel->SetRowCount(ZumoItemList.Count());
    FileListModel->SetExpectedCount(0);
    if (TDirTreeNode* current = FindTreeNode(AFolder, nullptr))
        SelectTreeNode(current);
    SetScreenCursor(Qt::ArrowCursor);
    ChangeState();
}

void TExplorerForm::MargeChildTreeNode(qint64 AEventTag, TDirTreeNode* ANode,
                                       TZumoItemList& AList) {
    if (!ANode)
        return;
    const auto tagCurrent = [&] { return ZumoFs->EventTag() == AEventTag; };
    // The first folder item of each node key, so that each child is found without a scan; and
    // the folder items in list order, so that the files of a large folder are walked once.
    QHash<QString, TZumoItem*> folders;
    std::vector<TZumoItem*> folderItems;
    for (const auto& item : AList) {
        if (item && item->ItemType != piFile) {
            folderItems.push_back(item.get());
            const QString key = SameZumoItemKey(*item);
            if (!folders.contains(key))
                folders.insert(key, item.get());
        }
    }

    bool changed = false;
    DirTreeView->setUpdatesEnabled(false);
    bool stopped = false;
    const int depth = NodeDepth(ANode) + 1;
    for (int row = 0; row < ANode->rowCount() && !stopped;) {
        TDirTreeNode* child = ANode->ChildNode(row);
        TZumoItem* found = child->Item() ? folders.value(SameZumoItemKey(*child->Item())) : nullptr;
        if (found) {
            if (child->text() != found->ItemName) {
                child->setText(found->ItemName);
                changed = true;
            }
            // A device that came online or went offline is drawn anew.
            if (child->Item()->Online != found->Online) {
                child->Item()->Online = found->Online;
                SetNodeImages(child, depth, DirTreeView->currentIndex() == child->index());
            }
            found->TempBool = true;
            ++row;
        } else {
            ANode->removeRow(row);
        }
        stopped = !tagCurrent();
    }
    for (TZumoItem* item : folderItems) {
        if (stopped)
            break;
        if (item->TempBool)
            continue;
        auto* child = new TDirTreeNode(item->ItemName, item);
        SetNodeImages(child, depth, false);
        ANode->appendRow(child);
        changed = true;
        stopped = !tagCurrent();
    }
    if (changed && tagCurrent()) {
        DirTreeModel->SetLogicalSort(FLogicalSort);
        ANode->sortChildren(0);
    }
    DirTreeView->setUpdatesEnabled(true);
}

TDirTreeNode* TExplorerForm::FindTreeNode(const TZumoItem* AItem, TDirTreeNode* ANode) const {
    if (!AItem)
        return DirTreeModel->TopNode();
    if (ANode) {
        for (int row = 0; row < ANode->rowCount(); ++row) {
            if (SameZumoItem(ANode->ChildNode(row)->Item(), AItem))
                return ANode->ChildNode(row);
        }
        return nullptr;
    }
    if (TDirTreeNode* selected = SelectedTreeNode();
        selected && SameZumoItem(selected->Item(), AItem))
        return selected;
    TDirTreeNode* top = DirTreeModel->TopNode();
    if (!top)
        return nullptr;
    // Depth first, each node before its children.
    QList<TDirTreeNode*> pending;
    for (int row = top->rowCount() - 1; row >= 0; --row)
        pending << top->ChildNode(row);
    while (!pending.isEmpty()) {
        TDirTreeNode* node = pending.takeLast();
        if (SameZumoItem(node->Item(), AItem))
            return node;
        for (int row = node->rowCount() - 1; row >= 0; --row)
            pending << node->ChildNode(row);
    }
    return nullptr;
}

TDirTreeNode* TExplorerForm::SelectedTreeNode() const {
    return DirTreeModel->NodeFromIndex(DirTreeView->currentIndex());
}

void TExplorerForm::SelectTreeNode(TDirTreeNode* ANode) {
    DirTreeView->setCurrentIndex(ANode->index());
    DirTreeView->scrollTo(ANode->index());
}

// A device, a service, a folder (closed, or open while selected); the top node has its own.
void TExplorerForm::SetNodeImages(TDirTreeNode* ANode, int ADepth, bool ASelected) {
    int image = ImgIdx_Folder;
    int selectedImage = ImgIdx_FolderOpen;
    const TZumoItem* item = ANode->Item();
    if (ADepth == 1 && item && !item->Online)
        image = selectedImage = DesignedIcon::DeviceOffline;
    else if (ADepth <= 2)
        image = selectedImage = ADepth == 0   ? DesignedIcon::Top
                                : ADepth == 1 ? DesignedIcon::Device
                                              : DesignedIcon::Service;
    ANode->setData(image, TDirTreeNode::ImageIndexRole);
    ANode->setData(selectedImage, TDirTreeNode::SelectedIndexRole);
    ANode->setIcon(IconImageList.value(ASelected ? selectedImage : image));
    // An offline device reads greyed, and says why when pointed at.
    const bool offline = image == DesignedIcon::DeviceOffline;
    ANode->setToolTip(offline ? StatusBarText(u"DeviceOffline") : QString());
    ANode->setData(offline
                       ? QVariant(DirTreeView->palette().color(QPalette::Disabled, QPalette::Text))
                       : QVariant(),
                   Qt::ForegroundRole);
}

// The selection leaves ANode: it keeps the names of the selected rows and the top row, so that
// they are selected again when the folder is opened next.
void TExplorerForm::DirTreeViewChanging(TDirTreeNode* ANode) {
    TZumoItem* item = ANode ? ANode->Item() : nullptr;
    if (!item || !FileListModel->IsComplete() || !FileListView->selectionModel()->hasSelection())
        return;
    item->SelectedItemName = SelectedFileNames();
    item->SelectedTopIndex = TopRow();
}

void TExplorerForm::DirTreeViewChange(TDirTreeNode* ANode) {
    if (ANode && !SameZumoItem(ANode->Item(), CurrentZumoItem()))
        ChangeDirectory(ANode->Item(), true, false, false);
}

// The tree's first node, for the signed-in account; the tree is emptied first.
void TExplorerForm::ResetDirTree(const QString& AText) {
    DirTreeModel->clear();
    auto* top = new TDirTreeNode(AText, nullptr);
    SetNodeImages(top, 0, false);
    DirTreeModel->appendRow(top);
}

void TExplorerForm::FileSelectTimerTimer() {
    FileSelectTimer->stop();
    if (!FChangeDirSelectItemName.isEmpty()) {
        QSet<QString> names;
        const QStringList lines = QString(FChangeDirSelectItemName)
                                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                      .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines)
            names.insert(line.toCaseFolded());
        TRowSelection selection(*FileListModel);
        const int rows = qMin(FileListModel->RowCount(), ZumoItemList.Count());
        for (int row = 0; row < rows; ++row) {
            const TZumoItem* item = ZumoItemList.Items(row);
            if (item && names.contains(item->ItemName.toCaseFolded()))
                selection.Add(row);
        }
        FileListView->selectionModel()->select(
            selection.Selection(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const int top = FChangeDirSelectItemTopIndex;
        if (top > 0 && top < FileListModel->RowCount())
            FileListView->scrollTo(FileListModel->index(top, 0), QAbstractItemView::PositionAtTop);
        FChangeDirSelectItemName.clear();
        FChangeDirSelectItemTopIndex = 0;
    }
    RefreshCutMarks();
    ChangeState();
}

// The browsing and sign-in commands, the timers of this concern, and the events of the tree, the
// list and the menus. Run at creation from ConnectActions.
void TExplorerForm::ConnectBrowsing() {
    const std::pair<QAction*, void (TExplorerForm::*)()> commands[] = {
        {Act_Signin, &TExplorerForm::Act_SigninExecute},
        {Act_Signout, &TExplorerForm::Act_SignoutExecute},
        {Act_GoBack, &TExplorerForm::Act_GoBackExecute},
        {Act_GoForward, &TExplorerForm::Act_GoForwardExecute},
        {Act_ParentDirectory, &TExplorerForm::Act_ParentDirectoryExecute},
        {Act_Reload, &TExplorerForm::Act_ReloadExecute},
        {Act_SelectAll, &TExplorerForm::Act_SelectAllExecute},
        {Act_SelectFind, &TExplorerForm::Act_SelectFindExecute},
    };
    for (const auto& [action, handler] : commands)
        ConnectCommand(action, handler);
    // Enabled whatever the state; the others follow ChangeState. The window starts signed out.
    Act_SelectFind->setEnabled(true);
    Act_Signin->setEnabled(true);

    connect(FileSelectTimer, &QTimer::timeout, this, &TExplorerForm::FileSelectTimerTimer);
    connect(StatusTimer, &QTimer::timeout, this, &TExplorerForm::StatusTimerTimer);
    connect(ChangeSelectTimer, &QTimer::timeout, this, &TExplorerForm::ChangeSelectTimerTimer);
    connect(WaitTimer, &QTimer::timeout, this, &TExplorerForm::WaitTimerTimer);
    connect(GiveBackTimer, &QTimer::timeout, this, [] { GiveBackFreedMemory(); });

    // The node left keeps its rows' selection before the node chosen opens.
    connect(DirTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& ACurrent, const QModelIndex& APrevious) {
                if (TDirTreeNode* left = DirTreeModel->NodeFromIndex(APrevious)) {
                    DirTreeViewChanging(left);
                    SetNodeImages(left, NodeDepth(left), false);
                }
                if (TDirTreeNode* node = DirTreeModel->NodeFromIndex(ACurrent)) {
                    SetNodeImages(node, NodeDepth(node), true);
                    DirTreeViewChange(node);
                }
            });

    // The node of a folder whose read failed is selected already: a click reads it again.
    connect(DirTreeView, &QAbstractItemView::clicked, this, [this](const QModelIndex& AIndex) {
        const TDirTreeNode* node = DirTreeModel->NodeFromIndex(AIndex);
        if (FReadFailed && node && SameZumoItem(node->Item(), CurrentZumoItem()))
            Act_ReloadExecute();
    });
    connect(FileListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TExplorerForm::ChangeSelectStart);
    connect(FileListView, &QAbstractItemView::doubleClicked, this,
            &TExplorerForm::FileListViewDblClick);
    new TEventHook(FileListView, [this](QEvent* AEvent) {
        if (AEvent->type() != QEvent::KeyPress)
            return false;
        if (IsPlainEnterKey(AEvent)) {
            FileListViewDblClick();
            return true;
        }
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        return FileListViewKeyDown(key->key(), key->modifiers());
    });
    FileListView->header()->setSectionsClickable(true);
    connect(FileListView->header(), &QHeaderView::sectionClicked, this,
            [this](int ASection) { FileListViewColumnClick(ASection + 1); });
    // The same orders from the keyboard, column by column.
    QAction* const orders[] = {Act_OrderByName, Act_OrderBySize, Act_OrderByTimeStamp,
                               Act_OrderByCreateTime};
    for (int column = 1; column <= 4; ++column) {
        QAction* order = orders[column - 1];
        connect(order, &QAction::triggered, this,
                [this, column] { FileListViewColumnClick(column); });
        FHandledCommands.insert(order);
        order->setEnabled(true);
    }

    connect(mn_View, &QMenu::aboutToShow, this, &TExplorerForm::mn_ViewClick);
    connect(PopupMenu_FileList, &QMenu::aboutToShow, this, &TExplorerForm::PopupMenu_FileListPopup);
}
