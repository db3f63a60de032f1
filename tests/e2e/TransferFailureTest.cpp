// Why a transfer failed, against the local service with its fault switches: the reason a failed
// worker keeps names the web call's answer, the broken connection, the local file with the
// system's words, or what the worker refused; a part's and a child's reason is their parent's.
#include "TransferSupport.h"

#include <QRegularExpression>
#include <functional>

namespace zumotest {
namespace {

class Failure_ : public TransferFolderTest {
protected:
    // "127.0.0.1:<port>" as the reasons name the service.
    static QString Place() { return Server().host(); }
    std::unique_ptr<TZumoItem> Readme() {
        return Find(*fs, {"Home Dock", "Main Disk", "Readme.txt"});
    }
    QString LocalFile(const QString& AName, const QByteArray& ABytes) {
        const QString path = local_.filePath(AName);
        return WriteLocal(path, ABytes) ? path : QString();
    }
};

// A broken connection may come with the system's words for it.
QString BrokeOff(const QString& APlace) {
    return QRegularExpression::escape(
               QStringLiteral("the connection to the service at %1 broke off").arg(APlace)) +
           QStringLiteral("( \\(.+\\))?");
}

TEST_F(Failure_, AFailedWorkerSaysWhy) {
    const QString fault503 =
        QRegularExpression::escape("the service answered HTTP 503: fault switch");
    struct Case {
        const char* what;
        ZumoServerProcess::Faults faults;
        // Makes the worker (not started); AExpected receives the pattern of its reason.
        std::function<std::unique_ptr<TZumoUpDownThread>(QString& AExpected)> make;
    } cases[] = {
        {"an upload whose file the service will not create",
         {.status = 503, .statusMethod = "createFile"},
         [&](QString& AExpected) {
             AExpected = fault503;
             return Upload(fs.get(), folder.get(), LocalFile("a.txt", "a"), false, false);
         }},
        {"an upload into a folder holding an item of its name that nobody agreed to replace",
         {},
         [&](QString& AExpected) {
             EXPECT_TRUE(PutFile(*fs, *folder, "b.txt", "remote"));
             AExpected =
                 QRegularExpression::escape("another item named b.txt is already in that folder");
             return Upload(fs.get(), folder.get(), LocalFile("b.txt", "b"), false, false,
                           QString());
         }},
        {"a download into a folder that cannot be written",
         {},
         [&](QString& AExpected) {
             const QString dest = LocalFile("plain", "a file, not a folder") + "/sub";
             AExpected = QRegularExpression::escape(
                 QStringLiteral("cannot create a file in %1: not a directory").arg(dest));
             return Download(fs.get(), Readme().get(), dest, false, false, false, false);
         }},
        {"a download whose every try is cut off",
         {.dropAfterBytes = 0},
         [&](QString& AExpected) {
             AExpected = BrokeOff(Place());
             return Download(fs.get(), Readme().get(), local_.path(), false, false, false, false);
         }},
        {"a split download whose parts are cut off (the part's reason)",
         {.dropAfterBytes = 1000},
         [&](QString& AExpected) {
             fs->SetDownloadRange({1024, 2, ""});
             AExpected = BrokeOff(Place());
             auto item = Find(*fs, {"Home Dock", "Main Disk", "Media", "Sample 2 MB.bin"});
             return Download(fs.get(), item.get(), local_.path(), false, false, false, false);
         }},
        {"a folder download whose folder cannot be listed",
         {.status = 503, .statusMethod = "listFiles"},
         [&](QString& AExpected) {
             AExpected = fault503;
             return Download(fs.get(), folder.get(), local_.path(), false, false, false, false);
         }},
        {"a folder upload whose file fails (the child's reason)",
         // The folder is made; the file in it is not.
         {.status = 503, .statusEvery = 2, .statusMethod = "createFile"},
         [&](QString& AExpected) {
             AExpected = fault503;
             return Upload(fs.get(), folder.get(), QFileInfo(LocalFile("tree/c.txt", "c")).path(),
                           false, false);
         }},
        {"a server-side copy the service will not start",
         {.status = 503, .statusMethod = "copyFile"},
         [&](QString& AExpected) {
             AExpected = fault503;
             return Transfer(fs.get(), Readme().get(), folder.get(), false, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString expected;
        std::unique_ptr<TZumoUpDownThread> worker = c.make(expected);
        ASSERT_TRUE(worker);
        ASSERT_TRUE(Server().setFaults(c.faults));
        worker->start();
        const bool ended = WaitEnded(*worker);
        ASSERT_TRUE(Server().clearFaults());
        ASSERT_TRUE(ended);
        EXPECT_EQ(worker->State(), ptError);
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected));
        EXPECT_TRUE(pattern.match(worker->Failure()).hasMatch())
            << worker->Failure().toStdString() << "\n  expected: " << expected.toStdString();
    }
}

// An item the service no longer has: its error answer is neither stored nor counted as bytes of
// the file.
TEST_F(Failure_, AnErrorAnswerIsNoPartOfTheFile) {
    std::unique_ptr<TZumoItem> gone = Readme();
    gone->ItemId = QStringLiteral("404404");
    auto worker = Download(fs.get(), gone.get(), local_.path(), false, false, false, false);
    worker->start();
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptError);
    EXPECT_EQ(worker->Failure().toStdString(), "the service answered HTTP 404: no such item");
    EXPECT_EQ(worker->DoneSize(), 0);
    EXPECT_FALSE(QFileInfo::exists(local_.filePath("Readme.txt")));
}

// Only a failure has a reason: a done and a cancelled worker have none.
TEST_F(Failure_, OnlyAFailureHasAReason) {
    auto done = Download(fs.get(), Readme().get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*done));
    EXPECT_EQ(done->State(), ptDone);
    EXPECT_EQ(done->Failure(), QString());
    auto cancelled = Download(fs.get(), Readme().get(), local_.path(), false, false, false, false);
    cancelled->Cancel();
    cancelled->start();
    ASSERT_TRUE(WaitEnded(*cancelled));
    EXPECT_EQ(cancelled->State(), ptCancel);
    EXPECT_EQ(cancelled->Failure(), QString());
}

} // namespace
} // namespace zumotest
