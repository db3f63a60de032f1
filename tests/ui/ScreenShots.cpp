// zumo_uishots: pictures of the main window at work, for scripts/screenshots. It runs the window
// as the program does (installed mode, the settings the script prepared), drives it like a user
// and saves the screen area of the window once it has settled.
//
//     zumo_uishots browse OUT.png     signed in with the kept token, the demo pictures shown
//     zumo_uishots signin OUT.png     signed out, the sign-in dialog over the window
//     zumo_uishots streams OUT.png    downloads in the stream list: done, failed, running with
//                                     their rate and time left, waiting (the service limits each
//                                     connection)
#include "common/widgets/DialogHelpers.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/StreamListModel.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>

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
    auto* model = qobject_cast<QStandardItemModel*>(tree->model());
    QStandardItem* node = model->item(0);
    for (const QString& text : APath) {
        QStandardItem* next = nullptr;
        for (int row = 0; node && row < node->rowCount() && !next; ++row) {
            if (node->child(row)->text() == text)
                next = node->child(row);
        }
        node = next;
    }
    return node;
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

int Browse(TExplorerForm& AForm, const QString& AOut) {
    AForm.show();
    AForm.findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
    if (!AForm.ZumoFileSystem()->Enabled() || !Idle(AForm) ||
        !Open(AForm, {QStringLiteral("Home Dock"), QStringLiteral("Main Disk"),
                      QStringLiteral("Pictures")})) {
        std::fprintf(stderr, "zumo_uishots: could not open the demo pictures\n");
        return 1;
    }
    auto* list = AForm.findChild<QTreeView*>(QStringLiteral("FileListView"));
    const QAbstractItemModel* rows = list->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->index(row, 0).data().toString() == QLatin1String("Sunset.jpg")) {
            list->setFocus();
            list->selectionModel()->setCurrentIndex(rows->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
        }
    }
    return SaveWindow(AForm, AOut) ? 0 : 1;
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
    AForm.show();
    AForm.findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
    const QStringList disk{QStringLiteral("Home Dock"), QStringLiteral("Main Disk")};
    if (!AForm.ZumoFileSystem()->Enabled() || !Idle(AForm) || !Open(AForm, disk)) {
        std::fprintf(stderr, "zumo_uishots: could not open the demo disk\n");
        return 1;
    }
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
    return SaveWindow(AForm, AOut) ? 0 : 1;
}

int Signin(TExplorerForm& AForm, const QString& AOut) {
    AForm.show();
    Settle(500);
    int result = 1;
    // The dialog is modal: it is shot from inside its own event loop, then cancelled.
    QTimer::singleShot(0, &AForm, [&] {
        if (!WaitFor([] { return QApplication::activeModalWidget() != nullptr; }))
            return;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("LabeledEdit_Password")))
            password->setText(QStringLiteral("zumo-demo"));
        result = SaveWindow(AForm, AOut) ? 0 : 1;
        dialog->reject();
    });
    AForm.findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the program does on a bare X server: the freedesktop default theme for the pictures.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3 ||
        (args[1] != u"browse" && args[1] != u"signin" && args[1] != u"streams")) {
        std::fprintf(stderr, "usage: zumo_uishots browse|signin|streams OUT.png\n");
        return 2;
    }
    // Installed mode: the settings file in the user's config folder.
    TExplorerForm form(QApplication::applicationDirPath() + QStringLiteral("/zumoviewer"), {});
    SetApplicationMainForm(&form);
    if (args[1] == u"streams")
        return Streams(form, args[2]);
    return args[1] == u"browse" ? Browse(form, args[2]) : Signin(form, args[2]);
}
