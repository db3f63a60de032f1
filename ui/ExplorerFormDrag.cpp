// Dragging items out of the file list and dropping local files onto the window. A drag carries the
// launcher of a new clip folder (ClipFiles.h) as its one file, with moving as the only effect: a
// file manager moves the launcher into the folder it was dropped on, where opening it downloads
// the items. Local files dropped anywhere on the window are uploaded into the current folder.
#include "common/FileUtils.h"
#include "common/desktop/DesktopClipboard.h"
#include "ui/EventHook.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/FolderItem.h"
#include "ui/ScreenCursor.h"

#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

namespace {

// How far the pointer moves with the button down before a drag starts, in pixels either way.
constexpr int kDragThreshold = 4;

} // namespace

void TExplorerForm::ConnectDrag() {
    new TEventHook(FileListView->viewport(), [this](QEvent* AEvent) {
        if (AEvent->type() == QEvent::MouseButtonPress)
            return FileListViewMouseDown(*static_cast<QMouseEvent*>(AEvent));
        if (AEvent->type() == QEvent::MouseMove)
            return FileListViewMouseMove(*static_cast<QMouseEvent*>(AEvent));
        return false;
    });
    DropAcceptChange(false);
}

bool TExplorerForm::FileListViewMouseDown(const QMouseEvent& AEvent) {
    if (AEvent.button() == Qt::LeftButton) {
        FDragStartPos = AEvent.position().toPoint();
        // Only a press on a row starts a drag; one beside the rows draws the selection frame.
        FDragFromRow = FileListView->indexAt(FDragStartPos).isValid();
    }
    return false;
}

bool TExplorerForm::FileListViewMouseMove(const QMouseEvent& AEvent) {
    if (!(AEvent.buttons() & Qt::LeftButton) || !FDragFromRow || !ZumoFs->Enabled() ||
        !FileListModel->IsComplete() || !CurrentZumoItem())
        return false;
    // Up to the threshold the list sees no movement, so that it keeps a selection of several
    // rows pressed on (its own dragging would select only the rows under the pointer).
    const QPoint moved = AEvent.position().toPoint() - FDragStartPos;
    if (qAbs(moved.x()) > kDragThreshold || qAbs(moved.y()) > kDragThreshold) {
        FDragFromRow = false;
        StartFileListDrag();
    }
    return true;
}

void TExplorerForm::StartFileListDrag() {
    TClipFiles files;
    if (!CutCopyToClipbord(false, files, true))
        return;
    // No drops onto this window while its own drag runs.
    DropAcceptChange(false);
    const QPointer<TExplorerForm> alive(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(GetFileListDataObject(files.Folder, {QFileInfo(files.LinkFile).fileName()}));
    const Qt::DropAction done = drag->exec(Qt::MoveAction);
    // Only a drop took the launcher away; otherwise the clip folder is of no use. It goes by the
    // path it was made with, never by one read back from the launcher.
    if (done != Qt::MoveAction)
        ForceDeleteDirectory(files.Folder, false);
    if (alive)
        DropAcceptChange(true);
}

QMimeData* TExplorerForm::GetFileListDataObject(const QString& AFolder,
                                                const QStringList& ANames) const {
    if (ANames.isEmpty())
        return nullptr;
    QStringList files;
    for (const QString& name : ANames)
        files << AFolder + u'/' + name;
    return FileListMimeData(files);
}

// Drops are taken only into a folder whose listing is complete.
void TExplorerForm::DropAcceptChange(bool AAccept) {
    setAcceptDrops(AAccept && ZumoFs->Enabled() && IsFolder(CurrentZumoItem()) &&
                   FileListModel->IsComplete());
}

void TExplorerForm::dragEnterEvent(QDragEnterEvent* AEvent) {
    if (!acceptDrops() || FileListPaths(AEvent->mimeData()).isEmpty())
        return;
    // The files stay where they are: an upload copies them.
    if (AEvent->possibleActions() & Qt::CopyAction) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    } else {
        AEvent->acceptProposedAction();
    }
}

void TExplorerForm::dragMoveEvent(QDragMoveEvent* AEvent) {
    if (!acceptDrops())
        AEvent->ignore();
}

void TExplorerForm::dropEvent(QDropEvent* AEvent) {
    const QStringList files = acceptDrops() ? FileListPaths(AEvent->mimeData()) : QStringList();
    if (files.isEmpty()) {
        AEvent->ignore();
        return;
    }
    if (AEvent->possibleActions() & Qt::CopyAction)
        AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    // After the drop has ended, so that the program the files came from is not kept waiting
    // while the upload asks its questions.
    setAcceptDrops(false);
    QTimer::singleShot(0, this, [this, files] { WMDropFiles(files); });
}

void TExplorerForm::WMDropFiles(const QStringList& AFileNames) {
    setAcceptDrops(false);
    if (ZumoFs->Enabled() && IsFolder(CurrentZumoItem())) {
        SetScreenCursor(Qt::WaitCursor);
        AddUploadFiles(CurrentZumoItem(), AFileNames);
        SetScreenCursor(Qt::ArrowCursor);
    }
    DropAcceptChange(true);
}
