// Server-side copies: progress to done, cancel, across services, refused targets.
#include "ServerTestSupport.h"

#include "TestSupport.h"

namespace servertest {
namespace {

class CopyTest : public DemoServerTest {
protected:
    // Clears any copyRate a test set, so a slowed copier does not carry into later tests. TearDown
    // runs even after a failed assertion.
    void TearDown() override { ASSERT_TRUE(server().clearFaults()); }

    // Always copies within deviceId_. It returns the raw Reply so callers can check refusal
    // statuses.
    static Reply startCopy(const std::string& fileId, const std::string& dstServiceId,
                           const std::string& dstFolder) {
        return call("copyFile", "fileid=" + fileId + "&dstdeviceid=" + deviceId_ +
                                    "&dstserviceid=" + dstServiceId + "&dstfileid=" + dstFolder);
    }
    static Reply progress(const std::string& id) {
        return call("transferProgress", "progressid=" + formEscape(id));
    }
    // Polls like the client until the copy says done; false on a deadline or an error answer.
    static bool waitDone(const std::string& id, QJsonObject& last) {
        // waitFor also stops on a non-200 answer, for example a 409 after a cancel. The trailing
        // check turns that case into false, so true means only a real "done".
        return zumotest::waitFor([&] {
                   const Reply reply = progress(id);
                   last = reply.json();
                   return reply.status != 200 || last["done"].toInt() == 1;
               }) &&
               last["done"].toInt() == 1;
    }
};

TEST_F(CopyTest, CopyOfAFolderRunsToDone) {
    const std::string target = freshFolder("Copy target");
    const std::string documents = childId("0", "Documents");
    const Reply started = startCopy(documents, serviceId_, target);
    ASSERT_EQ(started.status, 200) << started.body;
    const std::string id = started.json()["progressid"].toString().toStdString();
    ASSERT_FALSE(id.empty());
    QJsonObject last;
    ASSERT_TRUE(waitDone(id, last));
    // Once done, copiedsize must equal totalsize.
    EXPECT_EQ(last["totalsize"].toInteger(), last["copiedsize"].toInteger());
    EXPECT_GT(last["totalsize"].toInteger(), 0);
    const std::string copy = childId(target, "Documents");
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(copy, documents);
    const auto original = call("listFiles", "parentid=" + documents).json()["files"].toArray();
    const auto copied = call("listFiles", "parentid=" + copy).json()["files"].toArray();
    EXPECT_EQ(copied.size(), original.size());
    // The non-ASCII name checks that the copy keeps names intact. Its body is compared byte for
    // byte with the source.
    const std::string name = "Café déjà vu.txt";
    EXPECT_EQ(httpGet(contentUrl(childId(copy, name))).body,
              httpGet(contentUrl(childId(documents, name))).body);
}

TEST_F(CopyTest, CopyAcrossServicesAndOntoAnExistingName) {
    const std::string media = childId("0", "Media");
    const std::string sample = childId(media, "Sample 2 MB.bin");
    // The second round copies onto the name left by the first, so only one entry with that name
    // may remain.
    for (int round = 0; round < 2; ++round) { // the second copy replaces the first
        const Reply started = startCopy(sample, otherServiceId_, "0");
        ASSERT_EQ(started.status, 200) << started.body;
        QJsonObject last;
        ASSERT_TRUE(waitDone(started.json()["progressid"].toString().toStdString(), last));
    }
    const auto top = callIn(otherServiceId_, "listFiles").json()["files"].toArray();
    int count = 0;
    std::string copyId;
    for (const auto& value : top)
        if (value.toObject()["filename"] == QLatin1String("Sample 2 MB.bin")) {
            ++count;
            copyId = value.toObject()["fileid"].toString().toStdString();
        }
    EXPECT_EQ(count, 1);
    const std::string url =
        base() + "/svc/files/" + token_ + "/" + deviceId_ + "/" + otherServiceId_ + "/" + copyId;
    EXPECT_EQ(httpGet(url).body, httpGet(contentUrl(sample)).body);
}

TEST_F(CopyTest, CancelStopsACopyAndLeavesNothing) {
    // The rate is low enough that the copy can be seen mid-way, with copiedsize above 0 while done
    // is still 0.
    ASSERT_TRUE(server().setFaults({.copyRate = 256 * 1024}));
    const std::string target = freshFolder("Cancel target");
    const std::string sample = childId(childId("0", "Media"), "Sample 8 MB.bin");
    const Reply started = startCopy(sample, serviceId_, target);
    ASSERT_EQ(started.status, 200);
    const std::string id = started.json()["progressid"].toString().toStdString();
    QJsonObject last;
    ASSERT_TRUE(zumotest::waitFor([&] {
        last = progress(id).json();
        return last["copiedsize"].toInteger() > 0;
    }));
    EXPECT_EQ(last["done"].toInt(), 0);
    // 8 << 20 is 8388608 bytes, the whole source size, known before the copy ends.
    EXPECT_EQ(last["totalsize"].toInteger(), 8 << 20);
    const Reply cancel = call("cancelOperation", "opid=" + id + "&progressid=" + id);
    ASSERT_EQ(cancel.status, 200);
    // cancelled = 1 shows the copy was still running when cancelled.
    EXPECT_EQ(cancel.json()["cancelled"].toInt(), 1) << progress(id).body;
    // After the cancel, progress answers 409. The empty target then shows that the partial copy
    // left nothing behind.
    EXPECT_TRUE(zumotest::waitFor([&] { return progress(id).status == 409; }));
    EXPECT_EQ(call("listFiles", "parentid=" + target).json()["totalcount"].toInt(), 0);
}

TEST_F(CopyTest, RefusesCopiesIntoThemselvesAndOntoTheirSource) {
    const std::string documents = childId("0", "Documents");
    const std::string projects = childId(documents, "Projects");
    // Copying into its own subfolder gives 400. Copying onto the root where it already lives gives
    // 409, and a file as the target gives 400. Copying to emptyDeviceId_ gives 404.
    EXPECT_EQ(startCopy(documents, serviceId_, projects).status, 400);
    EXPECT_EQ(startCopy(documents, serviceId_, "0").status, 409);
    EXPECT_EQ(startCopy(documents, serviceId_, childId("0", "Readme.txt")).status, 400);
    EXPECT_EQ(call("copyFile", "fileid=" + documents + "&dstdeviceid=" + emptyDeviceId_ +
                                   "&dstserviceid=" + serviceId_ + "&dstfileid=0")
                  .status,
              404);
}

} // namespace
} // namespace servertest
