// zumo_uishots: pictures of the main window at work, for scripts/screenshots. It runs the window
// as the program does (installed mode, the settings the script prepared), drives it like a user
// and saves the screen area of the window once it has settled.
//
//     zumo_uishots browse OUT.png     signed in with the kept token, the demo pictures shown
//     zumo_uishots signin OUT.png     signed out, the sign-in dialog over the window
//     zumo_uishots streams OUT.png    downloads in the stream list: done, failed, running with
//                                     their rate and time left, waiting (the service limits each
//                                     connection)
//     zumo_uishots queue OUT.png      downloads paused, resumed, counting down to their next try
//                                     and waiting
//     zumo_uishots preview OUT.png    the preview pane showing a demo picture
//     zumo_uishots property OUT.png   the property sheet of a demo file
//     zumo_uishots rename OUT.png     the rename dialog over the window
//     zumo_uishots options OUT.png    the options dialog at its download page
//     zumo_uishots direct OUT.png     the direct-access list with an entry for the demo disk
//     zumo_uishots requests OUT.png   the request log window, a folder listing selected
//     zumo_uishots cut OUT.png        two pictures cut to the clipboard, drawn dimmed
//     zumo_uishots pictures OUT.png   the preview pane and two finished downloads, for a shot at
//                                     a high pixel ratio (QT_SCALE_FACTOR)
#include "TreePath.h"
#include "client/ZumoDirectAccess.h"
#include "common/widgets/DialogHelpers.h"
#include "ui/DebugForm.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/IconSources.h"
#include "ui/StreamListModel.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <map>

namespace {

bool WaitFor(const std::function<bool()>& ACondition, int AMsecs = 30000) {
    const QDeadlineTimer deadline(AMsecs);
    while (!ACondition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Events run for a while, so that timers of the window (command states, selection) have fired.
void Settle(int AMsecs) {
    QElapsedTimer clock;
    clock.start();
    WaitFor([&] { return clock.elapsed() >= AMsecs; }, AMsecs + 1000);
}

// The screen area of AWindow once two grabs in a row are alike.
bool SaveWindow(const QWidget& AWindow, const QString& AFileName) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = AWindow.frameGeometry();
    QImage last;
    for (int round = 0; round < 40; ++round) {
        Settle(250);
        const QImage image =
            screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        if (!image.isNull() && image == last)
            break;
        last = image;
    }
    return !last.isNull() && last.save(AFileName, "PNG");
}

QStandardItem* Node(TExplorerForm& AForm, const QStringList& APath) {
    auto* tree = AForm.findChild<QTreeView*>(QStringLiteral("DirTreeView"));
    return FindTreeNode(qobject_cast<QStandardItemModel*>(tree->model()), APath);
}

bool Idle(TExplorerForm& AForm) {
    return WaitFor([&] {
        return AForm.ZumoFileSystem()->ReadThreads().Count() == 0 &&
               !QGuiApplication::overrideCursor();
    });
}

// Selects each node of the path in turn, as a user clicking down the tree.
bool Open(TExplorerForm& AForm, const QStringList& APath) {
    auto* tree = AForm.findChild<QTreeView*>(QStringLiteral("DirTreeView"));
    for (qsizetype depth = 1; depth <= APath.size(); ++depth) {
        QStandardItem* node = Node(AForm, APath.first(depth));
        if (!node)
            return false;
        tree->setCurrentIndex(node->index());
        if (!Idle(AForm))
            return false;
    }
    return true;
}

// The window with the modal dialog that ACommand opens over it, APrepare done to the dialog. The
// dialog is shot from inside its own event loop, then cancelled.
int ShootModal(TExplorerForm& AForm, QAction& ACommand, const QString& AOut,
               const std::function<void(QDialog*)>& APrepare) {
    int result = 1;
    QTimer::singleShot(0, &AForm, [&] {
        if (!WaitFor([] { return QApplication::activeModalWidget() != nullptr; }))
            return;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        APrepare(dialog);
        result = SaveWindow(AForm, AOut) ? 0 : 1;
        dialog->reject();
    });
    ACommand.trigger();
    return result;
}

// Signed in with the kept token, the window shows the folder at APath.
bool SignInAndOpen(TExplorerForm& AForm, const QStringList& APath) {
    AForm.show();
    AForm.findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
    if (!WaitFor([&] { return !AForm.CommandRunning(); }) || !AForm.ZumoFileSystem()->Enabled() ||
        !Idle(AForm) || !Open(AForm, APath)) {
        std::fprintf(stderr, "zumo_uishots: could not open %s\n",
                     qPrintable(APath.join(QLatin1Char('/'))));
        return false;
    }
    return true;
}

// Makes the row of AName the list's only selected and current row, the list focused.
bool SelectName(TExplorerForm& AForm, const QString& AName) {
    auto* list = AForm.findChild<QTreeView*>(QStringLiteral("FileListView"));
    const QAbstractItemModel* rows = list->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->index(row, 0).data().toString() == AName) {
            list->setFocus();
            list->selectionModel()->setCurrentIndex(rows->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
            return true;
        }
    }
    std::fprintf(stderr, "zumo_uishots: no row %s\n", qPrintable(AName));
    return false;
}

const QStringList& DemoDisk() {
    static const QStringList path{QStringLiteral("Home Dock"), QStringLiteral("Main Disk")};
    return path;
}

QStringList DemoPictures() {
    return DemoDisk() + QStringList{QStringLiteral("Pictures")};
}

int Browse(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoPictures()) || !SelectName(AForm, QStringLiteral("Sunset.jpg")))
        return 1;
    return SaveWindow(AForm, AOut) ? 0 : 1;
}

// A folder read again while the service refuses folder listings: the window is back on the device
// above it, and the status bar says why.
int Failed(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoDisk()))
        return 1;
    auto* reload = AForm.findChild<QAction*>(QStringLiteral("Act_Reload"));
    if (!WaitFor([&] { return reload->isEnabled(); }))
        return 1;
    reload->trigger();
    if (!Idle(AForm))
        return 1;
    return SaveWindow(AForm, AOut) ? 0 : 1;
}

// Two pictures cut to the clipboard: their rows dimmed while another row is selected.
int Cut(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoPictures()))
        return 1;
    auto* list = AForm.findChild<QTreeView*>(QStringLiteral("FileListView"));
    auto* cut = AForm.findChild<QAction*>(QStringLiteral("Act_Cut"));
    if (!SelectName(AForm, QStringLiteral("Sunset.jpg")))
        return 1;
    const QAbstractItemModel* rows = list->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->index(row, 0).data().toString() == QLatin1String("Circles.jpg"))
            list->selectionModel()->select(rows->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (!WaitFor([&] { return cut->isEnabled(); })) {
        std::fprintf(stderr, "zumo_uishots: Cut stayed disabled\n");
        return 1;
    }
    cut->trigger();
    if (!SelectName(AForm, QStringLiteral("Ocean waves.png")))
        return 1;
    return SaveWindow(AForm, AOut) ? 0 : 1;
}

// The preview pane switched on, a picture selected: shot once the pane shows it.
// The preview pane shown, with the picture of the row of AName in it.
bool ShowPreview(TExplorerForm& AForm, const QString& AName) {
    auto* preview = AForm.findChild<QAction*>(QStringLiteral("Act_Preview"));
    if (!preview->isChecked())
        preview->trigger();
    auto* image = AForm.findChild<QLabel*>(QStringLiteral("PreviewImage"));
    if (!SelectName(AForm, AName) ||
        !WaitFor([&] { return image->isVisible() && !image->pixmap().isNull(); })) {
        std::fprintf(stderr, "zumo_uishots: the preview did not show\n");
        return false;
    }
    return true;
}

int Preview(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoPictures()) || !ShowPreview(AForm, QStringLiteral("Sunset.jpg")))
        return 1;
    return SaveWindow(AForm, AOut) ? 0 : 1;
}

// The property sheet of a file, a window of its own: only the sheet is shot.
int Property(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoDisk()) || !SelectName(AForm, QStringLiteral("Readme.txt")))
        return 1;
    auto* property = AForm.findChild<QAction*>(QStringLiteral("Act_Property"));
    QWidget* sheet = nullptr;
    const bool shown = WaitFor([&] {
        if (!property->isEnabled())
            return false;
        property->trigger();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("PropertyForm") && window->isVisible())
                sheet = window;
        }
        return sheet != nullptr;
    });
    if (!shown) {
        std::fprintf(stderr, "zumo_uishots: the property sheet did not show\n");
        return 1;
    }
    sheet->setGeometry(40, 40, 470, 430);
    return SaveWindow(*sheet, AOut) ? 0 : 1;
}

// The rename dialog over the window, its name typed in part.
int Rename(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoPictures()) || !SelectName(AForm, QStringLiteral("Sunset.jpg")))
        return 1;
    auto* rename = AForm.findChild<QAction*>(QStringLiteral("Act_Rename"));
    if (!WaitFor([&] { return rename->isEnabled(); }))
        return 1;
    return ShootModal(AForm, *rename, AOut, [](QDialog*) {});
}

// Copies of the listed items of these names, in this order.
TZumoItemList ListedItems(TExplorerForm& AForm, const QStringList& ANames) {
    auto* list = AForm.findChild<QTreeView*>(QStringLiteral("FileListView"));
    const auto* rows = dynamic_cast<const TFileListModel*>(list->model());
    TZumoItemList items;
    for (const QString& name : ANames) {
        for (int row = 0; rows && row < rows->RowCount(); ++row) {
            const TZumoItem* item = rows->ItemAt(row);
            if (item && item->ItemName == name)
                items.AddCopy(item);
        }
    }
    return items;
}

// Downloads into the user's Downloads folder: one done, one that fails, two running (the
// service holds each connection back, so they run for a while) and one waiting its turn.
int Streams(TExplorerForm& AForm, const QString& AOut) {
    const QStringList& disk = DemoDisk();
    if (!SignInAndOpen(AForm, disk))
        return 1;
    auto* streams = AForm.findChild<QTreeView*>(QStringLiteral("StreamListView"));
    const auto* rows = dynamic_cast<const TStreamListModel*>(streams->model());
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
    const auto over = [&](int ARow) {
        return WaitFor([&] { return ARow < rows->Count() && rows->Worker(ARow)->EndOfExecute(); });
    };

    TZumoItemList readme = ListedItems(AForm, {QStringLiteral("Readme.txt")});
    if (readme.empty() || AForm.AddDownloadFiles(readme, downloads, false, false) != 1 || !over(0))
        return 1;
    // An item the service no longer has.
    TZumoItemList gone;
    gone.AddCopy(readme.Items(0));
    gone.Items(0)->ItemId = QStringLiteral("404404");
    gone.Items(0)->ItemName = QStringLiteral("Old notes.txt");
    if (AForm.AddDownloadFiles(gone, downloads, false, false) != 1 || !over(1))
        return 1;

    if (!Open(AForm, disk + QStringList{QStringLiteral("Media")}))
        return 1;
    const TZumoItemList samples =
        ListedItems(AForm, {QStringLiteral("Sample 8 MB.bin"), QStringLiteral("Sample 5 MB.bin"),
                            QStringLiteral("Sample 2 MB.bin")});
    if (AForm.AddDownloadFiles(samples, downloads, false, false) != 3)
        return 1;
    // Running long enough for the time left to show.
    if (!WaitFor([&] {
            return rows->Count() == 5 && !rows->Text(2, TStreamListModel::colTimeRate).isEmpty() &&
                   !rows->Text(3, TStreamListModel::colTimeRate).isEmpty();
        }))
        return 1;
    streams->selectionModel()->setCurrentIndex(
        rows->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The failed row's reason, as pointing at the row shows it.
    const QModelIndex failed = rows->index(1, TStreamListModel::colName);
    QToolTip::showText(
        streams->viewport()->mapToGlobal(streams->visualRect(failed).center() - QPoint(40, 0)),
        failed.data(Qt::ToolTipRole).toString(), streams);
    return SaveWindow(AForm, AOut) ? 0 : 1;
}

// The queue's states: a download paused with the bytes it has, one paused and resumed (going on
// by range), one whose service cannot be reached counting down to its next try, and one waiting
// its turn (the service holds each connection back).
int Queue(TExplorerForm& AForm, const QString& AOut) {
    const QStringList& disk = DemoDisk();
    if (!SignInAndOpen(AForm, disk + QStringList{QStringLiteral("Media")}))
        return 1;
    auto* streams = AForm.findChild<QTreeView*>(QStringLiteral("StreamListView"));
    auto* rows = dynamic_cast<TStreamListModel*>(streams->model());
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
    const TZumoItemList samples =
        ListedItems(AForm, {QStringLiteral("Sample 8 MB.bin"), QStringLiteral("Sample 5 MB.bin"),
                            QStringLiteral("Sample 2 MB.bin")});
    if (samples.Count() != 3)
        return 1;
    // First a copy of the last whose service answers at an address where nothing listens.
    TZumoItemList away;
    away.AddCopy(samples.Items(2));
    away.Items(0)->ItemName = QStringLiteral("From the holiday.bin");
    away.Items(0)->ApiUrl = QStringLiteral("http://127.0.0.1:9/svc/api/");
    if (AForm.AddDownloadFiles(away, downloads, false, false) != 1 ||
        AForm.AddDownloadFiles(samples, downloads, false, false) != 3)
        return 1;
    if (!WaitFor([&] {
            return rows->Count() == 4 &&
                   rows->Text(0, TStreamListModel::colTimeRate)
                       .startsWith(QStringLiteral("Retry")) &&
                   rows->Worker(1)->DoneSize() > 0 && rows->Worker(2)->DoneSize() > 0;
        }))
        return 1;
    // The first sample pauses (the last starts in its place); the second pauses and goes on.
    rows->Worker(1)->Pause();
    rows->Worker(2)->Pause();
    AForm.StreamTimerTimer();
    if (!WaitFor([&] { return rows->Worker(2)->SessionCount() == 0; }))
        return 1;
    rows->Worker(2)->Resume();
    AForm.StreamTimerTimer();
    if (!WaitFor([&] {
            return rows->Worker(2)->SessionCount() > 0 && rows->Worker(3)->DoneSize() > 0 &&
                   !rows->Text(2, TStreamListModel::colTimeRate).isEmpty();
        }))
        return 1;
    streams->selectionModel()->setCurrentIndex(
        rows->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The retrying row's reason, as the pointer resting on it shows it.
    const QModelIndex retrying = rows->index(0, 0);
    QToolTip::showText(
        streams->viewport()->mapToGlobal(streams->visualRect(retrying).center() - QPoint(40, 0)),
        retrying.data(Qt::ToolTipRole).toString(), streams);
    return SaveWindow(AForm, AOut) ? 0 : 1;
}

// Every kind of picture at once, for a shot at a high pixel ratio: the tool bar, the tree's and
// the list's rows, two finished downloads in the stream list and the preview pane.
int Pictures(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoPictures()))
        return 1;
    auto* streams = AForm.findChild<QTreeView*>(QStringLiteral("StreamListView"));
    const auto* rows = dynamic_cast<const TStreamListModel*>(streams->model());
    const TZumoItemList pictures =
        ListedItems(AForm, {QStringLiteral("Circles.jpg"), QStringLiteral("Ocean waves.png")});
    if (AForm.AddDownloadFiles(pictures, QDir::homePath() + QStringLiteral("/Downloads"), false,
                               false) != 2 ||
        !WaitFor([&] {
            return rows->Count() == 2 && rows->Worker(0)->EndOfExecute() &&
                   rows->Worker(1)->EndOfExecute();
        }))
        return 1;
    if (!ShowPreview(AForm, QStringLiteral("Sunset.jpg")))
        return 1;
    return SaveWindow(AForm, AOut) ? 0 : 1;
}

int Signin(TExplorerForm& AForm, const QString& AOut) {
    AForm.show();
    Settle(500);
    return ShootModal(AForm, *AForm.findChild<QAction*>(QStringLiteral("Act_Signin")), AOut,
                      [](QDialog* ADialog) {
                          if (auto* password = ADialog->findChild<QLineEdit*>(
                                  QStringLiteral("LabeledEdit_Password")))
                              password->setText(QStringLiteral("zumo-demo"));
                      });
}

// The options dialog over the window, at the page of the download settings.
int Options(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoDisk()))
        return 1;
    return ShootModal(AForm, *AForm.findChild<QAction*>(QStringLiteral("Act_Option")), AOut,
                      [](QDialog* ADialog) {
                          auto* pages = ADialog->findChild<QTabWidget*>();
                          auto* page =
                              ADialog->findChild<QWidget*>(QStringLiteral("TabSheet_Download"));
                          if (pages && page)
                              pages->setCurrentWidget(page);
                      });
}

// The direct-access list over the window, holding a switched-on entry for the demo disk.
int DirectAccess(TExplorerForm& AForm, const QString& AOut) {
    if (!SignInAndOpen(AForm, DemoDisk()))
        return 1;
    const TZumoItem* disk = AForm.CurrentZumoItem();
    if (!disk)
        return 1;
    TZumoDirectAccess entry;
    entry.SetCaption(QStringLiteral("Main Disk at home"));
    entry.SetDeviceId(disk->DeviceId);
    entry.SetServiceId(disk->ServiceId);
    entry.SetHost(QStringLiteral("192.168.1.20"));
    entry.SetPort(47810);
    entry.SetEnabled(true);
    TZumoDirectAccessList list;
    list.Add(entry);
    AForm.ZumoFileSystem()->SetDirectAccess(list, true);
    return ShootModal(AForm, *AForm.findChild<QAction*>(QStringLiteral("Act_DirectAccess")), AOut,
                      [](QDialog*) {});
}

// The request log window beside the window after a walk to the demo pictures, the listing of
// the pictures folder selected.
int Requests(TExplorerForm& AForm, const QString& AOut) {
    TDebugForm log;
    log.setGeometry(0, 0, 900, 520);
    AForm.show();
    AForm.findChild<QAction*>(QStringLiteral("Act_DebugWindow1"))->trigger();
    if (!log.isVisible() || !SignInAndOpen(AForm, DemoPictures()))
        return 1;
    // Read again from the service: the folder may have come from the cache.
    AForm.findChild<QAction*>(QStringLiteral("Act_Reload"))->trigger();
    QTreeWidget* rows = log.ListView1;
    QTreeWidgetItem* listing = nullptr;
    WaitFor([&] {
        for (int i = 0; i < rows->topLevelItemCount() && !listing; ++i) {
            if (rows->topLevelItem(i)->text(1).contains(QStringLiteral("/listFiles?")))
                listing = rows->topLevelItem(i);
        }
        return listing != nullptr;
    });
    log.raise();
    if (!listing) {
        std::fprintf(stderr, "zumo_uishots: no listing in the request log\n");
        return 1;
    }
    rows->setCurrentItem(listing);
    log.TreeView1->expandAll();
    return SaveWindow(log, AOut) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the program does on a bare X server: the freedesktop default theme for the pictures.
    ChooseIconTheme();
    const std::map<QString, int (*)(TExplorerForm&, const QString&)> modes{
        {QStringLiteral("browse"), Browse},     {QStringLiteral("signin"), Signin},
        {QStringLiteral("streams"), Streams},   {QStringLiteral("preview"), Preview},
        {QStringLiteral("property"), Property}, {QStringLiteral("rename"), Rename},
        {QStringLiteral("options"), Options},   {QStringLiteral("direct"), DirectAccess},
        {QStringLiteral("requests"), Requests}, {QStringLiteral("cut"), Cut},
        {QStringLiteral("failed"), Failed},     {QStringLiteral("pictures"), Pictures},
        {QStringLiteral("queue"), Queue}};
    const QStringList args = QApplication::arguments();
    const auto mode = args.size() == 3 ? modes.find(args[1]) : modes.end();
    if (mode == modes.end()) {
        std::fprintf(
            stderr,
            "usage: zumo_uishots browse|signin|streams|preview|property|rename|options|direct|"
            "requests|cut|failed|pictures|queue OUT.png\n");
        return 2;
    }
    // Installed mode: the settings file in the user's config folder.
    TExplorerForm form(QApplication::applicationDirPath() + QStringLiteral("/zumoviewer"), {});
    SetApplicationMainForm(&form);
    return mode->second(form, args[2]);
}
