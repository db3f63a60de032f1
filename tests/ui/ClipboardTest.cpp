// Cut, copy and paste of the window on a real X server, against a real demo zumoserver: other
// programs (xclip, gio) read and open what the window puts on the clipboard, and the window pastes
// what they put there.
#include "ChildProcess.h"
#include "DesktopLaunch.h"
#include "ModalDriver.h"
#include "StreamTestSupport.h"
#include "common/ShellOps.h"
#include "common/desktop/DesktopClipboard.h"
#include "common/widgets/MsgDlgForm.h"
#include "common/widgets/SystemBeep.h"
#include "ui/AppNames.h"
#include "ui/ClipFiles.h"
#include "ui/FileListModel.h"
#include "ui/SingleInstance.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

using namespace zumotest;

namespace {

const QStringList kDocumentFiles{"Café déjà vu.txt", "It's a file with spaces.txt",
                                 "Notes; draft \"v2\".txt"};
const QString kKeepDoneRows = QStringLiteral("[ExtOptions]\nRemoveStreamList=0\n");

class ClipboardTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        SetSystemBeepHandler([this] { ++FBeeps; });
    }
    void TearDown() override {
        SetSystemBeepHandler({});
        StreamTest::TearDown();
    }

    // The built program, as the window's own executable: the launchers it writes start it.
    static QString ProgramPath() {
        return QFileInfo(binaryDir() + QStringLiteral("/app/zumoviewer")).canonicalFilePath();
    }
    // A shown window of the built program, signed in with a stored token.
    std::unique_ptr<TExplorerForm> ProgramForm() {
        WriteSettings(QStringLiteral("[Signin]\nType=2\nValtoken=%1\n").arg(DemoToken()) +
                      kKeepDoneRows);
        auto form = NewForm(ProgramPath(), {});
        ShowForm(*form);
        form->findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
        EXPECT_TRUE(waitFor([&] { return !form->CommandRunning(); }));
        EXPECT_TRUE(form->ZumoFileSystem()->Enabled());
        EXPECT_TRUE(WaitIdle(*form));
        return form;
    }

    // Selects the rows of these names with the focus in the list, as a user does before Ctrl+C,
    // and waits until the commands follow.
    static void ChooseRows(TExplorerForm& AForm, const QStringList& ANames) {
        List(AForm)->setFocus();
        SelectOnly(AForm, ANames);
        EXPECT_TRUE(waitFor([&] { return Child<QAction>(AForm, "Act_Copy")->isEnabled(); }));
    }
    static bool CutMark(TExplorerForm& AForm, const QString& AName) {
        return List(AForm)
            ->model()
            ->data(RowIndex(AForm, RowOf(AForm, AName)), TFileListModel::CutMarkRole)
            .toBool();
    }
    static QStringList CutRows(TExplorerForm& AForm) {
        QStringList names;
        for (const QString& name : RowNames(AForm))
            if (CutMark(AForm, name))
                names << name;
        return names;
    }
    static QStringList ClipboardFiles() {
        QStringList files;
        GetFilesFromClipbord(files);
        return files;
    }

    // Another program takes the clipboard with a file list of these paths and keeps it until the
    // returned process ends.
    std::unique_ptr<ChildProcess> OfferFiles(const QStringList& APaths) {
        QByteArray list;
        for (const QString& path : APaths)
            list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        const QString input = Path(QStringLiteral("offered-uri-list"));
        WriteTextFile(input, list);
        auto xclip = std::make_unique<ChildProcess>();
        EXPECT_TRUE(
            xclip->spawn(QStringLiteral("/usr/bin/xclip"),
                         {"-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i", input},
                         {.outFile = Path("xclip.log"), .errFile = Path("xclip.log")}));
        EXPECT_TRUE(waitFor([&] { return ClipboardFiles() == APaths; }));
        return xclip;
    }

    // Uploads local files of these names and contents into a remote folder and waits until they
    // are there.
    void UploadInto(TExplorerForm& AForm, const TZumoItem& AFolder,
                    const QList<QPair<QString, QByteArray>>& AFiles) {
        const QString local = LocalFolder(QStringLiteral("up-") + AFolder.ItemName);
        QStringList paths;
        for (const auto& [name, bytes] : AFiles) {
            paths << local + u'/' + name;
            WriteTextFile(paths.constLast(), bytes);
        }
        const int first = Rows(AForm)->Count();
        ASSERT_EQ(AForm.AddUploadFiles(&AFolder, paths), int(paths.size()));
        for (int row = first; row < Rows(AForm)->Count(); ++row) {
            ASSERT_TRUE(WaitRowOver(AForm, row));
            ASSERT_EQ(Rows(AForm)->Worker(row)->State(), ptDone);
        }
    }
    // A new remote folder on the other service of the demo dock.
    std::unique_ptr<TZumoItem> UsbFolder(TExplorerForm& AForm, const QString& AName) {
        const TZumoItemList usb = ItemsIn(AForm, {"Home Dock"}, {"USB Backup"});
        if (usb.empty())
            return nullptr;
        return AForm.ZumoFileSystem()->MakeDirectory(usb.Items(0), AName, Now(), true);
    }
    static QStringList NamesIn(const QString& AFolder) {
        return QDir(AFolder).entryList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    int FBeeps = 0;
};

// Copy of three rows puts one launcher on the clipboard, which another program reads; its list
// file holds the rows in order. A copy of the launcher opened somewhere else while the program
// runs brings the items into that folder, wherever the opener was started.
TEST_F(ClipboardTest, ACopiedLauncherOpenedElsewhereDownloadsTheItemsBesideIt) {
    // The running program is this window: it holds the guard of the built program and serves its
    // channel, so the launcher's second start hands its request over to it.
    const TMutexCheck guard(GuardNameOf(ProgramPath()));
    ASSERT_FALSE(guard.AlreadyExists());
    auto form = ProgramForm();
    const TZumoItemList items = ItemsIn(*form, kDocuments, kDocumentFiles);
    ASSERT_EQ(items.Count(), 3);
    ChooseRows(*form, kDocumentFiles);
    StatusRecorder status(*form);
    Trigger(*form, "Act_Copy");
    EXPECT_EQ(status.Texts().value(0), QStringLiteral("Copy to clipboard"));
    EXPECT_EQ(FBeeps, 0);

    QByteArray uris;
    ASSERT_EQ(RunTool(QStringLiteral("/usr/bin/xclip"),
                      {"-selection", "clipboard", "-o", "-t", "text/uri-list"}, &uris),
              0);
    const QStringList lines =
        QString::fromUtf8(uris).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << uris.toStdString();
    const QString link = QUrl(lines.constFirst()).toLocalFile();
    const QString lowest = RowNames(*form).value(RowOf(*form, kDocumentFiles.last()));
    EXPECT_EQ(QFileInfo(link).fileName(),
              lowest + QStringLiteral(" (+2) download from zumo.desktop"));
    EXPECT_TRUE(link.startsWith(form->ZumoFileSystem()->CacheDirectory() + u'/'));
    EXPECT_TRUE(QFileInfo(link).isExecutable());
    EXPECT_EQ(RunTool(QStringLiteral("/usr/bin/desktop-file-validate"), {link}), 0);

    // The list file: the three saved items in row order.
    const QString listFile = ListFileOfLink(link, form->ZumoFileSystem()->CacheDirectory());
    ASSERT_EQ(QFileInfo(listFile).fileName(), QStringLiteral("filecopy"));
    QStringList saved = QString::fromUtf8(ReadTextFile(listFile)).split(u'\n', Qt::SkipEmptyParts);
    QStringList expected;
    for (const QString& name : RowNames(*form))
        if (kDocumentFiles.contains(name))
            expected << ItemsIn(*form, kDocuments, {name}).Items(0)->DataToString();
    EXPECT_EQ(saved, expected);

    // Copies of the launcher in other folders. The desktop's file manager opens a launcher from
    // the file itself and so names its place: the items come there, whatever folder the program
    // is started in.
    const QString elsewhere = LocalFolder(QStringLiteral("elsewhere"));
    const auto downloadedInto = [&](const QString& AFolder) {
        return waitFor(
            [&] {
                for (const auto& item : items)
                    if (ReadTextFile(AFolder + u'/' + item->ItemName) != ServiceBytes(*form, *item))
                        return false;
                return true;
            },
            std::chrono::seconds(60));
    };
    const QString there = LocalFolder(QStringLiteral("there"));
    const QString placed = there + u'/' + QFileInfo(link).fileName();
    ASSERT_TRUE(QFile::copy(link, placed));
    {
        const QString before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(elsewhere));
        std::string error;
        EXPECT_TRUE(LaunchDesktopFile(placed.toStdString(), error)) << error;
        QDir::setCurrent(before);
    }
    EXPECT_TRUE(downloadedInto(there)) << NamesIn(there).join(u'|').toStdString();

    // `gio launch` builds the entry from the file's text and gives no place: opened in the folder
    // where it lies, it works from there.
    const QString here = LocalFolder(QStringLiteral("here"));
    const QString copied = here + u'/' + QFileInfo(link).fileName();
    ASSERT_TRUE(QFile::copy(link, copied));
    ASSERT_EQ(RunTool(QStringLiteral("/usr/bin/gio"), {"launch", copied}, nullptr, here), 0);
    EXPECT_TRUE(downloadedInto(here)) << NamesIn(here).join(u'|').toStdString();
    EXPECT_TRUE(NamesIn(elsewhere).isEmpty());

    // With the focus in the tree, Copy takes the folder shown.
    Tree(*form)->setFocus();
    ASSERT_TRUE(waitFor([&] { return Child<QAction>(*form, "Act_Copy")->isEnabled(); }));
    Trigger(*form, "Act_Copy");
    const QStringList folder = ClipboardFiles();
    ASSERT_EQ(folder.size(), 1);
    EXPECT_EQ(QFileInfo(folder.constFirst()).fileName(),
              QStringLiteral("Documents download from zumo.desktop"));
    TZumoItemList listed;
    ASSERT_TRUE(ReadListFile(
        ListFileOfLink(folder.constFirst(), form->ZumoFileSystem()->CacheDirectory()), listed));
    ASSERT_EQ(listed.Count(), 1);
    EXPECT_EQ(listed.Items(0)->ItemType, piDirectory);
}

// Files that another program put on the clipboard are uploaded into the current folder; so is a
// launcher that is not the program's own, or whose list file has gone.
TEST_F(ClipboardTest, PastedLocalFilesAreUploaded) {
    auto form = ProgramForm();
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(OpenNode(*form, kMainDisk + QStringList{folder->ItemName}));

    const QString local = LocalFolder(QStringLiteral("local"));
    WriteTextFile(local + QStringLiteral("/one.txt"), "one");
    WriteTextFile(local + QStringLiteral("/two words.txt"), "two");
    // A launcher of another program, and one of this program whose list file is gone.
    ASSERT_TRUE(CreateLinkFile(local + QStringLiteral("/other.desktop"),
                               QStringLiteral("/bin/true"), local + QStringLiteral("/filecopy")));
    const QString gone = form->ZumoFileSystem()->CacheDirectory() + QStringLiteral("/x.clip");
    ASSERT_TRUE(CreateLinkFile(local + QStringLiteral("/gone.desktop"), ProgramPath(),
                               gone + QStringLiteral("/filecopy")));

    const QStringList pastes[] = {
        {local + QStringLiteral("/one.txt"), local + QStringLiteral("/two words.txt")},
        {local + QStringLiteral("/other.desktop")},
        {local + QStringLiteral("/gone.desktop")},
    };
    QStringList names;
    for (const QStringList& paths : pastes) {
        SCOPED_TRACE(paths.join(u' ').toStdString());
        const auto offer = OfferFiles(paths);
        const int rows = Rows(*form)->Count();
        Trigger(*form, "Act_Paste");
        ASSERT_EQ(Rows(*form)->Count(), rows + paths.size());
        for (const QString& path : paths) {
            names << QFileInfo(path).fileName();
            ASSERT_TRUE(WaitRowOver(*form, rows + int(paths.indexOf(path))));
        }
        EXPECT_TRUE(waitFor([&] {
            for (const QString& name : names)
                if (RowOf(*form, name) < 0)
                    return false;
            return true;
        })) << RowNames(*form).join(u'|').toStdString();
    }
    const TZumoItemList uploaded = ItemsIn(*form, kMainDisk + QStringList{folder->ItemName},
                                           {"one.txt", "two words.txt", "gone.desktop"});
    ASSERT_EQ(uploaded.Count(), 3);
    EXPECT_EQ(ServiceBytes(*form, *uploaded.Items(0)), QByteArray("one"));
    EXPECT_EQ(ServiceBytes(*form, *uploaded.Items(1)), QByteArray("two"));
    EXPECT_EQ(ServiceBytes(*form, *uploaded.Items(2)),
              ReadTextFile(local + QStringLiteral("/gone.desktop")));
    EXPECT_EQ(FBeeps, 0);

    // A clipboard without files: a beep.
    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    ASSERT_TRUE(ClipboardFiles().isEmpty());
    Trigger(*form, "Act_Paste");
    EXPECT_EQ(FBeeps, 1);
}

// A cut pasted into a folder of the other service moves the items on the service; into the
// folder they came from it beeps and changes nothing; over a name the folder has it asks, with a
// choice for all, and No leaves that item alone.
TEST_F(ClipboardTest, PastingACutMovesTheItemsOnTheService) {
    auto form = ProgramForm();
    const std::unique_ptr<TZumoItem> source = RemoteFolder(*form, QStringLiteral("-from"));
    ASSERT_NE(source, nullptr);
    UploadInto(*form, *source, {{"a.txt", "first a"}, {"b.txt", "first b"}});
    const std::unique_ptr<TZumoItem> dest = UsbFolder(*form, QStringLiteral("PastingACut-to"));
    ASSERT_NE(dest, nullptr);
    UploadInto(*form, *dest, {{"a.txt", "other a"}});
    const QStringList from = kMainDisk + QStringList{source->ItemName};
    const QStringList to{"Home Dock", "USB Backup", dest->ItemName};

    ASSERT_TRUE(OpenNode(*form, from));
    ChooseRows(*form, {"a.txt", "b.txt"});
    Trigger(*form, "Act_Cut");
    EXPECT_EQ(CutRows(*form), QStringList({"a.txt", "b.txt"}));
    const QStringList clip = ClipboardFiles();
    ASSERT_EQ(clip.size(), 1);
    EXPECT_EQ(QFileInfo(clip.constFirst()).fileName(),
              QStringLiteral("b.txt (+1) download from zumo.desktop"));

    // Back into the same folder: a beep, no row.
    const int rows = Rows(*form)->Count();
    Trigger(*form, "Act_Paste");
    EXPECT_EQ(FBeeps, 1);
    EXPECT_EQ(Rows(*form)->Count(), rows);

    ASSERT_TRUE(OpenNode(*form, to));
    {
        ModalScript script({[](QWidget* ADialog) {
            auto* box = qobject_cast<TMsgDlgForm*>(ADialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->findChild<QLabel*>("Message")->text(),
                      QStringLiteral("Are you sure you want to overwrite the item?\n\"a.txt\""));
            EXPECT_NE(box->Button(mbAll), nullptr);
            EXPECT_NE(box->Button(mbYes), nullptr);
            box->Button(mbNo)->click();
        }});
        Trigger(*form, "Act_Paste");
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Unexpected(), 0);
    }
    ASSERT_EQ(Rows(*form)->Count(), rows + 1);
    EXPECT_EQ(Rows(*form)->Text(rows, TStreamListModel::colName), QStringLiteral("b.txt"));
    EXPECT_EQ(Rows(*form)->ImageIndex(rows), 7);
    EXPECT_TRUE(
        Rows(*form)->Text(rows, TStreamListModel::colDestination).endsWith(u'/' + dest->ItemName));
    ASSERT_TRUE(WaitRowOver(*form, rows));
    EXPECT_EQ(Rows(*form)->Worker(rows)->State(), ptDone);

    const TZumoItemList there = ItemsIn(*form, to, {"a.txt", "b.txt"});
    ASSERT_EQ(there.Count(), 2);
    EXPECT_EQ(ServiceBytes(*form, *there.Items(0)), QByteArray("other a"));
    EXPECT_EQ(ServiceBytes(*form, *there.Items(1)), QByteArray("first b"));
    ASSERT_TRUE(OpenNode(*form, from));
    EXPECT_EQ(RowNames(*form), QStringList({"a.txt"}));
}

// The rows of a cut stay dimmed after a reload and after leaving and re-opening their folder; a
// copy there clears them at once, and once the clipboard holds something else they do not come
// back.
TEST_F(ClipboardTest, CutMarksLastWhileTheClipboardHoldsTheCut) {
    auto form = ProgramForm();
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    UploadInto(*form, *folder, {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    const QStringList path = kMainDisk + QStringList{folder->ItemName};
    ASSERT_TRUE(OpenNode(*form, path));
    ChooseRows(*form, {"b.txt"});
    Trigger(*form, "Act_Cut");
    EXPECT_EQ(CutRows(*form), QStringList{"b.txt"});

    Trigger(*form, "Act_Reload");
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(waitFor([&] { return CutRows(*form) == QStringList{"b.txt"}; }));
    ASSERT_TRUE(OpenNode(*form, kMainDisk));
    EXPECT_TRUE(CutRows(*form).isEmpty());
    ASSERT_TRUE(OpenNode(*form, path));
    EXPECT_TRUE(waitFor([&] { return CutRows(*form) == QStringList{"b.txt"}; }));

    ChooseRows(*form, {"a.txt"});
    Trigger(*form, "Act_Copy");
    EXPECT_TRUE(CutRows(*form).isEmpty());

    // Cut again, then another program takes the clipboard.
    ChooseRows(*form, {"c.txt"});
    Trigger(*form, "Act_Cut");
    EXPECT_EQ(CutRows(*form), QStringList{"c.txt"});
    const auto other = OfferFiles({Path(QStringLiteral("anything"))});
    Trigger(*form, "Act_Reload");
    ASSERT_TRUE(WaitIdle(*form));
    // The marks are looked at again once the re-selection after the read has run.
    const auto* reselect = Child<QTimer>(*form, "FileSelectTimer");
    ASSERT_TRUE(waitFor([&] { return !reselect->isActive(); }));
    EXPECT_TRUE(CutRows(*form).isEmpty());
}

} // namespace
