// Server-side copies and moves against the local service: the calls, monitoring, moving inside a
// service and across services, cancels, monitoring that breaks off, and following a copy again.
#include "TransferSupport.h"
#include "client/ZumoJsonTree.h"
#include "transfer/ZumoTransferContinue.h"

namespace zumotest {
namespace {

// Each test gets a signed-in client, fresh " from" and " to" folders on the main disk and a
// 100000-byte patterned file in the source folder; the checks below compare against
// Pattern(100000, 6), so the size and seed must stay in step with them.
class ServerTransfer : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        fs = Client();
        from = RemoteFolder(*fs, " from");
        to = RemoteFolder(*fs, " to");
        ASSERT_TRUE(from && to);
        file = PutFile(*fs, *from, "item.bin", Pattern(100000, 6));
        ASSERT_TRUE(file);
    }
    // Starts a transfer of ASource into ADest (a move when AMove is set) and blocks until the
    // worker's thread has finished. Only the final state is returned, because the worker is
    // destroyed on return.
    TZumoStreamState Run(const TZumoItem& ASource, const TZumoItem& ADest, bool AMove) {
        auto worker = Transfer(fs.get(), &ASource, &ADest, AMove, true);
        EXPECT_TRUE(WaitEnded(*worker));
        return worker->State();
    }
    // A service other than the main disk on the same device, used as a target for transfers across
    // services.
    std::unique_ptr<TZumoItem> UsbBackup() { return Find(*fs, {"Home Dock", "USB Backup"}); }
    std::unique_ptr<TZumoFileSystem4> fs;
    std::unique_ptr<TZumoItem> from, to, file;
};

TEST_F(ServerTransfer, MoveInsideAServiceIsOneMoveCall) {
    // Call counts are taken first so that only the calls made by this transfer are compared;
    // mid(moves) keeps just the log lines added since.
    const int moves = ApiCalls("moveFile");
    const int copies = ApiCalls("copyFile");
    EXPECT_EQ(Run(*file, *to, true), ptDone);
    const QStringList lines = ApiCallLines("moveFile").mid(moves);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("parentid=" + to->ItemId + "&filename=item.bin"));
    EXPECT_EQ(ApiCalls("copyFile"), copies);
    EXPECT_TRUE(ChildNames(*fs, *from).isEmpty());
    EXPECT_EQ(ChildNames(*fs, *to), QStringList{"item.bin"});
    // The moved source's folder listing is refreshed in the cache.
    EXPECT_TRUE(waitFor([&] {
        QString text;
        TDateTime time = 0;
        return fs->ReadCache(from.get(), text, time, 0, false) && !text.contains("item.bin");
    }));
}

// After a copy finishes the progress id is cleared and the continue flag is off; at least one
// transferProgress poll shows that the copy was followed.
TEST_F(ServerTransfer, CopyIsFollowedUntilDone) {
    auto worker = Transfer(fs.get(), file.get(), to.get(), false, true);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(worker->TotalSize(), 100000);
    EXPECT_EQ(worker->DoneSize(), 100000);
    EXPECT_EQ(worker->SessionCount(), 0);
    EXPECT_TRUE(worker->TransferProgressId().isEmpty());
    EXPECT_FALSE(worker->TransferContinueProgress());
    EXPECT_EQ(ChildNames(*fs, *from), QStringList{"item.bin"});
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *to, "item.bin")), Pattern(100000, 6));
    EXPECT_GE(ApiCalls("transferProgress"), 1);
}

TEST_F(ServerTransfer, MoveAcrossServicesCopiesThenDeletesTheSource) {
    auto usb = UsbBackup();
    ASSERT_TRUE(usb);
    auto target = RemoteFolder(*fs, " usb", usb.get());
    ASSERT_TRUE(target);
    const int moves = ApiCalls("moveFile");
    const int copies = ApiCalls("copyFile");
    // Across services no moveFile is sent: a single copyFile names the destination service and
    // folder, and the source is then removed.
    EXPECT_EQ(Run(*file, *target, true), ptDone);
    EXPECT_EQ(ApiCalls("moveFile"), moves);
    const QStringList lines = ApiCallLines("copyFile").mid(copies);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines[0].contains("dstserviceid=" + usb->ServiceId + "&dstfileid=" + target->ItemId));
    EXPECT_TRUE(ChildNames(*fs, *from).isEmpty());
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *target, "item.bin")), Pattern(100000, 6));
}

// A move whose source cannot be deleted after the copy did not move: an error, with both copies
// left for the user.
TEST_F(ServerTransfer, MoveWhoseSourceStaysIsAnError) {
    auto usb = UsbBackup();
    ASSERT_TRUE(usb);
    auto target = RemoteFolder(*fs, " usb", usb.get());
    ASSERT_TRUE(target);
    // Only removeFile answers 500, so the copy succeeds but the source cannot be deleted.
    ASSERT_TRUE(Server().setFaults({.status = 500, .statusMethod = "removeFile"}));
    EXPECT_EQ(Run(*file, *target, true), ptError);
    ASSERT_TRUE(Server().clearFaults());
    EXPECT_EQ(ChildNames(*fs, *from), QStringList{"item.bin"});
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *target, "item.bin")), Pattern(100000, 6));
}

TEST_F(ServerTransfer, CopyIntoAServiceTopLevel) {
    auto usb = UsbBackup();
    const int copies = ApiCalls("copyFile");
    EXPECT_EQ(Run(*file, *usb, false), ptDone);
    const QStringList lines = ApiCallLines("copyFile").mid(copies);
    ASSERT_EQ(lines.size(), 1);
    // The service's top level is addressed as folder id 0; the copy lands outside any per-test
    // folder, so it is deleted at the end.
    EXPECT_TRUE(lines[0].contains("dstfileid=0"));
    auto copy = Child(*fs, *usb, "item.bin");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(fs->Delete(copy.get(), false));
}

TEST_F(ServerTransfer, CopyIntoItsOwnFolderSendsNothing) {
    const int copies = ApiCalls("copyFile");
    const int moves = ApiCalls("moveFile");
    // Copy and move into the file's own folder both end as ptError before any copyFile or moveFile
    // request is sent.
    EXPECT_EQ(Run(*file, *from, false), ptError);
    EXPECT_EQ(Run(*file, *from, true), ptError);
    EXPECT_EQ(ApiCalls("copyFile"), copies);
    EXPECT_EQ(ApiCalls("moveFile"), moves);
}

// SetUp starts a throttled copy and waits until the service has returned a progress id and some
// bytes are reported, so each test begins with the copy in flight. id keeps the progress id for
// checks made after the worker may have cleared it.
class SlowCopy : public ServerTransfer {
protected:
    void SetUp() override {
        ServerTransfer::SetUp();
        Server().setFaults({.copyRate = 20000}); // 100000 bytes take 5 seconds
        worker = Transfer(fs.get(), file.get(), to.get(), false, true);
        ASSERT_TRUE(waitFor(
            [&] { return !worker->TransferProgressId().isEmpty() && worker->DoneSize() > 0; }));
        EXPECT_EQ(worker->State(), ptWork);
        EXPECT_EQ(worker->SessionCount(), 1);
        EXPECT_EQ(worker->TotalSize(), 100000);
        id = worker->TransferProgressId();
    }
    void TearDown() override {
        // Destroys the worker while the throttling is still in place, then restores normal service
        // behaviour for the next test.
        worker.reset();
        Server().clearFaults();
        ServerTransfer::TearDown();
    }
    std::unique_ptr<TZumoUpDownThread> worker;
    QString id;
};

TEST_F(SlowCopy, CancelStopsTheCopyOnTheService) {
    const int cancels = ApiCalls("cancelOperation");
    worker->Cancel();
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptCancel);
    const QStringList lines = ApiCallLines("cancelOperation").mid(cancels);
    ASSERT_EQ(lines.size(), 1);
    // The cancel request carries the same progress id as both opid and progressid.
    EXPECT_TRUE(lines[0].contains("opid=" + id + "&progressid=" + id));
}

TEST_F(SlowCopy, BrokenMonitoringIsNoMonitor) {
    // Every request now answers 500 while the copy stays throttled; the worker stops monitoring
    // with ptTransferCheckError and drops its progress id.
    Server().setFaults({.status = 500, .statusEvery = 1, .copyRate = 20000});
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptTransferCheckError);
    EXPECT_TRUE(worker->TransferProgressId().isEmpty());
}

TEST_F(SlowCopy, EndingAtExitLeavesTheCopyToBeFollowedAgain) {
    // At exit the progress id is recorded, then monitoring ends without cancelling the copy.
    const QString continueFile = TransferContinueFileName(*fs);
    // Writes the continue entry from the worker's source, destination, progress id and move flag,
    // in the form that ReadTransferContinueFile reads back.
    ASSERT_TRUE(WriteTransferContinueEntry(continueFile, 0, *worker->TransferSourceItem(),
                                           *worker->TransferDestItem(),
                                           worker->TransferProgressId(), worker->TransferMove()));
    const int cancels = ApiCalls("cancelOperation");
    // Ends monitoring without sending cancelOperation, so the copy carries on at the service.
    worker->EndMonitoring();
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(ApiCalls("cancelOperation"), cancels);

    // The next run follows it from the file, without a new copy.
    const auto entries = ReadTransferContinueFile(continueFile);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(DeleteTransferContinueFile(*fs));
    const int copies = ApiCalls("copyFile");
    Server().setFaults({.copyRate = 0});
    // Passing the recorded progress id makes the worker follow the existing copy, so
    // TransferContinueProgress is set and no new copyFile is sent.
    auto again = Transfer(fs.get(), &entries[0].SrcItem, &entries[0].DestItem, entries[0].Move,
                          true, entries[0].ProgressId);
    EXPECT_TRUE(again->TransferContinueProgress());
    ASSERT_TRUE(WaitEnded(*again));
    EXPECT_EQ(again->State(), ptDone);
    EXPECT_EQ(ApiCalls("copyFile"), copies);
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *to, "item.bin")), Pattern(100000, 6));
}

TEST_F(ServerTransfer, FollowedMoveAcrossServicesDeletesItsSource) {
    auto usb = UsbBackup();
    auto target = RemoteFolder(*fs, " usb", usb.get());
    // A copy started by an earlier run (here: by hand) and followed as a move.
    TStringListDef params;
    int status = 0;
    // The copy is started by a raw copyFile request outside the worker, standing in for an earlier
    // run; its JSON answer holds the progress id.
    const QByteArray answer =
        Server().get(QString("/svc/api/copyFile?valtoken=%1&deviceid=%2&serviceid=%3&fileid=%4"
                             "&dstdeviceid=%5&dstserviceid=%6&dstfileid=%7")
                         .arg(fs->Valtoken(), file->DeviceId, file->ServiceId, file->ItemId,
                              usb->DeviceId, usb->ServiceId, target->ItemId),
                     &status);
    ASSERT_EQ(status, 200);
    // A missing progressid gives the empty default, which the next assertion catches.
    const QString id = TZumoJsonTree(answer).Value("progressid", "");
    ASSERT_FALSE(id.isEmpty());
    // Followed as a move, the worker deletes the source once the copy it did not start is done.
    auto worker = Transfer(fs.get(), file.get(), target.get(), true, true, id);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_TRUE(ChildNames(*fs, *from).isEmpty());
    EXPECT_EQ(ChildNames(*fs, *target), QStringList{"item.bin"});
}

} // namespace
} // namespace zumotest
