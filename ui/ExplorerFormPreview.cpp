// The preview pane: the picture of the selected file, which the client fetches on a thread of its
// own (first the thumbnail, then the larger preview). The pane keeps the full picture and shows a
// copy fitted to its size, made again from the full picture whenever the pane is resized.
#include "common/widgets/IniResource.h"
#include "imaging/BitmapUtils.h"
#include "transfer/ZumoPreviewThread.h"
#include "transfer/ZumoTransferFactory.h"
#include "ui/EventHook.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/GuiHandOver.h"

#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QTreeView>

namespace {

// The picture of a delivered file, whatever its format; null when it does not decode. The
// reader's allocation limit refuses pictures too large to hold.
QImage LoadPreviewPicture(const QString& AFileName) {
    QImageReader reader(AFileName);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace

void TExplorerForm::ConnectPreview() {
    ConnectCommand(Act_Preview, &TExplorerForm::Act_PreviewExecute);
    Act_Preview->setEnabled(true);
    connect(FileListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TExplorerForm::FileListViewSelectionChanged);
    new TEventHook(PreviewPanel, [this](QEvent* AEvent) {
        if (AEvent->type() == QEvent::Resize)
            PreviewPanelResize();
        return false;
    });
    FPreviewHandOver = new TGuiHandOver(this);
}

// On a fetch thread: the picture is decoded there, then the event waits for this window's
// answer, because the fetch reads varCancel right after it.
TOnZumoDownloadPreviewEvent TExplorerForm::PreviewReceiver() {
    TGuiHandOver* const handOver = FPreviewHandOver;
    return [this, handOver](TZumoPreviewThumbnailDownloadThread*, const TZumoItem* AZumoItem,
                            bool ADone, bool, const QString& ACacheFileName, bool& varCancel) {
        if (handOver->Closed()) {
            varCancel = true;
            return;
        }
        const QImage picture = ADone ? LoadPreviewPicture(ACacheFileName) : QImage();
        bool cancel = varCancel;
        if (!handOver->Run([&] { OnDownloadPreview(AZumoItem, ADone, picture, cancel); }))
            cancel = true; // not delivered: the window is closing
        varCancel = cancel;
    };
}

// Before the client goes: no fetch may still wait for this window.
void TExplorerForm::ClosePreviewEvents() {
    if (!FPreviewHandOver)
        return;
    TZumoWorkerRegistry& fetches = ZumoFs->PreviewThreads();
    FPreviewHandOver->Close([&fetches] {
        fetches.TerminateAll();
        return fetches.WaitForAll(10);
    });
}

// Shows or hides the preview pane. A pane that is now shown asks for the picture of the selected
// row by selecting the row anew.
void TExplorerForm::Act_PreviewExecute() {
    SetPreviewVisible(PreviewPanel->isHidden());
    QItemSelectionModel* selection = FileListView->selectionModel();
    if (PreviewPanel->isHidden() || selection->selectedRows().size() > 1) {
        PreviewImage->hide();
        PreviewBitmap = QImage();
        return;
    }
    const int row = SelectedRow();
    if (row < 0) {
        FileListViewSelectItem(-1, false);
        return;
    }
    const QModelIndex index = FileListModel->index(row, 0);
    selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// One call per change of the list's selection: for the row that became selected (the current
// row when it is one of them, else the highest), or else for a row that lost its selection.
void TExplorerForm::FileListViewSelectionChanged(const QItemSelection& ASelected,
                                                 const QItemSelection& ADeselected) {
    if (PreviewPanel->isHidden())
        return;
    const QModelIndex current = FileListView->currentIndex();
    int row = -1;
    for (const QItemSelectionRange& range : ASelected) {
        if (current.isValid() && range.contains(current)) {
            row = current.row();
            break;
        }
        if (row < 0 || range.top() < row)
            row = range.top();
    }
    if (row >= 0)
        FileListViewSelectItem(row, true);
    else if (!ADeselected.isEmpty())
        FileListViewSelectItem(ADeselected.first().top(), false);
}

void TExplorerForm::FileListViewSelectItem(int ARow, bool ASelected) {
    if (PreviewPanel->isHidden())
        return;
    PreviewImage->hide();
    PreviewImage->clear();
    PreviewBitmap = QImage();
    // One fetch at a time: the newest selection wins, older fetches stop at once (whatever the
    // service makes them wait for).
    ZumoFs->PreviewThreads().TerminateAll();
    const TZumoItem* item = ASelected ? FileListModel->ItemAt(ARow) : nullptr;
    if (!item) {
        SetPreviewCaption(u"PreviewSelect");
        return;
    }
    // The fetch deletes itself; this window only hears of it through the preview event.
    if (DownloadPreviewThumbnail(ZumoFs.get(), item, ptpThumbnailPreview))
        SetPreviewCaption(u"PreviewDownloading");
    else
        SetPreviewCaption(u"PreviewNoAvailable");
}

// A picture delivered for a file that is no longer the selected one (or with the pane hidden)
// stops its fetch; each one delivered for the selected file replaces the one shown.
void TExplorerForm::OnDownloadPreview(const TZumoItem* ZumoItem, bool Done, const QImage& APicture,
                                      bool& varCancel) {
    const TZumoItem* selected = FileListModel->ItemAt(SelectedRow());
    if (PreviewPanel->isHidden() || !selected || !SameZumoItem(selected, ZumoItem)) {
        varCancel = true;
        return;
    }
    if (!Done || APicture.isNull()) {
        SetPreviewCaption(u"PreviewNoAvailable");
        PreviewImage->hide();
        return;
    }
    PreviewBitmap = APicture;
    UpdatePreviewImage();
    SetPreviewCaption(nullptr);
    PreviewImage->setAccessibleName(ZumoItem->ItemName);
    PreviewImage->show();
}

// The picture fitted to the pane, scaled from the full picture kept in PreviewBitmap.
void TExplorerForm::UpdatePreviewImage() {
    if (PreviewBitmap.isNull() || PreviewBitmap.width() < 1)
        return;
    const QSize shown = FitPictureSize(PreviewBitmap.size(), PreviewClientSize());
    if (shown.width() < 1 || shown.height() < 1) {
        PreviewImage->clear();
        return;
    }
    // On a screen with N device pixels to the pixel, the picture keeps up to N times as many
    // pixels as the area it covers, so that it is as sharp as the screen.
    const qreal ratio = PreviewImage->devicePixelRatioF();
    const QSize pixels =
        ratio > 1 ? FitPictureSize(PreviewBitmap.size(), (QSizeF(shown) * ratio).toSize()) : shown;
    // At its own size shrinking would give the same pixels.
    QPixmap picture = QPixmap::fromImage(
        pixels == PreviewBitmap.size() ? PreviewBitmap
                                       : Shrink(PreviewBitmap, pixels.width(), pixels.height()));
    picture.setDevicePixelRatio(qreal(pixels.width()) / shown.width());
    PreviewImage->setPixmap(picture);
}

void TExplorerForm::PreviewPanelResize() {
    UpdatePreviewImage();
}

// The room for the picture: the pane inside its frame and margins.
QSize TExplorerForm::PreviewClientSize() const {
    QRect area = PreviewPanel->contentsRect();
    if (const QLayout* layout = PreviewPanel->layout())
        area = area.marginsRemoved(layout->contentsMargins());
    return area.size();
}

void TExplorerForm::SetPreviewCaption(const char16_t* AKey) {
    const QString caption =
        AKey ? IniResourceString(QStringLiteral("ExplorerForm"), QString::fromUtf16(AKey))
             : QString();
    PreviewPanel->setText(caption);
    PreviewPanel->setAccessibleDescription(caption);
}
