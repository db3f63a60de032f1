// The main window's components: the tree, the file list, the preview pane, the stream list, the
// status bar, the "Please wait..." panel, the timers and the notification-area icon; and the
// sizes of the panes.
#include "ui/AppNames.h"
#include "ui/ApplicationEvents.h"
#include "ui/DirTreeModel.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/SingleInstance.h"
#include "ui/StreamIcons.h"
#include "ui/StreamListModel.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The designed client area of the window.
constexpr int kClientWidth = 976;
constexpr int kClientHeight = 499;

// The stream list is never made lower than this (a splitter drag to 81 or less is refused).
constexpr int kStreamListMinHeight = 82;

// A report-style list: whole rows, no tree lines, read-only.
void SetReportStyle(QTreeView* AView) {
    AView->setRootIsDecorated(false);
    AView->setItemsExpandable(false);
    AView->setUniformRowHeights(true);
    AView->setAllColumnsShowFocus(true);
    AView->setSelectionBehavior(QAbstractItemView::SelectRows);
    AView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AView->setSortingEnabled(false);
    AView->header()->setStretchLastSection(false);
    AView->header()->setSectionsMovable(false);
}

// Column 0 takes the width that the others leave; the others keep their widths.
void SetColumnWidths(QTreeView* AView, std::initializer_list<int> AWidths) {
    QHeaderView* header = AView->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    int column = 1;
    for (int width : AWidths)
        header->resizeSection(column++, width);
}

QTimer* NewTimer(QObject* AOwner, const char* AName, int AInterval, bool ASingleShot) {
    auto* timer = new QTimer(AOwner);
    timer->setObjectName(QLatin1String(AName));
    timer->setInterval(AInterval);
    timer->setSingleShot(ASingleShot);
    return timer;
}

// The program's icon, built in (the installed icon theme holds the same pictures).
QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/zumoviewer-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

void TExplorerForm::CreateComponents() {
    setWindowIcon(ProgramIcon());
    CreateIconImageList();
    CreateActions();
    CreateMainMenu();
    CreatePopupMenus();
    CreateToolBar();
    CreateViews();
    CreateStatusBar();
    CreateTimers();
    CreateTrayIcon();

    Zumoviewer4 = new THandOverServer(this);
    Zumoviewer4->setObjectName(QStringLiteral("Zumoviewer4"));
    ApplicationEvents1 = new TApplicationEvents(this);
    ApplicationEvents1->setObjectName(QStringLiteral("ApplicationEvents1"));

    ConnectActions();

    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    if (const QScreen* screen = this->screen()) {
        QRect bounds = geometry();
        bounds.moveCenter(screen->availableGeometry().center());
        move(bounds.topLeft());
    }
}

void TExplorerForm::CreateViews() {
    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);

    Splitter1 = new QSplitter(Qt::Horizontal, Splitter2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);

    DirTreeView = new QTreeView(Splitter1);
    DirTreeView->setObjectName(QStringLiteral("DirTreeView"));
    DirTreeView->setAccessibleName(QStringLiteral("Folders"));
    DirTreeModel = new TDirTreeModel(DirTreeView);
    DirTreeView->setModel(DirTreeModel);
    DirTreeView->setHeaderHidden(true);
    DirTreeView->setIndentation(19);
    DirTreeView->setMinimumSize(140, 140);
    DirTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DirTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    DirTreeView->setContextMenuPolicy(Qt::CustomContextMenu);

    Splitter_Preview = new QSplitter(Qt::Horizontal, Splitter1);
    Splitter_Preview->setObjectName(QStringLiteral("Splitter_Preview"));
    Splitter_Preview->setChildrenCollapsible(false);

    FileListView = new QTreeView(Splitter_Preview);
    FileListView->setObjectName(QStringLiteral("FileListView"));
    FileListView->setAccessibleName(QStringLiteral("Files"));
    FileListModel = new TFileListModel(ZumoItemList, FileListView);
    FileListModel->SetIconProvider(
        [this](int ARow, const TZumoItem& AItem) { return FileRowIcon(ARow, AItem); });
    FileListView->setModel(FileListModel);
    FileListView->setItemDelegate(new TCutMarkDelegate(FileListView));
    SetReportStyle(FileListView);
    SetColumnWidths(FileListView, {110, 120, 120});
    FileListView->setMinimumSize(260, 140);
    FileListView->setContextMenuPolicy(Qt::CustomContextMenu);

    PreviewPanel = new QLabel(Splitter_Preview);
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    // Its name stays while its caption changes; the caption is its description.
    PreviewPanel->setAccessibleName(QStringLiteral("Preview"));
    PreviewPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    PreviewPanel->setAlignment(Qt::AlignCenter);
    PreviewPanel->setWordWrap(true);
    PreviewPanel->setMinimumWidth(200);
    PreviewPanel->setMargin(8);
    PreviewPanel->setBackgroundRole(QPalette::Window);
    PreviewPanel->setAutoFillBackground(true);
    PreviewImage = new QLabel(PreviewPanel);
    PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
    PreviewImage->setAlignment(Qt::AlignCenter);
    // The picture is fitted to the pane, never the pane to the picture.
    PreviewImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* previewLayout = new QVBoxLayout(PreviewPanel);
    previewLayout->setContentsMargins(8, 8, 8, 8);
    previewLayout->addWidget(PreviewImage);
    PreviewImage->hide();
    PreviewPanel->hide();

    StreamListView = new QTreeView(Splitter2);
    StreamListView->setObjectName(QStringLiteral("StreamListView"));
    StreamListView->setAccessibleName(QStringLiteral("Stream List"));
    StreamListModel = new TStreamListModel(StreamListView);
    StreamImageList = CreateStreamImageList();
    StreamListModel->SetImageList(StreamImageList);
    StreamListView->setModel(StreamListModel);
    StreamListView->setContextMenuPolicy(Qt::CustomContextMenu);
    SetReportStyle(StreamListView);
    SetColumnWidths(StreamListView, {160, 160, 80, 120, 100, 100});
    StreamListView->setMinimumHeight(kStreamListMinHeight);

    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter_Preview->setStretchFactor(0, 1);
    Splitter_Preview->setStretchFactor(1, 0);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    setCentralWidget(Splitter2);

    Panel_DirLoadWait = new QLabel(QStringLiteral("Please wait..."), FileListView);
    Panel_DirLoadWait->setObjectName(QStringLiteral("Panel_DirLoadWait"));
    Panel_DirLoadWait->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel_DirLoadWait->setAlignment(Qt::AlignCenter);
    Panel_DirLoadWait->setMargin(12);
    Panel_DirLoadWait->setAutoFillBackground(true);
    Panel_DirLoadWait->hide();

    connect(Splitter2, &QSplitter::splitterMoved, this, [this] { StreamListPositionFix(); });
}

void TExplorerForm::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    const int widths[] = {240, 180, 0};
    for (size_t i = 0; i < FStatusPanels.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        if (widths[i] > 0) {
            panel->setFixedWidth(widths[i]);
            bar->addWidget(panel);
        } else {
            bar->addWidget(panel, 1);
        }
        FStatusPanels[i] = panel;
    }
    FStatusPanels[1]->setAlignment(Qt::AlignCenter);
    FLimitPanel = new QLabel(bar);
    FLimitPanel->setObjectName(QStringLiteral("Panel_BandwidthLimit"));
    FLimitPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    FLimitPanel->hide();
    bar->addPermanentWidget(FLimitPanel);
}

// All stopped at creation. The first four do their work once per start (their handlers stop
// them first thing), so they fire once; the stream list and the transfer monitor keep theirs
// running while they have work.
void TExplorerForm::CreateTimers() {
    FileSelectTimer = NewTimer(this, "FileSelectTimer", 300, true);
    StatusTimer = NewTimer(this, "StatusTimer", 0, true);
    ChangeSelectTimer = NewTimer(this, "ChangeSelectTimer", 200, true);
    WaitTimer = NewTimer(this, "WaitTimer", 3200, true);
    StreamTimer = NewTimer(this, "StreamTimer", 1000, false);
    TransferContinueTimer = NewTimer(this, "TransferContinueTimer", 3000, false);
    LimitTimer = NewTimer(this, "LimitTimer", 1000, false);
    // The memory a large folder left is given back once no folder has been opened for a while:
    // a folder opened meanwhile takes its place in the heap instead of new pages.
    GiveBackTimer = NewTimer(this, "GiveBackTimer", 3000, true);
    connect(LimitTimer, &QTimer::timeout, this, &TExplorerForm::LimitTimerTimer);
}

void TExplorerForm::CreateTrayIcon() {
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(ApplicationTitle());
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason AReason) {
                if (AReason != QSystemTrayIcon::Context)
                    TrayIcon1Click();
            });
}

// Centred over the file list (integer halves).
void TExplorerForm::CenterDirLoadWaitPanel() {
    Panel_DirLoadWait->adjustSize();
    Panel_DirLoadWait->move((FileListView->width() - Panel_DirLoadWait->width()) / 2,
                            (FileListView->height() - Panel_DirLoadWait->height()) / 2);
}

// The sizes read from the settings file, given to the splitters. The tree, the preview pane and
// the stream list keep their sizes when the window is resized; the file list takes the rest.
void TExplorerForm::ApplyPaneSizes() {
    Splitter1->setSizes({FTreeWidth, qMax(1, Splitter1->width() - FTreeWidth)});
    if (!PreviewPanel->isHidden()) {
        Splitter_Preview->setSizes(
            {qMax(1, Splitter_Preview->width() - FPreviewWidth), FPreviewWidth});
    }
    if (!StreamListView->isHidden()) {
        Splitter2->setSizes({qMax(1, Splitter2->height() - FStreamListHeight), FStreamListHeight});
    }
}

// The panes' sizes as they are on the screen; before the window was first laid out, and for a
// hidden pane, the sizes it is to get.
int TExplorerForm::TreeWidth() const {
    return FPaneSizesApplied ? DirTreeView->width() : FTreeWidth;
}

int TExplorerForm::PreviewWidth() const {
    return FPaneSizesApplied && !PreviewPanel->isHidden() ? PreviewPanel->width() : FPreviewWidth;
}

int TExplorerForm::StreamListHeight() const {
    return FPaneSizesApplied && !StreamListView->isHidden() ? StreamListView->height()
                                                            : FStreamListHeight;
}

void TExplorerForm::ShowStreamList(bool AShow) {
    const bool wasHidden = StreamListView->isHidden();
    if (!AShow && !wasHidden)
        FStreamListHeight = StreamListHeight();
    StreamListView->setVisible(AShow);
    // The Stream List command's check mark follows the list, so that the command toggles it.
    Act_StreamView->setChecked(AShow);
    if (!AShow)
        return;
    StreamListPositionFix();
    if (wasHidden) {
        Splitter2->setSizes({qMax(1, Splitter2->height() - FStreamListHeight), FStreamListHeight});
        const QModelIndex current = FileListView->currentIndex();
        if (current.isValid() && FileListView->selectionModel()->isSelected(current))
            FileListView->scrollTo(current);
    }
}

// The splitter keeps the stream list between itself and the status bar, so there is nothing to
// put back in place.
void TExplorerForm::StreamListPositionFix() {}

void TExplorerForm::SetPreviewVisible(bool AVisible) {
    if (!AVisible && !PreviewPanel->isHidden())
        FPreviewWidth = PreviewWidth();
    PreviewPanel->setVisible(AVisible);
    if (AVisible) {
        Splitter_Preview->setSizes(
            {qMax(1, Splitter_Preview->width() - FPreviewWidth), FPreviewWidth});
    }
    Act_Preview->setChecked(AVisible);
}
