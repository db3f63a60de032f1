// Opening a folder of 100,000 items in the main window, as a user selecting its node in the
// tree: the time until the list shows the whole folder sorted (every page handed to the window,
// appended, sorted once, the list drawn), and the peak memory of the process.
//
//   bench_window cold|cache [RUNS]
//
// Needs ZUMO_BENCH_HOST and ZUMO_BENCH_CA (a zumoserver started with --demo-large; bench/window/run
// starts one) and QT_QPA_PLATFORM=offscreen. "cold" empties the listing cache before each run;
// "cache" reads within the trust time, the cache filled by a first read that is not measured.
#include "../lib/ProcessCpu.h"
#include "../lib/WindowBench.h"
#include "client/HeapArenas.h"
#include "ui/DirTreeModel.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

long PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace
using bench::Median;
using bench::Node;
using bench::Until;

int main(int argc, char** argv) {
    // As the program starts.
    ShareOneHeapAmongThreads();
    QTemporaryDir home;
    bench::UsePrivateHome(home);

    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString mode = args.value(1, QStringLiteral("cold"));
    const int runs = std::max(1, args.value(2, QStringLiteral("5")).toInt());
    const QString host = qEnvironmentVariable("ZUMO_BENCH_HOST");
    if ((mode != u"cold" && mode != u"cache") || host.isEmpty()) {
        std::fprintf(stderr, "usage: ZUMO_BENCH_HOST=... ZUMO_BENCH_CA=... bench_window "
                             "cold|cache [RUNS]\n");
        return 2;
    }

    // The page size of the client benchmark.
    if (!bench::WriteSignedInSettings(
            home, QString("MaxCount=1000\nTrustCache=%1\n").arg(mode == u"cache" ? "1" : "0"))) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    int result = 0;
    std::vector<qint64> times;
    std::vector<qint64> cpuTimes;
    {
        TExplorerForm form(home.filePath("bin/zumoviewer"), {});
        form.resize(976, 540);
        form.show();
        auto* tree = form.findChild<QTreeView*>("DirTreeView");
        auto* list = form.findChild<QTreeView*>("FileListView");
        auto* rows = qobject_cast<TFileListModel*>(list->model());
        TZumoFileSystem4& client = *form.ZumoFileSystem();
        const auto open = [&](const QStringList& APath) { return bench::Open(form, APath); };
        const QStringList disk{"Home Dock", "Main Disk"};
        if (!bench::SignIn(form) || !bench::Idle(form) || !open(disk.first(1)) || !open(disk) ||
            !Node(form, disk + QStringList{"Huge folder"})) {
            std::fprintf(stderr, "no \"Huge folder\" (start the service with --demo-large)\n");
            return 1;
        }
        const QStringList huge = disk + QStringList{"Huge folder"};
        // Fills the cache for "cache"; for "cold" the service makes its own listing once.
        open(huge);
        for (int run = 0; run < runs; ++run) {
            if (!open(disk))
                return 1;
            if (mode == u"cold")
                client.ClearCache(static_cast<TDirTreeNode*>(Node(form, huge))->Item());
            // The folder left is freed beside the GUI thread; that is the leaving's work, not the
            // opening's (the client alone frees its items before its clock starts, too).
            QThreadPool::globalInstance()->waitForDone();
            const qint64 cpuBefore = bench::ProcessCpuMs();
            QElapsedTimer clock;
            clock.start();
            tree->setCurrentIndex(Node(form, huge)->index());
            // Shown: complete, sorted (the cursor goes back after the sort), and drawn.
            if (!Until([&] {
                    return rows->IsComplete() && rows->rowCount() == 100000 &&
                           !QGuiApplication::overrideCursor();
                })) {
                std::fprintf(stderr, "the folder did not open\n");
                return 1;
            }
            list->viewport()->repaint();
            times.push_back(clock.elapsed());
            cpuTimes.push_back(bench::ProcessCpuMs() - cpuBefore);
            if (rows->index(0, 0).data().toString() != QLatin1String("Entry 000001.txt")) {
                std::fprintf(stderr, "not sorted: %s first\n",
                             qPrintable(rows->index(0, 0).data().toString()));
                result = 1;
            }
            bench::Idle(form);
        }
    }
    std::printf("mode %s, %d runs, 100000 items, MaxCount 1000\n", qPrintable(mode), runs);
    std::printf("sorted list shown: median %lld ms (min %lld, max %lld)\n",
                static_cast<long long>(Median(times)),
                static_cast<long long>(*std::min_element(times.begin(), times.end())),
                static_cast<long long>(*std::max_element(times.begin(), times.end())));
    std::printf("processor time:    median %lld ms\n", static_cast<long long>(Median(cpuTimes)));
    std::printf("peak memory:       %ld MiB\n", PeakRssMiB());
    return result;
}
