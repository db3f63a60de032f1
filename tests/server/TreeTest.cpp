// The folder tree stays a tree: no move into an item's own subtree at any depth, and a loop
// found in the data at start is cut so that its items can be reached and removed.
#include "ServerTestSupport.h"

#include "server/Sqlite.h"

namespace servertest {
namespace {

class TreeTest : public KeptDataTest {
protected:
    // Adds `depth` nested folders below `parentId` straight into the database of the stopped
    // server (the API would take minutes for a deep chain); returns the deepest id.
    static std::string nestFolders(const std::string& parentId, int depth) {
        zumoserver::SqliteDatabase db(databasePath());
        zumoserver::SqliteTransaction tx(db);
        auto insert = db.prepare("INSERT INTO items (service_id, parent_id, name, is_dir, ctime, "
                                 "mtime, origtime) VALUES (?1, ?2, 'level', 1, 0, 0, 0)");
        int64_t parent = static_cast<int64_t>(std::stoll(parentId));
        for (int i = 0; i < depth; ++i) {
            insert.reset();
            insert.bind(1, serviceId_).bind(2, parent).run();
            parent = db.lastInsertId();
        }
        tx.commit();
        return std::to_string(parent);
    }
    static void setParent(const std::string& id, const std::string& parentId) {
        zumoserver::SqliteDatabase db(databasePath());
        db.prepare("UPDATE items SET parent_id = ?1 WHERE id = ?2")
            .bind(1, static_cast<int64_t>(std::stoll(parentId)))
            .bind(2, static_cast<int64_t>(std::stoll(id)))
            .run();
    }
    static std::string parentOf(const std::string& id) {
        return call("getFile", "fileid=" + id)
            .json()["file"]
            .toObject()["parentid"]
            .toString()
            .toStdString();
    }
};

TEST_F(TreeTest, NoMoveIntoTheOwnSubtreeAtAnyDepth) {
    const std::string top = freshFolder("deep top");
    server().stop();
    const std::string deepest = nestFolders(top, 100001);
    restart();
    const std::string middle = std::to_string(static_cast<int64_t>(std::stoll(top)) + 50000);
    for (const std::string& into : {deepest, middle, top}) {
        const Reply moved = call("moveFile", "fileid=" + top + "&parentid=" + into);
        EXPECT_EQ(moved.status, 400) << into << ": " << moved.body;
        EXPECT_EQ(moved.json()["error"].toString(), "into_itself") << moved.body;
    }
    EXPECT_EQ(parentOf(top), serviceId_);
    // The chain is still a tree that can be copied and removed as a whole.
    const Reply removed = call("removeFile", "fileid=" + top + "&recurse=1");
    EXPECT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(call("getFile", "fileid=" + deepest).status, 404);
}

TEST_F(TreeTest, LoopInTheDataIsCutAtStart) {
    const std::string a = freshFolder("loop A");
    const Reply b = call("createFile", "filename=loop+B&type=1&parentid=" + a);
    ASSERT_EQ(b.status, 200) << b.body;
    const std::string bId = b.json()["file"].toObject()["fileid"].toString().toStdString();
    const std::string file = putFile(bId, "inside.txt", "kept");
    const std::string orphan = freshFolder("orphan");
    server().stop();
    setParent(a, bId); // a loop: A in B in A, cut off from the top
    setParent(orphan, "999999999");
    restart();
    EXPECT_TRUE(server().logText().contains("repaired the folder tree"))
        << server().logText().toStdString();
    // One of the two is back at the top level with the other inside it.
    const std::string topA = childId("0", "loop A"), topB = childId("0", "loop B");
    ASSERT_NE(topA.empty(), topB.empty());
    EXPECT_EQ(parentOf(topA.empty() ? a : bId), topA.empty() ? bId : a);
    EXPECT_EQ(childId("0", "orphan"), orphan);
    EXPECT_EQ(httpGet(contentUrl(file)).body, "kept");
    const Reply removed =
        call("removeFile", "fileid=" + (topA.empty() ? topB : topA) + "&recurse=1");
    EXPECT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(call("getFile", "fileid=" + file).status, 404);
    EXPECT_EQ(call("getUser").status, 200);
}

} // namespace
} // namespace servertest
