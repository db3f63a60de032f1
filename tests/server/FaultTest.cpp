// The fault switches, set at run time through the control endpoint.
#include "ServerTestSupport.h"

#include <QRegularExpression>
#include <chrono>
#include <curl/curl.h>

namespace servertest {
namespace {

class FaultTest : public DemoServerTest {
protected:
    void TearDown() override { ASSERT_TRUE(server().clearFaults()); }
};

TEST_F(FaultTest, DropCutsContentTransfersOnEveryKthRequest) {
    const std::string readme = childId("0", "Readme.txt");
    const std::string sample = childId(childId("0", "Media"), "Sample 2 MB.bin");
    ASSERT_TRUE(server().setFaults({.dropAfterBytes = 1000, .dropEvery = 2}));
    const Reply first = httpGet(contentUrl(sample));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body.size(), size_t(2) << 20);
    const Reply second = httpGet(contentUrl(sample));
    EXPECT_EQ(second.curlCode, CURLE_PARTIAL_FILE);
    EXPECT_EQ(second.body.size(), 1000u);
    EXPECT_EQ(call("getFile", "fileid=" + readme).status, 200); // API calls are not content

    // An upload cut off keeps the old body.
    const std::string folder = freshFolder("Drop test");
    const std::string id = putFile(folder, "kept.bin", "old body"); // third content request
    const Reply cut = httpPut(contentUrl(id), std::string(200000, 'x'));
    EXPECT_EQ(cut.status, 0);
    ASSERT_TRUE(server().clearFaults());
    EXPECT_EQ(httpGet(contentUrl(id)).body, "old body");
}

TEST_F(FaultTest, StatusAnswersEveryKthApiCall) {
    ASSERT_TRUE(server().setFaults({.status = 503, .statusEvery = 2}));
    std::vector<long> statuses;
    for (int i = 0; i < 4; ++i)
        statuses.push_back(call("getUser").status);
    EXPECT_EQ(statuses, (std::vector<long>{200, 503, 200, 503}));
}

TEST_F(FaultTest, StallHoldsAnswersBack) {
    ASSERT_TRUE(server().setFaults({.stallMs = 20000}));
    Request request;
    request.url = api("getUser", "valtoken=" + token_);
    request.timeoutSeconds = 1;
    EXPECT_EQ(perform(request).curlCode, CURLE_OPERATION_TIMEDOUT);
    ASSERT_TRUE(server().clearFaults());
    request.timeoutSeconds = 60;
    EXPECT_EQ(perform(request).status, 200);
}

// A held request whose client gave up is never carried out: a client that cancels a call it had
// to wait for may rely on it. The listing, held as long but started later, comes after the folder
// would have been made.
TEST_F(FaultTest, AHeldRequestWhoseClientHungUpIsDropped) {
    const std::string parent = freshFolder("Held test");
    ASSERT_TRUE(server().setFaults({.stallMs = 2000}));
    Request make;
    make.url = api("createFile", "valtoken=" + token_ + "&type=1&parentid=" + parent +
                                     "&filename=given%20up");
    make.timeoutSeconds = 1;
    EXPECT_EQ(perform(make).curlCode, CURLE_OPERATION_TIMEDOUT);
    const Reply listing = call("listFiles", "parentid=" + parent);
    ASSERT_TRUE(server().clearFaults());
    EXPECT_EQ(listing.status, 200);
    EXPECT_EQ(listing.body.find("given up"), std::string::npos) << listing.body;
    EXPECT_EQ(call("listFiles", "parentid=" + parent).body.find("given up"), std::string::npos);
}

// Each download and upload moves no faster than the limit (a lower bound only: a slow machine
// can take longer), with every byte intact.
TEST_F(FaultTest, RateLimitHoldsEachContentTransferBack) {
    const std::string sample = childId(childId("0", "Media"), "Sample 2 MB.bin");
    const Reply whole = httpGet(contentUrl(sample));
    ASSERT_EQ(whole.status, 200);
    ASSERT_TRUE(server().setFaults({.rateLimit = 1000000}));
    const auto elapsed = [](auto AStart) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
    };
    auto start = std::chrono::steady_clock::now();
    const Reply limited = httpGet(contentUrl(sample), {"Range: bytes=0-1499999"});
    EXPECT_GE(elapsed(start), 1.4);
    EXPECT_EQ(limited.status, 206);
    EXPECT_EQ(limited.body, whole.body.substr(0, 1500000));

    const std::string folder = freshFolder("Rate test");
    const std::string id = putFile(folder, "limited.bin", "");
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(httpPut(contentUrl(id), whole.body.substr(0, 1500000)).status, 200);
    EXPECT_GE(elapsed(start), 1.4);
    ASSERT_TRUE(server().clearFaults());
    EXPECT_EQ(httpGet(contentUrl(id)).body, whole.body.substr(0, 1500000));
    EXPECT_EQ(call("getUser").status, 200); // API calls are not held back
}

TEST_F(FaultTest, ControlEndpointChecksItsParameters) {
    int status = 0;
    server().get("/_control/faults?status=abc", &status);
    EXPECT_EQ(status, 400);
    server().get("/_control/faults?volume=11", &status);
    EXPECT_EQ(status, 400);
    const QByteArray answer = server().get("/_control/faults?status=500&status_every=3", &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(answer).object()["status_every"].toInt(), 3);
    server().get("/_control/faults?status=500&status_method=get%2FUser", &status);
    EXPECT_EQ(status, 400);
}

// A status fault kept to one API method leaves every other call alone and does not count it.
TEST_F(FaultTest, StatusFaultOfOneMethod) {
    ASSERT_TRUE(server().setFaults({.status = 500, .statusEvery = 2, .statusMethod = "getFile"}));
    EXPECT_EQ(call("getUser").status, 200);
    EXPECT_EQ(call("getUser").status, 200);
    const std::string file = "fileid=1";
    EXPECT_NE(call("getFile", file).status, 500);
    EXPECT_EQ(call("getFile", file).status, 500);
    ASSERT_TRUE(server().clearFaults());
}

TEST_F(FaultTest, ControlEndpointWantsTheSecretItPrinted) {
    // What a web page in a local browser could send: no secret, or a guessed one.
    const std::vector<std::vector<std::string>> withoutSecret = {
        {}, {"X-Control-Secret: 00112233445566778899aabbccddeeff"}, {"X-Control-Secret: "}};
    for (const auto& headers : withoutSecret) {
        for (const char* path : {"/_control/faults?status=500", "/_control/counts"})
            EXPECT_EQ(httpGet(base() + path, headers).status, 403) << path;
    }
    EXPECT_EQ(call("getUser").status, 200); // the fault was not set
    EXPECT_TRUE(server().logText().contains(QRegularExpression("control secret: [0-9a-f]{32}")));
    EXPECT_GE(server().receivedRequests(), 1); // the test support carries the printed one
}

TEST(FaultSwitches, ControlEndpointExistsOnlyWhenAskedFor) {
    zumotest::ZumoServerProcess plain({.control = false});
    ASSERT_TRUE(plain.start()) << plain.logText().toStdString();
    int status = 0;
    plain.get("/_control/faults?status=500", &status);
    EXPECT_EQ(status, 404);
}

TEST(FaultSwitches, CommandLineFlagsSetTheStartingFaults) {
    zumotest::ZumoServerProcess faulty(
        {.control = false, .extraArgs = {"--fault-status", "418", "--fault-status-every", "1"}});
    ASSERT_TRUE(faulty.start()) << faulty.logText().toStdString();
    int status = 0;
    faulty.get("/svc/api/getUser?valtoken=x", &status);
    EXPECT_EQ(status, 418);
}

} // namespace
} // namespace servertest
