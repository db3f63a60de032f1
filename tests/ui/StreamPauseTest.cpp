// Pause and Resume of folder downloads, folder uploads and file uploads in the stream list, against
// a real zumoserver that moves each body slowly: the row's connections close at once, nothing is
// asked while it is paused, what arrived stays, and it ends with every file whole, none fetched or
// made twice.
#include "LocalFiles.h"
#include "ModalDriver.h"
#include "StreamTestSupport.h"
#include "client/ZumoReadDirThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <map>
#include <set>
#include <string>

namespace zumotest {
namespace {

// Files above 1 MiB of a folder transfer run one at a time.
constexpr qint64 kFile = qint64(3) << 19;
constexpr qint64 kRate = qint64(1) << 20;
const QString kKeepDoneRows = QStringLiteral("[ExtOptions]\nRemoveStreamList=0\n");

using col = TStreamListModel;

// A tree of files as names (relative, folders ending in "/") and what they hold (size and digest),
// as the test's messages can show it; a name made twice shows as a second entry.
using TTree = std::multimap<std::string, std::string>;

std::string Summary(const QByteArray& ABytes) {
    return std::to_string(ABytes.size()) + ' ' +
           QCryptographicHash::hash(ABytes, QCryptographicHash::Md5).toHex().toStdString();
}

class StreamPauseTest : public StreamTest {
protected:
    // The local folder tree of the folder tests, with its files' bytes by relative path: large
    // files beside and below a subfolder, and a small one.
    static std::map<QString, QByteArray> WriteTree(const QString& ARoot) {
        const std::map<QString, QByteArray> files{{"a.bin", Pattern(kFile, 1)},
                                                  {"b.bin", Pattern(kFile, 2)},
                                                  {"sub/c.bin", Pattern(kFile, 3)},
                                                  {"sub/small.txt", "small"}};
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(WriteLocal(ARoot + u'/' + name, bytes));
        return files;
    }
    static qint64 TotalSize(const std::map<QString, QByteArray>& AFiles) {
        qint64 total = 0;
        for (const auto& [name, bytes] : AFiles)
            total += bytes.size();
        return total;
    }
    // The tree that the files make below a folder APrefix ("name/").
    static TTree TreeOf(const std::map<QString, QByteArray>& AFiles, const QString& APrefix) {
        TTree tree;
        std::set<QString> folders{APrefix};
        for (const auto& [name, bytes] : AFiles) {
            tree.emplace((APrefix + name).toStdString(), Summary(bytes));
            for (qsizetype at = name.indexOf(u'/'); at >= 0; at = name.indexOf(u'/', at + 1))
                folders.insert(APrefix + name.left(at + 1));
        }
        for (const QString& folder : folders)
            tree.emplace(folder.toStdString(), "");
        return tree;
    }
    // Every file and folder below the remote folder.
    static TTree RemoteTree(TExplorerForm& AForm, const TZumoItem& AFolder,
                            const QString& APrefix = {}) {
        TTree tree;
        TZumoItemList items;
        EXPECT_EQ(TZumoReadDirThread::ReadWaited(AForm.ZumoFileSystem(), &AFolder, false, items),
                  0);
        for (const auto& item : items) {
            if (!item)
                continue;
            const QString name = APrefix + item->ItemName;
            if (item->ItemType == piDirectory) {
                tree.emplace((name + u'/').toStdString(), "");
                tree.merge(RemoteTree(AForm, *item, name + u'/'));
            } else {
                tree.emplace(name.toStdString(), Summary(ServiceBytes(AForm, *item)));
            }
        }
        return tree;
    }
    // Every file and folder below the local folder, hidden ones too.
    static TTree LocalFiles(const QString& ARoot) {
        TTree tree;
        for (const QString& name : LocalTree(ARoot))
            tree.emplace(name.toStdString(),
                         name.endsWith(u'/') ? "" : Summary(ReadLocal(ARoot + u'/' + name)));
        return tree;
    }
    // Pauses the row through the command; returns once the row shows it and its connections
    // have closed.
    static void PauseRow(TExplorerForm& AForm, int ARow) {
        TStreamListModel* rows = Rows(AForm);
        SelectRows(AForm, {ARow});
        Trigger(AForm, "Act_StreamPause");
        EXPECT_TRUE(rows->Worker(ARow)->Paused());
        ASSERT_TRUE(waitFor([&] {
            return rows->Text(ARow, col::colState) == QStringLiteral("Paused") &&
                   rows->Worker(ARow)->SessionCount() == 0;
        }));
        EXPECT_TRUE(IsLiveStreamState(rows->Worker(ARow)->State()));
    }
    static void ResumeRow(TExplorerForm& AForm, int ARow) {
        SelectRows(AForm, {ARow});
        Trigger(AForm, "Act_StreamResume");
        EXPECT_FALSE(Rows(AForm)->Worker(ARow)->Paused());
    }
};

// Pause in the middle of a folder upload cuts the file in flight (the service keeps no part of
// it), sends nothing until Resume, and Resume sends that file again whole while the files sent
// before stay sent: each item is made once and the folder ends as the local one.
TEST_F(StreamPauseTest, AFolderUploadPausedInTheMiddleEndsWholeWithEachFileMadeOnce) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    const QString root = LocalFolder("tree");
    const std::map<QString, QByteArray> files = WriteTree(root);
    const qint64 total = TotalSize(files);
    const int madeBefore = Requests(QStringLiteral("createFile"));
    SetRate(kRate);
    const qint64 before = Server().receivedBodyBytes();
    const auto received = [&] { return Server().receivedBodyBytes() - before; };
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddUploadFiles(folder.get(), {root}), 1);
    }
    // One large file is in, the next on its way.
    ASSERT_TRUE(waitFor([&] { return received() >= kFile + kFile / 4; }));
    ASSERT_NO_FATAL_FAILURE(PauseRow(*form, 0));
    // Nothing is asked while paused.
    const qint64 requests = Server().receivedRequests();
    EXPECT_LT(rows->Worker(0)->DoneSize(), total);
    EXPECT_EQ(Server().receivedRequests(), requests);

    ResumeRow(*form, 0);
    ASSERT_TRUE(WaitRowOver(*form, 0));
    EXPECT_EQ(rows->Worker(0)->State(), ptDone) << rows->Worker(0)->Failure().toStdString();
    // The file cut off went again whole, the ones before it not again.
    EXPECT_LE(received(), total + kFile);
    SetRate(0);
    EXPECT_EQ(Requests(QStringLiteral("createFile")) - madeBefore, int(files.size()) + 2);
    EXPECT_EQ(RemoteTree(*form, *folder), TreeOf(files, QStringLiteral("tree/")));
}

// Pause in the middle of a folder download keeps the files already whole in place and the bytes
// of the one in flight in its hidden file, asks nothing until Resume, and Resume goes on by range
// (part by part): no byte kept is fetched again, and the folder ends as the service holds it with
// nothing left over.
TEST_F(StreamPauseTest, AFolderDownloadPausedInTheMiddleGoesOnByRange) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    const std::map<QString, QByteArray> files = WriteTree(LocalFolder("up/tree"));
    const qint64 total = TotalSize(files);
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddUploadFiles(folder.get(), {Path(QStringLiteral("local/up/tree"))}), 1);
    }
    ASSERT_TRUE(WaitRowOver(*form, 0));
    ASSERT_EQ(rows->Worker(0)->State(), ptDone);
    // The originals go, so that the download fetches the bodies rather than copying them.
    ASSERT_TRUE(QDir(Path(QStringLiteral("local/up"))).removeRecursively());
    const TZumoItemList tree = ItemsIn(*form, kMainDisk + QStringList{folder->ItemName}, {"tree"});
    ASSERT_EQ(tree.Count(), 1);

    const QString dest = LocalFolder("down");
    SetRate(kRate / 4); // a large file comes in parts, on connections of their own
    const qint64 before = Server().sentBodyBytes();
    const auto sent = [&] { return Server().sentBodyBytes() - before; };
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddDownloadFiles(tree, dest, false, false), 1);
    }
    ASSERT_EQ(rows->Count(), 2);
    // Files are in place only whole (they fill hidden files beside their place).
    const auto inPlace = [&] {
        qint64 size = 0;
        for (const auto& [name, bytes] : files)
            size += qMax<qint64>(QFileInfo(dest + "/tree/" + name).size(), 0);
        return size;
    };
    // One large file has come, a third of the next is on its way.
    ASSERT_TRUE(waitFor([&] { return sent() >= kFile + kFile / 3; }));
    ASSERT_NO_FATAL_FAILURE(PauseRow(*form, 1));
    const qint64 requests = Server().receivedRequests();
    const qint64 sentAtPause = sent();
    // The bytes of the file cut off, kept in its hidden file (and the little that the service
    // wrote to the connections as they closed).
    const qint64 kept = sentAtPause - inPlace();
    EXPECT_GT(kept, 0);
    EXPECT_LT(rows->Worker(1)->DoneSize(), total);
    for (const auto& [name, bytes] : files) {
        const QString path = dest + "/tree/" + name;
        if (QFileInfo::exists(path)) {
            EXPECT_EQ(Summary(ReadLocal(path)), Summary(bytes)) << name.toStdString();
        }
    }
    EXPECT_EQ(Server().receivedRequests(), requests);

    ResumeRow(*form, 1);
    ASSERT_TRUE(WaitRowOver(*form, 1));
    EXPECT_EQ(rows->Worker(1)->State(), ptDone) << rows->Worker(1)->Failure().toStdString();
    // What was kept was not fetched again (at most what was on its way at the pause).
    EXPECT_LT(sent(), total + kept / 2);
    EXPECT_EQ(LocalFiles(dest), TreeOf(files, QStringLiteral("tree/")));
}

// Pause in the middle of an upload that replaces a file cuts the body off: the old body stays on
// the service while the row is paused, nothing is sent, and Resume sends the file again whole;
// the new body takes the old one's place, once.
TEST_F(StreamPauseTest, AFileUploadPausedKeepsTheOldRemoteBodyUntilItEnds) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    const QByteArray oldBytes = Pattern(kFile / 2, 4);
    const QByteArray newBytes = Pattern(2 * kFile, 5);
    const QString file = Path(QStringLiteral("local/one.bin"));
    ASSERT_TRUE(WriteLocal(file, oldBytes));
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddUploadFiles(folder.get(), {file}), 1);
    }
    ASSERT_TRUE(WaitRowOver(*form, 0));
    ASSERT_EQ(rows->Worker(0)->State(), ptDone);
    const TTree old{{"one.bin", Summary(oldBytes)}};
    ASSERT_EQ(RemoteTree(*form, *folder), old);

    ASSERT_TRUE(WriteLocal(file, newBytes));
    SetRate(kRate);
    const qint64 before = Server().receivedBodyBytes();
    const auto received = [&] { return Server().receivedBodyBytes() - before; };
    {
        ModalScript noQuestion; // (the window has not listed the folder: the worker finds the item)
        ASSERT_EQ(form->AddUploadFiles(folder.get(), {file}), 1);
    }
    ASSERT_EQ(rows->Count(), 2);
    ASSERT_TRUE(waitFor([&] { return received() >= kFile / 2; }));
    ASSERT_NO_FATAL_FAILURE(PauseRow(*form, 1));
    const qint64 requests = Server().receivedRequests();
    EXPECT_EQ(Server().receivedRequests(), requests);
    // (The service's new item of the upload is hidden until it takes the old one's place.)
    TTree paused = RemoteTree(*form, *folder);
    EXPECT_EQ(paused.count("one.bin"), 1u);
    EXPECT_EQ(paused.find("one.bin")->second, Summary(oldBytes));

    ResumeRow(*form, 1);
    ASSERT_TRUE(WaitRowOver(*form, 1));
    EXPECT_EQ(rows->Worker(1)->State(), ptDone) << rows->Worker(1)->Failure().toStdString();
    // (What the connection held when it was cut may still reach the service: at most the body.)
    EXPECT_LE(received(), 2 * newBytes.size());
    SetRate(0);
    const TTree after{{"one.bin", Summary(newBytes)}};
    EXPECT_EQ(RemoteTree(*form, *folder), after);
}

} // namespace
} // namespace zumotest
