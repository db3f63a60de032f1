// Server-side copies hold little while they wait and give their memory back when they end, and
// one user has only so many under way.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include "server/Sqlite.h"

namespace servertest {
namespace {

// A sanitizer keeps memory of its own and gives back what it likes: there the copies run (for
// the sanitizer to watch) with a smaller folder and no memory figures are held against them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryCounts = false;
constexpr int kHugeFolderFiles = 10000;
#else
constexpr bool kMemoryCounts = true;
constexpr int kHugeFolderFiles = 100000;
#endif

class CopyLimitsTest : public KeptDataTest {
protected:
    static std::string startCopy(const std::string& fileId, int expectedStatus = 200) {
        static const std::string target = freshFolder("copies");
        const Reply reply =
            call("copyFile", "fileid=" + fileId + "&dstdeviceid=" + deviceId_ +
                                 "&dstserviceid=" + serviceId_ + "&dstfileid=" + target);
        EXPECT_EQ(reply.status, expectedStatus) << reply.body;
        return reply.json()["progressid"].toString().toStdString();
    }
    static Reply cancel(const std::string& id) {
        return call("cancelOperation", "progressid=" + formEscape(id));
    }
    static Reply progress(const std::string& id) {
        return call("transferProgress", "progressid=" + formEscape(id));
    }
    // Waits until the copy has ended; its error code ("copy_cancelled", "copy_failed"), or
    // "done" when it completed.
    static std::string outcome(const std::string& id) {
        Reply last;
        const bool ended = zumotest::waitFor([&] {
            last = progress(id);
            return last.status != 200 || last.json()["done"].toInt() == 1;
        });
        if (!ended)
            return "still running";
        return last.status == 200 ? "done" : last.json()["error"].toString().toStdString();
    }
    // Rows of copies still detached from the tree, read from the stopped server's database.
    static int64_t detachedRows() {
        zumoserver::SqliteDatabase db(databasePath());
        auto count = db.prepare("SELECT COUNT(*) FROM items WHERE parent_id < 0");
        return count.step() ? count.columnInt(0) : -1;
    }
    // A folder of `count` empty files, written into the database of the stopped server.
    static void addFiles(const std::string& folderId, int count) {
        zumoserver::SqliteDatabase db(databasePath());
        zumoserver::SqliteTransaction tx(db);
        auto insert = db.prepare("INSERT INTO items (service_id, parent_id, name, is_dir, ctime, "
                                 "mtime, origtime) VALUES (?1, ?2, ?3, 0, 0, 0, 0)");
        for (int i = 0; i < count; ++i) {
            insert.reset();
            insert.bind(1, serviceId_)
                .bind(2, static_cast<int64_t>(std::stoll(folderId)))
                .bind(3, "file " + std::to_string(i))
                .run();
        }
        tx.commit();
    }
};

TEST_F(CopyLimitsTest, EndedCopiesGiveTheirMemoryBackAndCopiesPerUserAreCapped) {
    const std::string big = freshFolder("many files");
    server().stop();
    addFiles(big, 20000);
    // (In an AddressSanitizer build freed memory waits in a quarantine first; without one it is
    // reused as in any build.)
    restart({.args = {"--max-copies", "4"}, .environment = {"ASAN_OPTIONS=quarantine_size_mb=0"}});
    // Copies that crawl, to keep both copy workers busy; the rest wait in line.
    ASSERT_TRUE(server().setFaults({.copyRate = 1}));
    const std::string file = putFile(freshFolder("crawl"), "crawl.bin", std::string(100000, 'c'));
    const std::string busy[] = {startCopy(file), startCopy(file)};

    int64_t afterFirst = 0;
    for (int i = 0; i < 30; ++i) {
        const std::string id = startCopy(big);
        const Reply cancelled = cancel(id);
        ASSERT_EQ(cancelled.status, 200) << cancelled.body;
        const Reply progress = call("transferProgress", "progressid=" + formEscape(id));
        EXPECT_EQ(progress.json()["error"].toString(), "copy_cancelled") << progress.body;
        if (i == 0)
            afterFirst = residentKib(server().pid());
    }
    // 29 more lists of 20,000 items (about 3 MB each) were made and dropped.
    EXPECT_LT(residentKib(server().pid()) - afterFirst, 16 * 1024);

    // Two crawl; two more may wait; the fifth is refused until one ends.
    const std::string waiting[] = {startCopy(big), startCopy(big)};
    startCopy(big, 429);
    EXPECT_EQ(cancel(waiting[0]).status, 200);
    const std::string last = startCopy(big);
    for (const std::string& id : {busy[0], busy[1], waiting[1], last})
        EXPECT_EQ(cancel(id).status, 200);
    ASSERT_TRUE(server().clearFaults());
}

TEST_F(CopyLimitsTest, CancelledCopiesOfAHugeFolderLeaveTheServiceAsSmallAsBefore) {
    const std::string huge = freshFolder("huge");
    // Copied first: a running copy shows it as copied bytes, then waits for the copy rate.
    putFile(huge, "a body.bin", std::string(1000, 'b'));
    const std::string file = putFile(freshFolder("crawler"), "crawl.bin", std::string(100000, 'c'));
    server().stop();
    addFiles(huge, kHugeFolderFiles);
    restart({.args = {"--max-copies", "4"}, .environment = {"ASAN_OPTIONS=quarantine_size_mb=0"}});
    ASSERT_TRUE(server().setFaults({.copyRate = 1}));
    const std::string crawling[] = {startCopy(file), startCopy(file)};
    const int64_t before = residentKib(server().pid());

    for (int i = 0; i < 8; ++i) { // both copy workers crawl: these wait in line
        const std::string id = startCopy(huge);
        ASSERT_EQ(cancel(id).status, 200);
        EXPECT_EQ(outcome(id), "copy_cancelled");
    }
    for (const std::string& id : crawling) {
        ASSERT_EQ(cancel(id).status, 200);
        EXPECT_EQ(outcome(id), "copy_cancelled");
    }
    for (int i = 0; i < 2; ++i) { // the workers are free: these run
        const std::string id = startCopy(huge);
        ASSERT_TRUE(
            zumotest::waitFor([&] { return progress(id).json()["copiedsize"].toInteger() > 0; }));
        EXPECT_EQ(cancel(id).json()["cancelled"].toInt(), 1);
        EXPECT_EQ(outcome(id), "copy_cancelled");
    }
    const int64_t after = residentKib(server().pid());
    if (kMemoryCounts) {
        EXPECT_LT(after, 64 * 1024);
        EXPECT_LT(after - before, 4 * 1024)
            << "before " << before << " KiB, after " << after << " KiB";
    }
    ASSERT_TRUE(server().clearFaults());
}

// Items deleted after a copy started and before it ran fail that copy, and it leaves nothing.
TEST_F(CopyLimitsTest, ACopyWhoseSourceWasDeletedMeanwhileFailsCleanly) {
    restart();
    ASSERT_TRUE(server().setFaults({.copyRate = 1}));
    const std::string crawl = putFile(freshFolder("crawl on"), "crawl.bin", std::string(1000, 'c'));
    const std::string crawling[] = {startCopy(crawl), startCopy(crawl)};
    struct Case {
        const char* name;
        bool folderItself; // else the files in it
        std::string copy = {};
    };
    Case cases[] = {{"files", false}, {"folder", true}};
    for (Case& c : cases) { // both copies wait behind the crawling ones
        const std::string source = freshFolder(std::string("deleted ") + c.name);
        const std::vector<std::string> files = {putFile(source, "one.txt", "one"),
                                                putFile(source, "two.txt", "")};
        c.copy = startCopy(source);
        for (const std::string& gone : c.folderItself ? std::vector{source} : files)
            ASSERT_EQ(call("removeFile", "fileid=" + gone + "&recurse=1").status, 200);
    }
    for (const std::string& id : crawling)
        ASSERT_EQ(cancel(id).status, 200);
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.copy), "copy_failed") << c.name;
    ASSERT_TRUE(server().clearFaults());
    server().stop();
    EXPECT_EQ(detachedRows(), 0);
}

} // namespace
} // namespace servertest
