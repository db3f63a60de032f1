// The stream list of the main window under load, on the offscreen platform. The window runs in
// portable mode with the settings file SETTINGS (signed in with its kept token).
//
//   bench_stream get SETTINGS REMOTE DEST
//       downloads the remote file (a path of names from the devices down) into DEST through the
//       window's Download path; prints the seconds from the command to the finished file
//   bench_stream stall SETTINGS REMOTE DEST
//       downloads the file three times at once (MaxDownload 3, into DEST/1, /2, /3) while a 10 ms
//       timer runs on the GUI thread; prints the longest gap between its ticks, the 99th
//       percentile and the number of ticks
//   bench_stream drop SETTINGS LOCAL FOLDER
//       drops the local file or folder LOCAL onto the window showing the remote folder FOLDER (a
//       path of names from the devices down), as a user dragging it there from a file manager;
//       prints the seconds from the drop until its upload has ended
//   bench_stream queue SETTINGS [ROWS]
//       one queue step over ROWS finished rows (10,000 by default): the first step, which
//       shows them, and then the median of 50 steps
#include "../lib/WindowBench.h"
#include "client/ZumoReadDirThread.h"
#include "transfer/ZumoTransferFactory.h"
#include "ui/ExplorerForm.h"
#include "ui/StreamListModel.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

bool WaitFor(const std::function<bool()>& ACondition, int AMsecs) {
    const QDeadlineTimer deadline(AMsecs);
    while (!ACondition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// The window of a portable copy whose settings file is ASettings ("<name>.ini" beside it).
std::unique_ptr<TExplorerForm> SignedInForm(const QString& ASettings) {
    const QFileInfo ini(ASettings);
    auto form =
        std::make_unique<TExplorerForm>(ini.path() + u'/' + ini.completeBaseName(), QStringList());
    form->show();
    form->findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
    // The service is asked beside the GUI thread.
    if (!WaitFor([&] { return !form->CommandRunning(); }, 60000) ||
        !form->ZumoFileSystem()->Enabled()) {
        std::fprintf(stderr, "bench_stream: not signed in with %s\n", qPrintable(ASettings));
        return nullptr;
    }
    return form;
}

// The item at a path of names from the devices down, read from the service.
std::unique_ptr<TZumoItem> FindItem(TZumoFileSystem4& AFs, const QString& APath) {
    std::unique_ptr<TZumoItem> item;
    for (const QString& name : APath.split(u'/', Qt::SkipEmptyParts)) {
        TZumoItemList children;
        if (TZumoReadDirThread::ReadWaited(&AFs, item.get(), false, children) != 0)
            return nullptr;
        int index = -1;
        if (!children.FindName(name, index))
            return nullptr;
        item = std::make_unique<TZumoItem>(*children.Items(index));
    }
    return item;
}

TStreamListModel* Rows(TExplorerForm& AForm) {
    return dynamic_cast<TStreamListModel*>(
        AForm.findChild<QTreeView*>(QStringLiteral("StreamListView"))->model());
}

bool AllDone(TStreamListModel* ARows) {
    for (int row = 0; row < ARows->Count(); ++row) {
        if (ARows->Worker(row)->State() != ptDone || !ARows->Finished(row))
            return false;
    }
    return ARows->Count() > 0;
}

int Get(const QString& ASettings, const QString& ARemote, const QString& ADest) {
    auto form = SignedInForm(ASettings);
    std::unique_ptr<TZumoItem> item = form ? FindItem(*form->ZumoFileSystem(), ARemote) : nullptr;
    if (!item)
        return 1;
    TZumoItemList items;
    items.AddCopy(item.get());
    QElapsedTimer clock;
    clock.start();
    if (form->AddDownloadFiles(items, ADest, false, true) != 1 ||
        !WaitFor([&] { return AllDone(Rows(*form)); }, 600000))
        return 1;
    std::printf("%.3f\n", double(clock.nsecsElapsed()) / 1e9);
    return 0;
}

int Drop(const QString& ASettings, const QString& ALocal, const QString& AFolder) {
    auto form = SignedInForm(ASettings);
    if (!form)
        return 1;
    // The tree grows from the first listing after the sign-in.
    if (!bench::Idle(*form))
        return 1;
    QStringList path;
    for (const QString& name : AFolder.split(u'/', Qt::SkipEmptyParts)) {
        path << name;
        if (!bench::Open(*form, path)) {
            std::fprintf(stderr, "bench_stream: no folder %s\n", qPrintable(path.join(u'/')));
            return 1;
        }
    }
    // The window takes drops once the folder's listing is complete.
    if (!WaitFor([&] { return form->acceptDrops(); }, 60000)) {
        std::fprintf(stderr, "bench_stream: the window takes no drops\n");
        return 1;
    }
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QFileInfo(ALocal).absoluteFilePath())});
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QElapsedTimer clock;
    clock.start();
    // Straight to the window's handler: the offscreen platform has no drag of its own to carry it.
    static_cast<QObject*>(form.get())->event(&drop);
    if (!drop.isAccepted()) {
        std::fprintf(stderr, "bench_stream: the drop was refused\n");
        return 1;
    }
    if (!WaitFor([&] { return AllDone(Rows(*form)); }, 600000)) {
        std::fprintf(stderr, "bench_stream: the upload did not end well\n");
        return 1;
    }
    std::printf("%.3f\n", double(clock.nsecsElapsed()) / 1e9);
    return 0;
}

int Stall(const QString& ASettings, const QString& ARemote, const QString& ADest) {
    auto form = SignedInForm(ASettings);
    std::unique_ptr<TZumoItem> item = form ? FindItem(*form->ZumoFileSystem(), ARemote) : nullptr;
    if (!item)
        return 1;
    TZumoItemList items;
    items.AddCopy(item.get());
    std::vector<qint64> gaps;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(now - last);
        last = now;
    });
    clock.start();
    ticks.start();
    for (const char* sub : {"/1", "/2", "/3"}) {
        if (form->AddDownloadFiles(items, ADest + QLatin1String(sub), false, true) != 1)
            return 1;
    }
    if (!WaitFor([&] { return AllDone(Rows(*form)); }, 600000))
        return 1;
    ticks.stop();
    if (gaps.empty())
        return 1;
    std::sort(gaps.begin(), gaps.end());
    std::printf("longest %.1f ms, 99th percentile %.1f ms, %zu ticks in %.2f s\n",
                double(gaps.back()) / 1e6, double(gaps[gaps.size() * 99 / 100]) / 1e6, gaps.size(),
                double(clock.nsecsElapsed()) / 1e9);
    return 0;
}

int Queue(const QString& ASettings, int ARows) {
    auto form = SignedInForm(ASettings);
    if (!form)
        return 1;
    TStreamListModel* rows = Rows(*form);
    TZumoItem item;
    item.ItemType = piFile;
    item.ItemName = QStringLiteral("row.bin");
    // Rows of workers cancelled before they started: finished at once.
    for (int i = 0; i < ARows; ++i) {
        auto worker = Download(form->ZumoFileSystem(), &item, QStringLiteral("/tmp"), false, false,
                               false, false);
        worker->Cancel();
        rows->AddRow(std::move(worker), item.ItemName, QString(), QString(), 0);
    }
    form->ShowStreamList(true);
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    form->StreamTimerTimer();
    const double first = double(clock.nsecsElapsed()) / 1e6;
    std::vector<double> steps;
    for (int i = 0; i < 50; ++i) {
        clock.restart();
        form->StreamTimerTimer();
        steps.push_back(double(clock.nsecsElapsed()) / 1e6);
        QApplication::processEvents();
    }
    std::sort(steps.begin(), steps.end());
    std::printf("%d rows: first step %.2f ms, then median %.3f ms (longest %.3f ms)\n",
                rows->Count(), first, steps[steps.size() / 2], steps.back());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 5 && args[1] == u"get")
        return Get(args[2], args[3], args[4]);
    if (args.size() == 5 && args[1] == u"drop")
        return Drop(args[2], args[3], args[4]);
    if (args.size() == 5 && args[1] == u"stall")
        return Stall(args[2], args[3], args[4]);
    if ((args.size() == 3 || args.size() == 4) && args[1] == u"queue")
        return Queue(args[2], args.size() == 4 ? args[3].toInt() : 10000);
    std::fprintf(stderr, "usage: bench_stream get|stall SETTINGS REMOTE DEST | drop SETTINGS LOCAL "
                         "FOLDER | queue SETTINGS [ROWS]\n");
    return 2;
}
