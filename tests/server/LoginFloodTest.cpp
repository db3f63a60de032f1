// A flood of failing sign-ins neither holds up other requests nor gets far: the hashing runs
// on a bounded pool of its own, and an address that keeps failing waits longer each time.
#include "ServerTestSupport.h"

#include <QElapsedTimer>

namespace servertest {
namespace {

class LoginFloodTest : public DemoServerTest {
protected:
    static QByteArray signIn(const std::string& password) {
        return QByteArray::fromStdString("GET /svc/api/loginUser?email=demo%40zumo.test&password=" +
                                         password + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }
};

TEST_F(LoginFloodTest, FailingSignInsDoNotHoldUpOthers) {
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(std::make_unique<RawConnection>(server().port()));
        flood.back()->send(signIn("wrong-" + std::to_string(i)));
    }
    // Meanwhile the calls of a signed-in user are answered (a generous bound: each took 3 s
    // and more when the hashing shared the pool that serves everything).
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(call("getUser").status, 200);
        EXPECT_LT(timer.elapsed(), 2000) << i;
    }
    int refused = 0, busy = 0;
    for (const auto& connection : flood) {
        const int status = statusOf(connection->readAnswer());
        refused += status == 401;
        busy += status == 503;
    }
    EXPECT_EQ(refused + busy, 200);
    EXPECT_GT(busy, 0); // only so many wait for the hashing

    // The failing address waits before its next attempt is even looked at; another does not.
    QElapsedTimer timer;
    timer.start();
    RawConnection again(server().port());
    again.send(signIn("wrong-again"));
    EXPECT_EQ(statusOf(again.readAnswer()), 401);
    EXPECT_GE(timer.elapsed(), 250);
    RawConnection other(server().port(), QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(other.isConnected());
    other.send(signIn("zumo-demo"));
    EXPECT_EQ(statusOf(other.readAnswer()), 200);
}

} // namespace
} // namespace servertest
