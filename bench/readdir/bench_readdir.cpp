// Opening a folder of 100,000 items through ReadDirectory, as the main window does: the time to
// the first page, the time to the complete listing, and the peak memory of the process.
//
//   bench_readdir cold|cache [RUNS]
//
// Starts its own zumoserver (--demo-large) unless ZUMO_BENCH_HOST and ZUMO_BENCH_CA name one.
// "cold" empties the listing cache before each run; "cache" reads within the trust time, after
// a separate process has filled the cache. The peak memory is that of this process.
#include "../lib/ProcessCpu.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoReadDirThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>

namespace {

// What the window keeps: every reported item, taken from the event as the window takes it, and
// when the pages came.
struct Receiver {
    // The handler and Reset both change shown under this lock, so a page added during a reset is
    // never half cleared.
    std::mutex mutex;
    TZumoItemList shown;
    QElapsedTimer clock;
    // Stays -1 until the first call that carries a list; set only once, so later pages never
    // overwrite it.
    std::atomic<qint64> firstMs{-1};
    // Set each time shown reaches the total; -1 after a read means the listing never completed,
    // which main reports as a failure.
    std::atomic<qint64> completeMs{-1};
    std::atomic<int> events{0};

    // Each call appends one page. For example, with 100000 items in pages of 1000, offset 0 clears
    // shown, and the hundredth page brings the count to 100000 and sets completeMs.
    TOnZumoReadDirectory Handler() {
        return [this](TZumoReadDirThread*, bool, bool, const TZumoItem*, TZumoItemList* list,
                      int offset, int total, bool&) {
            // Counted before the null check, so calls without a list are counted too.
            ++events;
            if (!list)
                return;
            std::lock_guard lock(mutex);
            // A page at offset 0 starts the listing anew, so a read that begins again does not add
            // its items twice.
            if (offset == 0)
                shown.clear();
            shown.TakeList(*list);
            qint64 expected = -1;
            // Succeeds only while firstMs is still -1, which keeps the first page's time.
            firstMs.compare_exchange_strong(expected, clock.elapsed());
            // The total > 0 test stops an empty listing (0 >= 0) from counting as complete at
            // once.
            if (shown.Count() >= total && total > 0)
                completeMs = clock.elapsed();
        };
    }
    // Called before each read, so no items or times carry over from the previous run.
    void Reset() {
        std::lock_guard lock(mutex);
        shown.clear();
        firstMs = -1;
        completeMs = -1;
        events = 0;
    }
};

// Waits up to 120 s for the read threads, then gives the ended thread objects up to about 1000
// sleeps of 1 ms to be deleted. Returns true even if some objects remain.
bool WaitIdle(TZumoFileSystem4& fs) {
    if (!fs.ReadThreads().WaitForAll(120000))
        return false;
    for (int i = 0; i < 1000 && TZumoReadDirThread::InstanceCount() > 0; ++i) {
        TZumoReadDirThread::DeleteEndedThreads();
        QThread::msleep(1);
    }
    return true;
}

// Reads the parent's listing synchronously (nullptr for the top level) and moves the first item
// with exactly that name out of the local list, so it outlives the list. Returns nullptr on a read
// error or when no item matches.
std::unique_ptr<TZumoItem> FindChild(TZumoFileSystem4& fs, const TZumoItem* parent,
                                     const QString& name) {
    TZumoItemList list;
    if (TZumoReadDirThread::ReadWaited(&fs, parent, false, list) != 0)
        return nullptr;
    for (auto& item : list)
        if (item->ItemName == name)
            return std::move(item);
    return nullptr;
}

// The peak over the whole life of this process, sign-in and every run included; on Linux ru_maxrss
// is in kilobytes, hence main's division by 1024.
long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// With an even count this is the upper middle value: {3,1,4,2} sorts to 1,2,3,4, giving index 2
// and the value 3. Empty input gives -1.
qint64 Median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Starts a zumoserver with the large demo folder; false when it did not come up.
bool StartServer(QProcess& AServer, const QString& ADataDir, QString& AHost) {
    const QString binary = QCoreApplication::applicationDirPath() + "/../../server/zumoserver";
    AServer.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the server choose a free port, which is then read back from its "listening on"
    // line.
    AServer.start(binary, {"--port", "0", "--data", ADataDir, "--demo-large"});
    static const QRegularExpression listening("listening on [^\\s]+:(\\d+)");
    QString output;
    // Polls for up to 1200 × 100 ms = 120 s. Output accumulates because the line can arrive split
    // across reads.
    for (int i = 0; i < 1200 && !listening.match(output).hasMatch(); ++i) {
        AServer.waitForReadyRead(100);
        output += QString::fromUtf8(AServer.readAll());
    }
    const auto match = listening.match(output);
    if (!match.hasMatch()) {
        std::fprintf(stderr, "zumoserver did not start: %s\n", qPrintable(output));
        return false;
    }
    AHost = "127.0.0.1:" + match.captured(1);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1, QStringLiteral("cold"));
    const int runs = std::max(1, args.value(2, QStringLiteral("5")).toInt());
    // "fill" is missing from the usage text because it is the mode this program starts itself in
    // as the cache-filling child.
    if (mode != u"cold" && mode != u"cache" && mode != u"fill") {
        std::fprintf(stderr, "usage: bench_readdir cold|cache [RUNS]\n");
        return 2;
    }

    QTemporaryDir temporary;
    QString dir = qEnvironmentVariable("ZUMO_BENCH_DIR");
    if (dir.isEmpty())
        dir = temporary.path();
    QString host = qEnvironmentVariable("ZUMO_BENCH_HOST");
    QString caFile = qEnvironmentVariable("ZUMO_BENCH_CA");
    QProcess server;
    if (host.isEmpty()) {
        if (!StartServer(server, dir + "/data", host))
            return 1;
        // A server started here is expected to have its certificate at data/cert.pem.
        caFile = dir + "/data/cert.pem";
    }
    QFile ini(dir + "/bench.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write(QString("[Network]\nDefaultHost=%1\nCAFile=%2\nCacheFolderType=2\n"
                      "SelectCacheFolder=%3\nMaxCount=1000\n")
                  .arg(host, caFile, dir)
                  .toUtf8());
    ini.close();
    if (mode == u"cache") {
        // The cache is filled by a process of its own, so that this one's peak is the cache
        // read's alone.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZUMO_BENCH_HOST", host);
        env.insert("ZUMO_BENCH_CA", caFile);
        env.insert("ZUMO_BENCH_DIR", dir);
        QProcess fill;
        fill.setProcessEnvironment(env);
        // The same executable in "fill" mode, given the same host, CA and folder, so it uses this
        // server and this cache instead of starting its own; it has 300 s to finish.
        fill.start(QCoreApplication::applicationFilePath(), {"fill"});
        if (!fill.waitForFinished(300000) || fill.exitCode() != 0) {
            std::fprintf(stderr, "filling the cache failed\n");
            return 1;
        }
    }

    // Collects failures from every run without stopping the runs that remain.
    int result = 0;
    {
        TZumoFileSystem4 fs(dir + "/bench.ini");
        if (!fs.SignIn("demo@zumo.test", "zumo-demo")) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
        fs.SetMaxCount(1000);
        fs.SetCacheMinTime(3600.0 / 86400); // "cache": every measured read stays in the trust time
        // Walks Home Dock, then Main Disk, then Huge folder; each step runs only if the one before
        // found its item.
        auto device = FindChild(fs, nullptr, "Home Dock");
        auto service = device ? FindChild(fs, device.get(), "Main Disk") : nullptr;
        auto huge = service ? FindChild(fs, service.get(), "Huge folder") : nullptr;
        if (!huge) {
            std::fprintf(stderr, "no \"Huge folder\" (start the service with --demo-large)\n");
            return 1;
        }
        Receiver receiver;
        fs.SetOnReadDirectory(receiver.Handler());
        std::vector<qint64> cpuTimes;
        // In cold and fill modes the folder's cache is cleared first, so the read goes to the
        // service; cache mode keeps it. The processor time covers every thread of the process from
        // the request until idle.
        auto readOnce = [&](bool measured, std::vector<qint64>& first,
                            std::vector<qint64>& complete) {
            if (mode != u"cache")
                fs.ClearCache(huge.get());
            receiver.Reset();
            const qint64 cpuBefore = bench::ProcessCpuMs();
            // Started right before the request, so firstMs and completeMs are measured from it.
            receiver.clock.start();
            fs.ReadDirectory(fs.IncEventTag(), huge.get(), true);
            // Waiting first ensures every page has reached the receiver before it is checked.
            WaitIdle(fs);
            const qint64 cpu = bench::ProcessCpuMs() - cpuBefore;
            if (receiver.completeMs < 0 || receiver.shown.Count() != 100000) {
                std::fprintf(stderr, "incomplete listing: %d items\n", receiver.shown.Count());
                result = 1;
            }
            if (measured) {
                // A run in which no page arrived adds -1 here.
                first.push_back(receiver.firstMs);
                complete.push_back(receiver.completeMs);
                cpuTimes.push_back(cpu);
            }
        };
        std::vector<qint64> first, complete;
        // The child's single unmeasured read only fills the cache; nothing is printed.
        if (mode == u"fill") {
            readOnce(false, first, complete);
            return result;
        }
        for (int i = 0; i < runs; ++i)
            readOnce(true, first, complete);
        std::printf("mode %s, %d runs, 100000 items, MaxCount 1000\n", qPrintable(mode), runs);
        std::printf("first page:       median %lld ms (min %lld, max %lld)\n",
                    static_cast<long long>(Median(first)),
                    static_cast<long long>(*std::min_element(first.begin(), first.end())),
                    static_cast<long long>(*std::max_element(first.begin(), first.end())));
        std::printf("complete listing: median %lld ms (min %lld, max %lld)\n",
                    static_cast<long long>(Median(complete)),
                    static_cast<long long>(*std::min_element(complete.begin(), complete.end())),
                    static_cast<long long>(*std::max_element(complete.begin(), complete.end())));
        std::printf("processor time:   median %lld ms\n", static_cast<long long>(Median(cpuTimes)));
    }
    std::printf("peak memory:      %ld MiB\n", PeakRssKiB() / 1024);
    // Only a server started by this process is running here; one named by the environment is left
    // alone.
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(10000);
    }
    return result;
}
