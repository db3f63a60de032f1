// The web API methods as a client sees them over HTTP.
#include "ServerTestSupport.h"

#include <QRegularExpression>
#include <set>

namespace servertest {
namespace {

// Adds nothing of its own to DemoServerTest; the tests use its token_, device and service ids and
// its request helpers.
class ApiTest : public DemoServerTest {};

// Reads a JSON member as std::string so that EXPECT_EQ can compare it with string literals; a
// missing key or a value that is not a string gives an empty string, as QJsonValue::toString does.
std::string text(const QJsonObject& o, const char* key) {
    return o[key].toString().toStdString();
}

// Uses the fixture's token_ for a getUser call through api(), checks the user record and reply
// header, and checks last that the token is 64 characters long.
TEST_F(ApiTest, SignInOverTlsGivesTokenThatWorksOverPlainHttp) {
    const Reply user = httpGet(api("getUser", "valtoken=" + token_));
    ASSERT_EQ(user.status, 200);
    EXPECT_EQ(text(user.json()["user"].toObject(), "email"), "demo@zumo.test");
    EXPECT_FALSE(text(user.json()["user"].toObject(), "screenname").empty());
    EXPECT_EQ(user.headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(token_.size(), 64u);
}

TEST_F(ApiTest, SignInRefusesWrongPasswordAndMissingParameters) {
    // A wrong password and an unknown address both give 401, while a request with no password at
    // all is malformed and gives 400; %40 is the form-encoded '@'.
    EXPECT_EQ(httpGet(api("loginUser", "email=demo%40zumo.test&password=wrong")).status, 401);
    EXPECT_EQ(httpGet(api("loginUser", "email=nobody%40zumo.test&password=zumo-demo")).status, 401);
    EXPECT_EQ(httpGet(api("loginUser", "email=demo%40zumo.test")).status, 400);
    // E-mail addresses match without regard to letter case; '+' in a form value is a space.
    EXPECT_EQ(httpGet(api("loginUser", "email=DEMO%40zumo.test&password=zumo-demo")).status, 200);
}

TEST_F(ApiTest, ListDevicesGivesServicesWithBothAddressFormsSpaceAndVersion) {
    const auto devices =
        httpGet(api("listDevices", "valtoken=" + token_)).json()["devices"].toArray();
    // The demo data holds two devices: the first has two services and the second, being offline,
    // lists none.
    ASSERT_EQ(devices.size(), 2);
    const QJsonObject home = devices[0].toObject();
    EXPECT_TRUE(home["version"].toString().contains(QLatin1String("LINUX GENERIC")));
    const auto services = home["services"].toArray();
    ASSERT_EQ(services.size(), 2);
    std::set<std::string> onlan;
    for (const auto& value : services) {
        const QJsonObject service = value.toObject();
        onlan.insert(text(service, "onlan"));
        const std::string id = text(service, "serviceid");
        // A service whose onlan is "1" gets a direct address under /svc/xpl/<serviceid>/api/; any
        // other service is reached through the shared /svc/api/ path, both built on base().
        const std::string expected = text(service, "onlan") == "1"
                                         ? base() + "/svc/xpl/" + id + "/api/"
                                         : base() + "/svc/api/";
        EXPECT_EQ(text(service, "apiurl"), expected);
        // space is "used/total"; it must split into exactly two numbers, with the used part above
        // zero and below the total.
        const auto space = service["space"].toString().split(QLatin1Char('/'));
        ASSERT_EQ(space.size(), 2);
        EXPECT_GT(space[0].toLongLong(), 0);
        EXPECT_LT(space[0].toLongLong(), space[1].toLongLong()); // the demo data uses some
        EXPECT_FALSE(text(service, "name").empty());
    }
    // The two services together must give one of each onlan value.
    EXPECT_EQ(onlan, (std::set<std::string>{"0", "1"}));
    EXPECT_TRUE(devices[1].toObject()["services"].toArray().isEmpty()); // offline device
}

// Asks over https on localhost with the server's CA file, so the apiurl it gets back must repeat
// that scheme, host and port rather than the plain-http base().
TEST_F(ApiTest, AddressesFollowTheSchemeAndHostTheClientUsed) {
    Request request;
    request.url = "https://localhost:" + std::to_string(server().port()) +
                  "/svc/api/listDevices?valtoken=" + token_;
    request.caFile = server().caFile().toStdString();
    const QJsonArray devices = perform(request).json()["devices"].toArray();
    ASSERT_FALSE(devices.isEmpty());
    const QJsonArray services = devices[0].toObject()["services"].toArray();
    ASSERT_FALSE(services.isEmpty());
    const std::string apiUrl = text(services[0].toObject(), "apiurl");
    // rfind from position 0 only matches at the very start, so this checks that apiUrl starts with
    // the prefix.
    EXPECT_EQ(apiUrl.rfind("https://localhost:" + std::to_string(server().port()) + "/svc/", 0), 0u)
        << apiUrl;
}

// The "Many files" folder holds 2500 items. Since pageoffset counts pages, not items, 25 pages of
// 100 cover it. Page 0 is sent without pageoffset so that the default is tested too.
TEST_F(ApiTest, ListFilesPagesThroughAFolder) {
    const std::string many = childId("0", "Many files");
    ASSERT_FALSE(many.empty());
    std::set<std::string> ids;
    for (int page = 0; page < 25; ++page) {
        const Reply reply =
            call("listFiles", "parentid=" + many + "&maxcount=100" +
                                  (page ? "&pageoffset=" + std::to_string(page) : ""));
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json()["totalcount"].toInt(), 2500);
        const auto files = reply.json()["files"].toArray();
        ASSERT_EQ(files.size(), 100);
        for (const auto& file : files)
            ids.insert(text(file.toObject(), "fileid"));
    }
    // 2500 distinct ids from 25 pages of 100 shows that no page repeats or overlaps another.
    EXPECT_EQ(ids.size(), 2500u);
    // Page 25 would start at item 2500, one past the last: the list is empty but totalcount stays
    // 2500.
    const Reply past = call("listFiles", "parentid=" + many + "&maxcount=100&pageoffset=25");
    EXPECT_TRUE(past.json()["files"].toArray().isEmpty());
    EXPECT_EQ(past.json()["totalcount"].toInt(), 2500);
    // A maxcount that is not a number and a negative pageoffset are both malformed and give 400.
    EXPECT_EQ(call("listFiles", "parentid=" + many + "&maxcount=abc").status, 400);
    EXPECT_EQ(call("listFiles", "parentid=" + many + "&pageoffset=-1").status, 400);
}

TEST_F(ApiTest, PagesOfABigFolderFollowChanges) {
    const std::string folder = freshFolder("Paging changes");
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(
            call("createFile", "filename=f" + std::to_string(i) + "&type=0&parentid=" + folder)
                .status,
            200);
    // Each call to page(n) sends a new request, so it sees the folder as it is at that moment.
    auto page = [&](int n) {
        return call("listFiles",
                    "parentid=" + folder + "&maxcount=2&pageoffset=" + std::to_string(n))
            .json();
    };
    EXPECT_EQ(page(0)["totalcount"].toInt(), 5);
    // With 5 items f0 to f4 and 2 per page, page 2 starts at item 4 and holds only f4.
    EXPECT_EQ(text(page(2)["files"].toArray().at(0).toObject(), "filename"), "f4");
    // A new item between two page requests shows in the next page asked for.
    ASSERT_EQ(call("createFile", "filename=f5&type=0&parentid=" + folder).status, 200);
    // After f5 is added, the same page 2 covers items 4 and 5, so it now holds f4 and f5 under a
    // totalcount of 6.
    EXPECT_EQ(page(2)["totalcount"].toInt(), 6);
    EXPECT_EQ(page(2)["files"].toArray().size(), 2);
    EXPECT_EQ(text(page(2)["files"].toArray().at(1).toObject(), "filename"), "f5");
}

TEST_F(ApiTest, ListingEntriesCarryTypeTimesAndParent) {
    const auto files = call("listFiles").json()["files"].toArray();
    // Each time must be a string of exactly 13 digits, the width of the millisecond times used in
    // the createFile test below.
    static const QRegularExpression digits(QStringLiteral("^\\d{13}$"));
    bool sawFolder = false, sawFile = false;
    for (const auto& value : files) {
        const QJsonObject file = value.toObject();
        EXPECT_EQ(text(file, "parentid"), serviceId_); // the top level is the service
        for (const char* key : {"ctime", "mtime", "origtime"})
            EXPECT_TRUE(digits.match(file[key].toString()).hasMatch()) << key;
        sawFolder |= text(file, "type") == "1";
        sawFile |= text(file, "type") == "0";
    }
    // The top level must hold at least one folder (type "1") and at least one file (type "0").
    EXPECT_TRUE(sawFolder && sawFile);
}

TEST_F(ApiTest, EveryFileObjectCarriesEveryKeyWithEmptyPicturesWhenThereAreNone) {
    const std::string folder = freshFolder("Every key");
    const std::string picture = putFile(folder, "Picture.png", pngPicture(320, 240));
    const std::string plain = putFile(folder, "Plain.txt", "no picture here");
    const Reply created = call("createFile", "filename=Sub&type=1&parentid=" + folder);
    ASSERT_EQ(created.status, 200) << created.body;
    const QJsonObject sub = created.json()["file"].toObject();

    // Every place that writes a file object, named for the failure messages.
    std::vector<std::pair<std::string, QJsonObject>> objects{{"createFile", sub}};
    // The three children are Picture.png, Plain.txt and the Sub folder.
    const QJsonArray listed = call("listFiles", "parentid=" + folder).json()["files"].toArray();
    ASSERT_EQ(listed.size(), 3);
    for (const auto& value : listed)
        objects.emplace_back("listFiles", value.toObject());
    // getFile for each of the three ids adds three more objects, seven in all.
    for (const std::string& id : {picture, plain, text(sub, "fileid")})
        objects.emplace_back("getFile", call("getFile", "fileid=" + id).json()["file"].toObject());

    for (const auto& [where, file] : objects) {
        const std::string name = where + " " + text(file, "filename");
        for (const char* key : {"filename", "fileid", "parentid", "thumbnail", "preview", "size",
                                "ctime", "mtime", "origtime", "type"})
            EXPECT_TRUE(file.contains(QLatin1String(key))) << name << ": no " << key;
        EXPECT_TRUE(file["thumbnail"].isString() && file["preview"].isString()) << name;
        // Only the PNG item should have pictures. The text file and the folder must still carry
        // both keys, as empty strings.
        const bool hasPictures = text(file, "fileid") == picture;
        EXPECT_EQ(file["thumbnail"].toString().isEmpty(), !hasPictures) << name;
        EXPECT_EQ(file["preview"].toString().isEmpty(), !hasPictures) << name;
    }
}

// .hidden-settings at the top level is only found with showhidden set. The count rising by exactly
// one shows it is the only hidden item there.
TEST_F(ApiTest, HiddenNamesOnlyWithShowHidden) {
    EXPECT_TRUE(childId("0", ".hidden-settings").empty());
    EXPECT_FALSE(childId("0", ".hidden-settings", true).empty());
    const int shown = call("listFiles").json()["totalcount"].toInt();
    EXPECT_EQ(call("listFiles", "showhidden=1").json()["totalcount"].toInt(), shown + 1);
}

// The two getFile bodies are compared byte for byte, so any part of the reply that changed between
// the calls would make this fail.
TEST_F(ApiTest, GetFileAnswersTheSameTextWhileNothingChanges) {
    const std::string readme = childId("0", "Readme.txt");
    const Reply first = call("getFile", "fileid=" + readme);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(call("getFile", "fileid=" + readme).body, first.body);
    const QJsonObject file = first.json()["file"].toObject();
    EXPECT_EQ(text(file, "filename"), "Readme.txt");
    EXPECT_EQ(text(file, "parentid"), serviceId_);
    EXPECT_GT(file["size"].toInteger(), 0);
}

TEST_F(ApiTest, CreateFileMakesFoldersAndFilesWithTheGivenTimes) {
    const std::string folder = freshFolder("Create test");
    // A semicolon, double quotes and a non-ASCII letter all have to survive formEscape, storage
    // and the JSON reply unchanged.
    const std::string name = "Notes; \"quoted\" café.txt";
    const Reply created =
        call("createFile", "filename=" + formEscape(name) + "&type=0&parentid=" + folder +
                               "&mtime=1420070400000&ctime=1388534400000"
                               "&origtime=1420070400000");
    ASSERT_EQ(created.status, 200) << created.body;
    const QJsonObject file = created.json()["file"].toObject();
    EXPECT_EQ(text(file, "filename"), name);
    EXPECT_EQ(text(file, "parentid"), folder);
    EXPECT_EQ(text(file, "type"), "0");
    EXPECT_EQ(text(file, "mtime"), "1420070400000");
    EXPECT_EQ(text(file, "ctime"), "1388534400000");
    EXPECT_EQ(file["size"].toInteger(), 0);
    // childId must find the new item under its exact name within the folder.
    EXPECT_EQ(childId(folder, name), text(file, "fileid"));
    // A second item of the same name is refused.
    EXPECT_EQ(
        call("createFile", "filename=" + formEscape(name) + "&type=1&parentid=" + folder).status,
        409);
}

TEST_F(ApiTest, CreateFileRefusesBadNamesAndParents) {
    const std::string folder = freshFolder("Bad names");
    const std::string readme = childId("0", "Readme.txt");
    struct Case {
        std::string query;
        long status;
    };
    // Slashes, dot names, NUL, invalid UTF-8, a line break, an empty name, an unknown type and a
    // non-numeric time all give 400. An unknown parent gives 404, and a file used as a parent
    // gives 400.
    const Case cases[] = {
        {"filename=a%2Fb", 400},
        {"filename=.", 400},
        {"filename=..", 400},
        {"filename=a%00b", 400},
        {"filename=%FF%FE", 400},
        {"filename=line%0Abreak", 400},
        {"filename=", 400},
        {"filename=x&type=7", 400},
        {"filename=x&mtime=soon", 400},
        {"filename=x&parentid=999999999", 404},
        {"filename=x&parentid=" + readme, 400},
    };
    // Cases that name no parentid get the fresh folder, so only the parameter under test decides
    // the status.
    for (const Case& c : cases)
        EXPECT_EQ(call("createFile", c.query + (c.query.find("parentid") == std::string::npos
                                                    ? "&parentid=" + folder
                                                    : ""))
                      .status,
                  c.status)
            << c.query;
}

TEST_F(ApiTest, MoveFileRenamesAndMoves) {
    const std::string folder = freshFolder("Move test");
    const std::string sub = call("createFile", "filename=Sub&type=1&parentid=" + folder)
                                .json()["file"]
                                .toObject()["fileid"]
                                .toString()
                                .toStdString();
    const std::string id = putFile(folder, "a.txt", "alpha");
    putFile(folder, "taken.txt", "beta");

    // A filename alone renames the item in place and keeps its fileid.
    const Reply renamed = call("moveFile", "fileid=" + id + "&filename=b.txt");
    ASSERT_EQ(renamed.status, 200);
    EXPECT_EQ(text(renamed.json()["file"].toObject(), "filename"), "b.txt");
    EXPECT_EQ(text(renamed.json()["file"].toObject(), "fileid"), id);
    // Renaming onto a sibling's existing name gives 409, the same status as a duplicate in
    // createFile.
    EXPECT_EQ(call("moveFile", "fileid=" + id + "&filename=taken.txt").status, 409);

    const Reply moved = call("moveFile", "fileid=" + id + "&parentid=" + sub + "&filename=b.txt");
    ASSERT_EQ(moved.status, 200);
    EXPECT_EQ(childId(sub, "b.txt"), id);
    EXPECT_TRUE(childId(folder, "b.txt").empty());
    // To the top level with "0"; a folder cannot go into itself.
    EXPECT_EQ(call("moveFile", "fileid=" + sub + "&parentid=" + sub + "&filename=Sub").status, 400);
    EXPECT_EQ(call("moveFile", "fileid=" + id + "&parentid=0&filename=moved-to-top.txt").status,
              200);
    EXPECT_EQ(childId("0", "moved-to-top.txt"), id);
    // With neither a new name nor a new parent, the request is malformed.
    EXPECT_EQ(call("moveFile", "fileid=" + id).status, 400);
}

TEST_F(ApiTest, RemoveFileNeedsRecurseForAFullFolder) {
    const std::string folder = freshFolder("Remove test");
    const std::string file = putFile(folder, "inside.txt", "x");
    // A folder that has something in it is refused with 409 unless recurse=1 is given. A recursive
    // removal also removes the child and makes its content address give 404.
    EXPECT_EQ(call("removeFile", "fileid=" + folder).status, 409);
    EXPECT_EQ(call("removeFile", "fileid=" + folder + "&recurse=1").status, 200);
    EXPECT_EQ(call("getFile", "fileid=" + folder).status, 404);
    EXPECT_EQ(call("getFile", "fileid=" + file).status, 404);
    EXPECT_EQ(httpGet(contentUrl(file)).status, 404);
    // An empty folder is removed without recurse.
    const std::string empty = freshFolder("Remove empty");
    EXPECT_EQ(call("removeFile", "fileid=" + empty).status, 200);
}

TEST_F(ApiTest, ErrorStatuses) {
    const std::string readme = childId("0", "Readme.txt");
    struct Case {
        std::string url;
        long status;
    };
    // The device and service ids are appended to most cases so that the parameter under test is
    // the only thing wrong.
    const std::string ids = "&deviceid=" + deviceId_ + "&serviceid=" + serviceId_;
    // A fileid that is not a number is simply not found (404), but a broken percent escape such as
    // %zz is malformed (400). The /svc/xpl/ case names another service in its path than in
    // serviceid, and gives 404.
    const Case cases[] = {
        {api("noSuchMethod", "valtoken=" + token_), 404},
        {api("listDevices", "valtoken=0123"), 401},
        {api("listDevices", ""), 401},
        {api("getFile", "valtoken=bad" + ids + "&fileid=" + readme), 401},
        {api("getFile", "valtoken=" + token_ + ids), 400},
        {api("getFile", "valtoken=" + token_ + "&serviceid=" + serviceId_ + "&fileid=1"), 400},
        {api("getFile", "valtoken=" + token_ + ids + "&fileid=424242"), 404},
        {api("getFile", "valtoken=" + token_ + ids + "&fileid=abc"), 404},
        {api("listFiles",
             "valtoken=" + token_ + "&deviceid=" + emptyDeviceId_ + "&serviceid=" + serviceId_),
         404},
        {api("listFiles", "valtoken=" + token_ + ids + "&parentid=" + readme), 400},
        {api("getFile", "valtoken=" + token_ + ids + "&fileid=%zz"), 400},
        {base() + "/svc/xpl/" + otherServiceId_ + "/api/getFile?valtoken=" + token_ + ids +
             "&fileid=" + readme,
         404},
        {base() + "/nothing/here", 404},
        {api("transferProgress", "valtoken=" + token_ + ids + "&progressid=none"), 404},
        {api("cancelOperation", "valtoken=" + token_ + ids + "&opid=none&progressid=none"), 404},
    };
    for (const Case& c : cases) {
        const Reply reply = httpGet(c.url);
        EXPECT_EQ(reply.status, c.status) << c.url;
        // Every error reply, whatever its status, must carry a non-empty error text.
        EXPECT_FALSE(reply.json()["error"].toString().isEmpty()) << c.url;
    }
    // The API methods answer GET only, so a POST to one of them gives 405.
    Request post;
    post.method = "POST";
    post.url = api("listDevices", "valtoken=" + token_);
    EXPECT_EQ(perform(post).status, 405);
}

// The /svc/xpl/<id>/ address serves the service named in its path when serviceid names the same
// one.
TEST_F(ApiTest, DirectAddressServesItsOwnService) {
    const std::string url = base() + "/svc/xpl/" + otherServiceId_ +
                            "/api/listFiles?valtoken=" + token_ + "&deviceid=" + deviceId_ +
                            "&serviceid=" + otherServiceId_;
    const Reply reply = httpGet(url);
    ASSERT_EQ(reply.status, 200);
    EXPECT_GT(reply.json()["totalcount"].toInt(), 0);
}

TEST_F(ApiTest, LogHidesSecrets) {
    // The log must show the token masked and also a masked password, so some loginUser request
    // made before this test must be in it. The token itself must never appear in the log.
    call("getUser");
    const QString log = server().logText();
    EXPECT_TRUE(log.contains(QLatin1String("valtoken=***")));
    EXPECT_TRUE(log.contains(QLatin1String("password=***")));
    EXPECT_FALSE(log.contains(QString::fromStdString(token_)));
    // Only the start-up banner names the demo password.
    EXPECT_EQ(log.count(QLatin1String("zumo-demo")), 1);
}

} // namespace
} // namespace servertest
