// zumo_uishots: pictures of the main window at work, for scripts/screenshots. It runs the window
// as the program does (installed mode, the settings the script prepared), drives it like a user
// and saves the screen area of the window once it has settled.
//
//     zumo_uishots browse OUT.png     signed in with the kept token, the demo pictures shown
//     zumo_uishots signin OUT.png     signed out, the sign-in dialog over the window
#include "common/widgets/DialogHelpers.h"
#include "ui/ExplorerForm.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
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
    if (args.size() != 3 || (args[1] != u"browse" && args[1] != u"signin")) {
        std::fprintf(stderr, "usage: zumo_uishots browse|signin OUT.png\n");
        return 2;
    }
    // Installed mode: the settings file in the user's config folder.
    TExplorerForm form(QApplication::applicationDirPath() + QStringLiteral("/zumoviewer"), {});
    SetApplicationMainForm(&form);
    return args[1] == u"browse" ? Browse(form, args[2]) : Signin(form, args[2]);
}
