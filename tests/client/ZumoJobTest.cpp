// A command's work beside the GUI thread: what it hands over arrives on the starting thread in
// order, its end last; a cancel cuts a web call in flight short; a job destroyed while it waits on
// the service ends at once.
#include "client/ZumoJob.h"
#include "TestSupport.h"
#include "client/WebRequest.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

using zumotest::waitFor;

// A server whose one path answers only after ten seconds, or when it is let go.
class SlowServer {
public:
    SlowServer() {
        FServer.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 100 && !FRelease; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            res.set_content("{}", "application/json");
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        waitFor([this] { return FServer.is_running(); });
    }
    ~SlowServer() {
        FRelease = true;
        FServer.stop();
        FThread.join();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/slow").arg(FPort); }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::atomic<bool> FRelease{false};
};

TEST(ZumoJob, HandsOverInOrderOnTheStartingThreadAndEndsLast) {
    QStringList seen;
    bool ended = false;
    QThread* workThread = nullptr;
    TZumoJob job(
        [&](TZumoJob& AJob) {
            workThread = QThread::currentThread();
            AJob.SetTotal(3);
            for (int i = 0; i < 3; ++i) {
                AJob.Post([&seen, i] {
                    EXPECT_EQ(QThread::currentThread(), qApp->thread());
                    seen << QString::number(i);
                });
                AJob.StepDone();
            }
        },
        [&] {
            EXPECT_EQ(seen, (QStringList{"0", "1", "2"}));
            ended = true;
        });
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_NE(workThread, qApp->thread());
    EXPECT_FALSE(job.Running());
    EXPECT_EQ(job.Done(), 3);
    EXPECT_EQ(job.Total(), 3);
}

TEST(ZumoJob, ACancelCutsTheCallInFlightShort) {
    SlowServer server;
    std::atomic<bool> asked{false};
    bool answered = true;
    bool ended = false;
    TZumoJob job(
        [&](TZumoJob&) {
            QString out;
            asked = true;
            answered = HttpGet(server.Url(), nullptr, THostData{}, out);
        },
        [&] { ended = true; });
    ASSERT_TRUE(waitFor([&] { return asked.load(); }));
    job.Cancel();
    // Well before the server's ten seconds.
    ASSERT_TRUE(waitFor([&] { return ended; }, std::chrono::seconds(5)));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(job.Cancelled());
}

TEST(ZumoJob, DestroyedWhileItWaitsItEndsAtOnce) {
    SlowServer server;
    std::atomic<bool> asked{false};
    bool ended = false;
    {
        TZumoJob job(
            [&](TZumoJob&) {
                QString out;
                asked = true;
                HttpGet(server.Url(), nullptr, THostData{}, out);
            },
            [&] { ended = true; });
        ASSERT_TRUE(waitFor([&] { return asked.load(); }));
    }
    // Its end was queued for a job that has gone.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
}

} // namespace
