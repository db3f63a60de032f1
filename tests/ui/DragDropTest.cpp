// Dragging rows out of the file list and dropping local files onto the window, on a real X
// server: the pointer and the keys come from xdotool, so the window sees what a user's hand makes,
// and the drags run the platform's own drag-and-drop loop.
#include "ChildProcess.h"
#include "StreamTestSupport.h"
#include "common/desktop/DesktopClipboard.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <functional>

using namespace zumotest;

namespace {

// Counts the events of some types that reach an object.
class EventCounter : public QObject {
public:
    EventCounter(QObject* AWatched, QList<QEvent::Type> ATypes) : FTypes(std::move(ATypes)) {
        AWatched->installEventFilter(this);
    }
    int Count(QEvent::Type AType) const { return FCounts.value(AType); }
    QPoint LastMove() const { return FLastMove; }

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (FTypes.contains(AEvent->type()))
            ++FCounts[AEvent->type()];
        if (AEvent->type() == QEvent::MouseMove)
            FLastMove = static_cast<QMouseEvent*>(AEvent)->globalPosition().toPoint();
        return false;
    }

private:
    QList<QEvent::Type> FTypes;
    QHash<int, int> FCounts;
    QPoint FLastMove;
};

// A window of another program that drags local files when the pointer moves with the button
// down, offering to copy or move them.
class DragSource : public QWidget {
public:
    explicit DragSource(QStringList AFiles) : FFiles(std::move(AFiles)) {
        setWindowTitle(QStringLiteral("drag source"));
        resize(120, 80);
    }
    bool Dragging() const { return FDragging; }
    bool Pressed() const { return FPressed; }
    // What the last drag ended in; -1 while none ended.
    int Result() const { return FResult; }

protected:
    void mousePressEvent(QMouseEvent*) override { FPressed = true; }
    void mouseMoveEvent(QMouseEvent* AEvent) override {
        if (!(AEvent->buttons() & Qt::LeftButton) || FDragging)
            return;
        FDragging = true;
        auto* drag = new QDrag(this);
        drag->setMimeData(FileListMimeData(FFiles));
        FResult = drag->exec(Qt::CopyAction | Qt::MoveAction);
        FDragging = false;
    }

private:
    QStringList FFiles;
    bool FPressed = false;
    bool FDragging = false;
    int FResult = -1;
};

class DragDropTest : public StreamTest {
protected:
    // Sends the pointer and key actions of xdotool (one command line) and waits until it has.
    // Safe inside a drag's own loop: nothing here blocks the X events the drag waits for.
    void Xdo(const QStringList& AArguments) {
        ChildProcess xdotool;
        ASSERT_TRUE(xdotool.spawn(QStringLiteral("/usr/bin/xdotool"), AArguments, {}));
        ASSERT_TRUE(waitFor([&] { return !xdotool.isRunning(); }));
        ASSERT_EQ(xdotool.waitExit(1000), 0) << AArguments.join(u' ').toStdString();
    }
    static QStringList Xy(const QPoint& AAt) {
        return {QString::number(AAt.x()), QString::number(AAt.y())};
    }
    // The screen position of a row's name.
    static QPoint RowAt(TExplorerForm& AForm, const QString& AName) {
        QTreeView* list = List(AForm);
        const QRect rect = list->visualRect(RowIndex(AForm, RowOf(AForm, AName)));
        return list->viewport()->mapToGlobal(rect.center());
    }
    static QStringList ClipFolders(TExplorerForm& AForm) {
        return QDir(AForm.ZumoFileSystem()->CacheDirectory())
            .entryList({QStringLiteral("*.clip")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static int SelectedCount(TExplorerForm& AForm) {
        return int(List(AForm)->selectionModel()->selectedRows().size());
    }

    // Runs AStep every few milliseconds while this thread is anywhere in the event loop (a drag
    // runs its own), until it returns true.
    static void Repeat(QObject* AOwner, std::function<bool()> AStep) {
        auto* timer = new QTimer(AOwner);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, AStep] {
            timer->stop();
            if (AStep())
                timer->deleteLater();
            else
                timer->start(20);
        });
        timer->start(20);
    }
};

// A press on a selected row and a move of 3 pixels is no drag and keeps the selection; 5 pixels
// start one with a launcher of the rows in a new clip folder, and Escape ends it and takes the
// folder away again.
TEST_F(DragDropTest, RowsAreDraggedAfterFivePixelsAndEscapeTakesTheClipFolderAway) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, kDocuments));
    const QStringList names{"Café déjà vu.txt", "It's a file with spaces.txt"};
    List(*form)->setFocus();
    SelectOnly(*form, names);
    const QPoint at = RowAt(*form, names.first());
    EventCounter seen(List(*form)->viewport(),
                      {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease});

    Xdo(QStringList{"mousemove"} + Xy(at) + QStringList{"mousedown", "1", "mousemove"} +
        Xy(at + QPoint(3, 0)) + QStringList{"mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return seen.Count(QEvent::MouseButtonRelease) == 1; }));
    EXPECT_EQ(seen.LastMove(), at + QPoint(3, 0));
    EXPECT_TRUE(ClipFolders(*form).isEmpty());
    // The release on a row of several selected ones selects that row alone, as in any list.
    EXPECT_EQ(SelectedCount(*form), 1);

    SelectOnly(*form, names);
    // From the other row: a second press on the same spot so soon would be a double click.
    const QPoint second = RowAt(*form, names.last());
    bool sawDrag = false;
    // Inside the drag's loop: once its clip folder is there, the user presses Escape.
    Repeat(form.get(), [&] {
        if (ClipFolders(*form).isEmpty())
            return false;
        sawDrag =
            QDir(form->ZumoFileSystem()->CacheDirectory() + u'/' + ClipFolders(*form).constFirst())
                .exists(QStringLiteral("It's a file with spaces.txt (+1) download from "
                                       "zumo.desktop"));
        Xdo({"key", "Escape"});
        return true;
    });
    Xdo(QStringList{"mousemove"} + Xy(second) + QStringList{"mousedown", "1", "mousemove"} +
        Xy(second + QPoint(0, 5)));
    ASSERT_TRUE(waitFor([&] { return sawDrag && ClipFolders(*form).isEmpty(); }));
    Xdo({"mouseup", "1"});
    // The drag took the whole selection, which it left as it was.
    EXPECT_EQ(SelectedCount(*form), 2);
}

// Local files dragged from another window onto the window are uploaded into the current folder,
// but not while a folder is being read: then the window takes no drop at all.
TEST_F(DragDropTest, DroppedFilesAreUploadedOnlyIntoACompleteFolder) {
    auto form = SignedInForm();
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    const QStringList path = kMainDisk + QStringList{folder->ItemName};
    ASSERT_TRUE(OpenNode(*form, path));
    const QString local = LocalFolder(QStringLiteral("drop"));
    const QStringList files{local + QStringLiteral("/first.txt"),
                            local + QStringLiteral("/second.txt")};
    WriteTextFile(files[0], "first");
    WriteTextFile(files[1], "second");

    DragSource source(files);
    source.move(form->geometry().right() + 20, form->geometry().top());
    source.show();
    ASSERT_TRUE(
        waitFor([&] { return source.windowHandle() && source.windowHandle()->isExposed(); }));
    EventCounter window(form->windowHandle(), {QEvent::DragMove, QEvent::Drop});
    const QPoint from = source.mapToGlobal(source.rect().center());
    const QPoint onto =
        List(*form)->viewport()->mapToGlobal(List(*form)->viewport()->rect().center());

    // Drags the files from the source onto the list and lets go once the window has seen the
    // pointer over it; waits until the drag has ended.
    const auto dragOnto = [&] {
        const int moves = window.Count(QEvent::DragMove);
        bool released = false;
        Repeat(form.get(), [&] {
            if (!source.Dragging())
                return false;
            if (window.Count(QEvent::DragMove) < moves + 2) {
                Xdo(QStringList{"mousemove"} +
                    Xy(onto + QPoint(window.Count(QEvent::DragMove) % 5, 0)));
                return false;
            }
            Xdo({"mouseup", "1"});
            released = true;
            return true;
        });
        const int before = source.Result();
        Xdo(QStringList{"mousemove"} + Xy(from) + QStringList{"mousedown", "1", "mousemove"} +
            Xy(from + QPoint(10, 0)));
        return waitFor([&] { return released && !source.Dragging() && source.Result() != before; },
                       std::chrono::seconds(30));
    };

    // While the folder is read again (the service holds its answer back), a drop is refused.
    ASSERT_TRUE(Server().setFaults({.stallMs = 15000}));
    Child<QAction>(*form, "Act_Reload")->trigger();
    ASSERT_FALSE(form->acceptDrops());
    ASSERT_TRUE(dragOnto());
    EXPECT_EQ(source.Result(), int(Qt::IgnoreAction));
    EXPECT_EQ(Rows(*form)->Count(), 0);
    ASSERT_TRUE(Server().setFaults({}));
    ASSERT_TRUE(waitFor([&] { return form->acceptDrops(); }, std::chrono::seconds(45)));

    // Now it is taken as a copy, and both files go up.
    ASSERT_TRUE(dragOnto());
    EXPECT_EQ(source.Result(), int(Qt::CopyAction));
    ASSERT_TRUE(waitFor([&] { return Rows(*form)->Count() == 2; }));
    ASSERT_TRUE(WaitRowOver(*form, 0));
    ASSERT_TRUE(WaitRowOver(*form, 1));
    const TZumoItemList uploaded = ItemsIn(*form, path, {"first.txt", "second.txt"});
    ASSERT_EQ(uploaded.Count(), 2);
    EXPECT_EQ(ServiceBytes(*form, *uploaded.Items(0)), QByteArray("first"));
    EXPECT_EQ(ServiceBytes(*form, *uploaded.Items(1)), QByteArray("second"));
}

// A service whose data holds a file named to climb out of any folder ("../../x", which the
// service itself would refuse to make): the launcher named after it stays inside its clip folder,
// and the end of a drag removes only that folder.
class HostileNameDragTest : public DragDropTest {
protected:
    static inline const QString kHostile = QStringLiteral("../../x");

    static void SetUpTestSuite() {
        data_ = new QTemporaryDir;
        server_ = new ZumoServerProcess({.demo = true, .dataDir = data_->path()});
        ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
        ASSERT_TRUE(
            server_->renameStoredItems(QStringLiteral("Notes; draft \"v2\".txt"), kHostile));
        ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
    }
    static void TearDownTestSuite() {
        UiServerTest::TearDownTestSuite();
        delete data_;
        data_ = nullptr;
    }
    // Every launcher of this program anywhere in the test's folders, by path.
    QStringList Launchers() const {
        QStringList found;
        QDirIterator it(Path(QString()), {QStringLiteral("*download from zumo.desktop")},
                        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    static inline QTemporaryDir* data_ = nullptr;
};

TEST_F(HostileNameDragTest, ALauncherOfAClimbingNameStaysInItsClipFolder) {
    // Its name starts with a dot: shown with the hidden items.
    auto form = SignedInForm(QStringLiteral("[Network]\nShowHidden=1\n"));
    ASSERT_TRUE(OpenNode(*form, kDocuments));
    ASSERT_GE(RowOf(*form, kHostile), 0);
    const QString cache = form->ZumoFileSystem()->CacheDirectory();
    const QString safeName = QStringLiteral("___.._x download from zumo.desktop");
    List(*form)->setFocus();
    SelectOnly(*form, {kHostile});

    // Copy: the launcher lies in the new clip folder, under a plain name.
    QAction* copy = form->findChild<QAction*>(QStringLiteral("Act_Copy"));
    ASSERT_TRUE(waitFor([&] { return copy->isEnabled(); }));
    copy->trigger();
    ASSERT_EQ(ClipFolders(*form).size(), 1);
    const QString clip = cache + u'/' + ClipFolders(*form).constFirst();
    EXPECT_EQ(Launchers(), QStringList{clip + u'/' + safeName});

    // A drag that ends without a drop removes its own clip folder and nothing else.
    const QPoint at = RowAt(*form, kHostile);
    QString dragged;
    Repeat(form.get(), [&] {
        const QStringList clips = ClipFolders(*form);
        if (clips.size() < 2)
            return false;
        for (const QString& launcher : Launchers())
            if (!launcher.startsWith(clip))
                dragged = launcher;
        Xdo({"key", "Escape"});
        return true;
    });
    Xdo(QStringList{"mousemove"} + Xy(at) + QStringList{"mousedown", "1", "mousemove"} +
        Xy(at + QPoint(0, 6)));
    ASSERT_TRUE(waitFor([&] { return !dragged.isEmpty() && ClipFolders(*form).size() == 1; }));
    Xdo({"mouseup", "1"});
    EXPECT_EQ(QFileInfo(dragged).fileName(), safeName);
    EXPECT_TRUE(QFileInfo(dragged).absolutePath().endsWith(QStringLiteral(".clip")));
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("home"))));
    EXPECT_EQ(Launchers(), QStringList{clip + u'/' + safeName});
}

} // namespace
