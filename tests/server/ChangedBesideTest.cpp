// Content requests see at once what another process wrote to the database of a running
// service: the service keeps what it looked up only while the database stays as it was.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include "server/Secrets.h"
#include "server/Sqlite.h"

#include <csignal>
#include <fstream>
#include <iterator>

namespace servertest {
namespace {

class ChangedBesideTest : public KeptDataTest {
protected:
    // Runs `sql` with $ITEM, $TOKEN (the session's stored hash), $SERVICE, $OTHER (another
    // service) and $DEVICE put in; the values are ids and hex digits.
    static void write(std::string sql, const std::string& itemId, const std::string& token) {
        const std::pair<std::string, std::string> values[] = {
            {"$ITEM", itemId},
            {"$TOKEN", zumoserver::sha256Hex(token)},
            {"$SERVICE", serviceId_},
            {"$OTHER", otherServiceId_},
            {"$DEVICE", deviceId_}};
        for (const auto& [name, value] : values)
            for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name, at))
                sql.replace(at, name.size(), value);
        zumoserver::SqliteDatabase db(databasePath());
        db.execScript(sql.c_str());
    }
    // A new file item in `folder`, with `body` put in place; none when `body` is empty.
    static std::string itemWithBody(const std::string& folder, const std::string& name,
                                    const std::string& body) {
        if (!body.empty())
            return putFile(folder, name, body);
        const Reply created = call("createFile", "filename=" + name + "&type=0&parentid=" + folder);
        EXPECT_EQ(created.status, 200) << created.body;
        return created.json()["file"].toObject()["fileid"].toString().toStdString();
    }
    // The item's body file as stored, "" when there is none.
    static std::string storedBody(const std::string& id) {
        std::ifstream stored(dataDir() + "/blobs/" + serviceId_ + "/" + id, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stored), {});
    }
    static int64_t recordedSize(const std::string& id) {
        const Reply file = call("getFile", "fileid=" + id);
        EXPECT_EQ(file.status, 200) << file.body;
        return file.json()["file"].toObject()["size"].toInteger();
    }
};

TEST_F(ChangedBesideTest, ContentRequestAfterAWriteBesideIsAnsweredFromTheNewState) {
    struct Case {
        const char* what;
        const char* change;
        int status;            // of a GET right after the change
        const char* undo = ""; // puts back what later cases need
    };
    const Case cases[] = {
        {"signed out", "DELETE FROM sessions WHERE token_hash = '$TOKEN'", 401},
        {"session ended", "UPDATE sessions SET last_used = 0 WHERE token_hash = '$TOKEN'", 401},
        {"item removed", "DELETE FROM items WHERE id = $ITEM", 404},
        {"item moved to another service",
         "UPDATE items SET service_id = '$OTHER', parent_id = 0 WHERE id = $ITEM", 404},
        {"item detached", "UPDATE items SET parent_id = -7 WHERE id = $ITEM", 404},
        {"item made a folder", "UPDATE items SET is_dir = 1 WHERE id = $ITEM", 400},
        {"service moved to another device",
         "UPDATE services SET device_id = 'elsewhere' WHERE id = '$SERVICE'", 404,
         "UPDATE services SET device_id = '$DEVICE' WHERE id = '$SERVICE'"},
        {"device given to another user",
         "UPDATE devices SET user_id = user_id + 1000 WHERE id = '$DEVICE'", 404,
         "UPDATE devices SET user_id = user_id - 1000 WHERE id = '$DEVICE'"},
        {"session given to another user",
         "UPDATE sessions SET user_id = user_id + 1000 WHERE token_hash = '$TOKEN'", 401},
    };
    const std::string folder = freshFolder("Changed beside");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A session of its own, since some cases end it.
        const Reply signedIn = login("zumo-demo");
        ASSERT_EQ(signedIn.status, 200);
        const std::string token = signedIn.json()["valtoken"].toString().toStdString();
        const std::string id = putFile(folder, "file" + std::to_string(++n) + ".txt", "body");
        const std::string url =
            base() + "/svc/files/" + token + "/" + deviceId_ + "/" + serviceId_ + "/" + id;
        // Twice: the second answer may come from what the first looked up.
        ASSERT_EQ(httpGet(url).body, "body");
        ASSERT_EQ(httpGet(url).body, "body");
        write(c.change, id, token);
        EXPECT_EQ(httpGet(url).status, c.status);
        EXPECT_EQ(httpGet(url).status, c.status);
        if (*c.undo)
            write(c.undo, id, token);
    }
}

// An upload carries what the service keeps over its own change: not over one made beside it
// just before.
TEST_F(ChangedBesideTest, UploadAfterAWriteBesideCarriesNothingStale) {
    const std::string folder = freshFolder("Upload after a change beside");
    const std::string removed = putFile(folder, "removed.txt", "body");
    const std::string uploaded = putFile(folder, "uploaded.txt", "body");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(httpGet(contentUrl(removed)).status, 200);
        ASSERT_EQ(httpGet(contentUrl(uploaded)).status, 200);
    }
    write("DELETE FROM items WHERE id = $ITEM", removed, token_);
    ASSERT_EQ(httpPut(contentUrl(uploaded), "new body").status, 200);
    EXPECT_EQ(httpGet(contentUrl(removed)).status, 404);
    EXPECT_EQ(httpGet(contentUrl(uploaded)).body, "new body");
}

// An upload of the size the service last knew for its item is recorded without a write only while
// the database is as it was: after a change beside, it is recorded (or refused) as that change left
// the item.
TEST_F(ChangedBesideTest, SameSizeUploadAfterAWriteBesideSeesThatWrite) {
    struct Case {
        const char* what;
        const char* change;
        int status;   // of the upload
        int64_t size; // recorded after it, -1: none (the item is gone)
    };
    const Case cases[] = {
        {"size changed", "UPDATE items SET size = 99 WHERE id = $ITEM", 200, 4},
        {"item removed", "DELETE FROM items WHERE id = $ITEM", 404, -1},
    };
    const std::string folder = freshFolder("Same size after a change beside");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = putFile(folder, "file" + std::to_string(++n) + ".txt", "body");
        // The same size again, twice: the service knows the item's row from these.
        ASSERT_EQ(httpPut(contentUrl(id), "bod1").status, 200);
        ASSERT_EQ(httpPut(contentUrl(id), "bod2").status, 200);
        write(c.change, id, token_);
        EXPECT_EQ(httpPut(contentUrl(id), "bod3").status, c.status);
        const Reply file = call("getFile", "fileid=" + id);
        if (c.size < 0) {
            EXPECT_EQ(file.status, 404);
            continue;
        }
        ASSERT_EQ(file.status, 200);
        EXPECT_EQ(file.json()["file"].toObject()["size"].toInteger(), c.size);
        EXPECT_EQ(httpGet(contentUrl(id)).body, "bod3");
    }
}

// An upload whose size cannot be recorded (the database kept busy beside the service past its
// wait) fails and leaves the item as it was: its old body and size, or no body at all.
TEST_F(ChangedBesideTest, UploadThatCannotBeRecordedLeavesTheOldBody) {
    const char* const cases[] = {"old body", ""}; // the body before, "": none yet
    const std::string folder = freshFolder("Upload not recorded");
    int n = 0;
    for (const std::string old : cases) {
        SCOPED_TRACE(old.empty() ? "no body before" : "a body before");
        const std::string id = itemWithBody(folder, "kept" + std::to_string(++n) + ".txt", old);
        ASSERT_EQ(httpGet(contentUrl(id)).body, old);
        {
            zumoserver::SqliteDatabase busy(databasePath());
            busy.execScript("BEGIN IMMEDIATE");
            const Reply put = httpPut(contentUrl(id), "a longer new body");
            EXPECT_EQ(put.status, 500) << put.body;
            busy.execScript("ROLLBACK");
        }
        // A commit beside, so that the body is read from its file again, not from memory.
        write("UPDATE sessions SET last_used = last_used + 1 WHERE token_hash = '$TOKEN'", id,
              token_);
        EXPECT_EQ(httpGet(contentUrl(id)).body, old);
        EXPECT_EQ(storedBody(id), old);
        EXPECT_EQ(recordedSize(id), int64_t(old.size()));
    }
}

// A stop while an upload waits to record its size (the new body in place, the database busy
// beside): the next start records the size of the body in place, whether the item had a body
// before or not.
TEST_F(ChangedBesideTest, StopBeforeTheSizeIsRecordedLeavesTheBodysSize) {
    const char* const cases[] = {"old body", ""}; // the body before, "": none yet
    const std::string folder = freshFolder("Stopped before the size");
    const std::string body = "a longer new body";
    int n = 0;
    for (const std::string old : cases) {
        SCOPED_TRACE(old.empty() ? "no body before" : "a body before");
        const std::string id = itemWithBody(folder, "put" + std::to_string(++n) + ".txt", old);
        {
            zumoserver::SqliteDatabase busy(databasePath());
            busy.execScript("BEGIN IMMEDIATE");
            RawConnection put(server().port());
            put.send(QByteArray::fromStdString(
                "PUT /svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" + id +
                " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body));
            // The body is in place once its file holds it; its size waits for the database.
            ASSERT_TRUE(zumotest::waitFor([&] { return storedBody(id) == body; }));
            ASSERT_EQ(::kill(pid_t(server().pid()), SIGKILL), 0);
            busy.execScript("ROLLBACK");
        }
        restart();
        EXPECT_EQ(httpGet(contentUrl(id)).body, body);
        EXPECT_EQ(recordedSize(id), int64_t(body.size()));
    }
}

} // namespace
} // namespace servertest
