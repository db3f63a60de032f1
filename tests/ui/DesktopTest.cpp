// What the desktop does with the window's transfers, on a real X server with a session bus of
// its own: a file opened from the list reaches the program that the desktop's own settings
// (mimeapps.list, through xdg-open) register for its type; a double click on a row shows its file
// in the file manager over D-Bus, or opens its folder where no file manager answers.
#include "StreamTestSupport.h"

#include "ChildProcess.h"
#include "common/desktop/DesktopNotify.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <QUrl>

using namespace zumotest;

namespace {

// Stands in for the desktop's file manager on the session bus and records what it was asked to
// show.
class TFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList Shown;

public Q_SLOTS:
    void ShowItems(const QStringList& AUris, const QString& AStartupId) {
        Q_UNUSED(AStartupId);
        Shown << AUris;
    }
};

class DesktopTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
        // A program for plain text and folders that notes each path it is given.
        const QString script = Path(QStringLiteral("bin/record-open"));
        WriteTextFile(script, QStringLiteral("#!/bin/sh\nfor a; do printf '%s\\n' \"$a\" >> '%1'; "
                                             "done\n")
                                  .arg(OpenedLog())
                                  .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteTextFile(Path(QStringLiteral("data/applications/zumotest-record.desktop")),
                      QStringLiteral("[Desktop Entry]\nType=Application\nName=Record\nExec=%1 "
                                     "%f\nMimeType=text/plain;inode/directory;\n")
                          .arg(script)
                          .toUtf8());
        WriteTextFile(Path(QStringLiteral("config/mimeapps.list")),
                      "[Default Applications]\ntext/plain=zumotest-record.desktop\n"
                      "inode/directory=zumotest-record.desktop\n");
    }

    QString OpenedLog() const { return Path(QStringLiteral("opened.log")); }
    QStringList Opened() const {
        return QString::fromUtf8(ReadTextFile(OpenedLog())).split(u'\n', Qt::SkipEmptyParts);
    }
    static void DoubleClickRow(TExplorerForm& AForm, int ARow) {
        QTreeView* view = Streams(AForm);
        SelectRows(AForm, {ARow});
        const QPoint at = view->visualRect(Rows(AForm)->index(ARow, 0)).center();
        // A click, then the double click the window system makes of a second one.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, view->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &twice);
    }
};

// Enter on a file downloads it into the program's cache and hands that copy, read-only, to the
// program registered for its type.
TEST_F(DesktopTest, OpenedFileReachesTheProgramForItsType) {
    auto form = SignedInForm();
    const TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    ASSERT_EQ(readme.Count(), 1);
    List(*form)->setFocus();
    List(*form)->setCurrentIndex(RowIndex(*form, RowOf(*form, "Readme.txt")));
    QTest::keyClick(List(*form), Qt::Key_Return);

    ASSERT_TRUE(waitFor([&] { return !Opened().isEmpty(); }, std::chrono::seconds(30)));
    const QString opened = Opened().constFirst();
    EXPECT_TRUE(opened.startsWith(form->ZumoFileSystem()->ItemCacheDirectory(readme.Items(0))))
        << opened.toStdString();
    EXPECT_TRUE(opened.endsWith(QStringLiteral("/Readme.txt")));
    EXPECT_EQ(ReadTextFile(opened), ServiceBytes(*form, *readme.Items(0)));
    EXPECT_FALSE(QFileInfo(opened).permissions() & QFile::WriteOwner);

    // A double click on its row opens it once more.
    ASSERT_TRUE(WaitRowOver(*form, 0));
    DoubleClickRow(*form, 0);
    EXPECT_TRUE(waitFor([&] { return Opened().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(Opened().value(1), opened);
}

// A double click (or Enter) shows a downloaded or uploaded file selected in the file manager; with
// no file manager on the bus, or when the file is gone, its folder is opened.
TEST_F(DesktopTest, DoubleClickShowsTheRowsFileInTheFileManager) {
    auto form = SignedInForm(QStringLiteral("[ExtOptions]\nRemoveStreamList=0\n"));
    const TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    const QString dest = LocalFolder("shown");
    ASSERT_EQ(form->AddDownloadFiles(readme, dest, false, false), 1);
    ASSERT_TRUE(WaitRowOver(*form, 0));
    const QString file = dest + QStringLiteral("/Readme.txt");

    // The bus's own thread still reads a registered object while it takes the connection down,
    // after disconnectFromBus has returned: the stand-in stays for the rest of the process.
    static TFileManager* const standIn = new TFileManager;
    TFileManager& manager = *standIn;
    manager.Shown.clear();
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    const auto offTheBus = qScopeGuard([&] {
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    });
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    DoubleClickRow(*form, 0);
    ASSERT_TRUE(waitFor([&] { return !manager.Shown.isEmpty(); }));
    EXPECT_EQ(manager.Shown, QStringList({QUrl::fromLocalFile(file).toString()}));

    // An upload row shows its local file.
    const QString local = Path(QStringLiteral("local/up/sent.txt"));
    WriteTextFile(local, "sent");
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_EQ(form->AddUploadFiles(folder.get(), {local}), 1);
    ASSERT_TRUE(WaitRowOver(*form, 1));
    DoubleClickRow(*form, 1);
    ASSERT_TRUE(waitFor([&] { return manager.Shown.size() == 2; }));
    EXPECT_EQ(manager.Shown.value(1), QUrl::fromLocalFile(local).toString());
    // Enter on a row does what a double click does.
    SelectRows(*form, {0});
    Streams(*form)->setFocus();
    QTest::keyClick(Streams(*form), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return manager.Shown.size() == 3; }));
    EXPECT_EQ(manager.Shown.value(2), QUrl::fromLocalFile(file).toString());

    // No file manager answers: the folder opens.
    ASSERT_TRUE(bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
    DoubleClickRow(*form, 0);
    ASSERT_TRUE(waitFor([&] { return !Opened().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(Opened(), QStringList({dest}));
    // The file is gone: its folder opens.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(QFile::remove(file));
    DoubleClickRow(*form, 0);
    ASSERT_TRUE(waitFor([&] { return Opened().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(Opened().value(1), dest);
    EXPECT_EQ(manager.Shown.size(), 3);
}

// The Debug menu's folder commands open the program's folder, the settings' folder and the
// cache folder with the program the desktop has for folders.
TEST_F(DesktopTest, TheDebugFolderCommandsOpenTheirFolders) {
    auto form = SignedInForm();
    const QStringList expected{
        QFileInfo(InstalledExe()).absolutePath(),
        QFileInfo(InstalledIni()).absolutePath(),
        form->ZumoFileSystem()->CacheDirectory(),
    };
    int count = 0;
    for (const char* command : {"Act_ExecDirectory", "Act_ConfigDirectory", "Act_CacheDirectory"}) {
        SCOPED_TRACE(command);
        QAction* action = Child<QAction>(*form, command);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        ++count;
        ASSERT_TRUE(waitFor([&] { return Opened().size() == count; }, std::chrono::seconds(30)));
        EXPECT_EQ(Opened().value(count - 1), expected.value(count - 1));
    }
}

// A notification daemon (dunst) on the test's own session bus and X server, its notices read
// back with dunstctl.
class NoticeTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // dunstctl asks with dbus-send, and reads the history with busctl.
        for (const char* tool : {"dunst", "dunstctl", "dbus-send", "busctl"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
    }
    // Starts dunst, its notices kept until closed, and waits until it has the service's name.
    void StartDaemon() {
        const QString config = Path(QStringLiteral("dunstrc"));
        WriteTextFile(config, "[global]\nhistory_length = 50\n[urgency_low]\ntimeout = 0\n"
                              "[urgency_normal]\ntimeout = 0\n[urgency_critical]\ntimeout = 0\n");
        ASSERT_TRUE(daemon_.spawn(QStandardPaths::findExecutable(QStringLiteral("dunst")),
                                  {QStringLiteral("-conf"), config},
                                  {.outFile = Path(QStringLiteral("dunst.out")),
                                   .errFile = Path(QStringLiteral("dunst.err"))}));
        ASSERT_TRUE(waitFor([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.Notifications"));
        })) << ReadTextFile(Path(QStringLiteral("dunst.err"))).toStdString();
    }
    QByteArray Dunstctl(const QStringList& AArgs) {
        QByteArray output;
        EXPECT_EQ(
            RunTool(QStandardPaths::findExecutable(QStringLiteral("dunstctl")), AArgs, &output), 0)
            << AArgs.join(' ').toStdString();
        return output.trimmed();
    }
    // The notices in dunst's history (those closed): summary and body, newest first.
    QStringList History() {
        const QJsonArray all = QJsonDocument::fromJson(Dunstctl({QStringLiteral("history")}))
                                   .object()["data"]
                                   .toArray();
        QStringList notices;
        for (const QJsonValue& notice : all.at(0).toArray())
            notices << notice["summary"]["data"].toString() + u'|' +
                           notice["body"]["data"].toString();
        return notices;
    }
    // The notifier of the window (made with its first notice).
    static TDesktopNotifier* Notifier(TExplorerForm& AForm) {
        return AForm.findChild<TDesktopNotifier*>();
    }
    // A copy of the readme under another name whose file the service does not have: its
    // download fails (after its retries).
    static TZumoItemList Gone(const TZumoItemList& AReadme) {
        auto item = std::make_unique<TZumoItem>(*AReadme.Items(0));
        item->ItemId = QStringLiteral("999999999");
        item->ItemName = QStringLiteral("Gone.txt");
        TZumoItemList list;
        list.Add(std::move(item));
        return list;
    }
    // Adds a batch: a download of the readme into AFolder, with AFailing one that fails.
    static void Batch(TExplorerForm& AForm, const TZumoItemList& AReadme, const QString& AFolder,
                      bool AFailing = false) {
        ASSERT_EQ(AForm.AddDownloadFiles(AReadme, AFolder, false, false), 1);
        if (AFailing) {
            ASSERT_EQ(AForm.AddDownloadFiles(Gone(AReadme), AFolder, false, false), 1);
        }
    }
    ChildProcess daemon_;
};

// Without a notification service the batch's notice goes nowhere and nothing else changes. With
// one, a batch of transfers makes one notice, a later batch replaces it, and its actions bring
// the window back with the stream list or open the folder of the downloads.
TEST_F(NoticeTest, OneNoticePerBatchReplacedWithWorkingActions) {
    auto form = SignedInForm(QStringLiteral("[ExtOptions]\nRemoveStreamList=0\n"));
    const TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    ASSERT_EQ(readme.Count(), 1);
    form->hide(); // the user looks elsewhere

    QSignalSpy answered(Notifier(*form), &TDesktopNotifier::Answered);
    Batch(*form, readme, LocalFolder("none"));
    ASSERT_TRUE(waitFor([&] { return answered.size() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(Notifier(*form)->LastId(), 0u);
    EXPECT_FALSE(form->isVisible());

    StartDaemon();
    const QString first = LocalFolder("first");
    Batch(*form, readme, first);
    ASSERT_EQ(form->AddDownloadFiles(readme, LocalFolder("second"), false, false), 1);
    ASSERT_TRUE(waitFor([&] { return answered.size() == 2; }, std::chrono::seconds(60)));
    const uint id = Notifier(*form)->LastId();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Dunstctl({"count", "displayed"}), "1");

    // The second batch: one download fails.
    const QString third = LocalFolder("third");
    Batch(*form, readme, third, true);
    ASSERT_TRUE(waitFor([&] { return answered.size() == 3; }, std::chrono::seconds(90)));
    EXPECT_EQ(Notifier(*form)->LastId(), id);
    EXPECT_EQ(Dunstctl({"count", "displayed"}), "1");

    // "Open folder": the folder of the batch's download opens.
    QDBusMessage action = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    action << id + 1000 << QStringLiteral("open-folder"); // another program's notice
    ASSERT_TRUE(QDBusConnection::sessionBus().send(action));
    action.setArguments({id, QStringLiteral("open-folder")});
    ASSERT_TRUE(QDBusConnection::sessionBus().send(action));
    ASSERT_TRUE(waitFor([&] { return !Opened().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(Opened().join(' ').toStdString(), third.toStdString());
    // A click on the notice (its default action, through the daemon) shows the window and its
    // stream list.
    EXPECT_EQ(Dunstctl({"action", "0"}), "");
    ASSERT_TRUE(waitFor([&] { return form->isVisible(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(Streams(*form)->isVisible());

    // One notice in all, with the words of the last batch.
    Dunstctl({"close-all"});
    ASSERT_TRUE(waitFor([&] { return Dunstctl({"count", "history"}) == "1"; }));
    EXPECT_EQ(History().join('\n').toStdString(),
              "Transfers finished with errors|1 download done, 1 failed");
}

// "Errors only" lets a batch without a failure pass in silence; "Off" every batch.
TEST_F(NoticeTest, TheOptionChoosesWhichBatchesMakeANotice) {
    StartDaemon();
    auto form = SignedInForm(QStringLiteral("[ExtOptions]\nRemoveStreamList=0\nNotifications=1\n"));
    const TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    form->hide();
    QSignalSpy answered(Notifier(*form), &TDesktopNotifier::Answered);
    Batch(*form, readme, LocalFolder("quiet"));
    ASSERT_TRUE(WaitRowOver(*form, 0));
    ASSERT_EQ(form->AddDownloadFiles(Gone(readme), LocalFolder("failing"), false, false), 1);
    ASSERT_TRUE(waitFor([&] { return answered.size() == 1; }, std::chrono::seconds(90)));
    Dunstctl({"close-all"});
    ASSERT_TRUE(waitFor([&] { return Dunstctl({"count", "history"}) == "1"; }));
    EXPECT_EQ(History().join('\n').toStdString(),
              "Transfers finished with errors|0 downloads done, 1 failed");
}

} // namespace

#include "DesktopTest.moc"
