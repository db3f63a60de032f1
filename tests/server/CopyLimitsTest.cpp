// Server-side copies hold their item lists only while they run, and one user has only so many
// under way.
#include "ServerTestSupport.h"

#include "server/Sqlite.h"

namespace servertest {
namespace {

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

} // namespace
} // namespace servertest
