// The longest stall of the main window's GUI thread while its item commands run against a service
// that holds every answer back: the Delete of many selected files, and the Rename of a file whose
// cached copy is 1 GiB (the copy is hashed anew after the rename). A 1 ms timer stamps the GUI
// thread; the longest time between two of its ticks is the stall a user would feel.
//
//   bench_commands [STALL_MS] [COUNT]   (defaults 100 and 1000; QT_QPA_PLATFORM=offscreen)
//
// Starts its own zumoserver (the build tree's) with the demo data.
#include "../lib/WindowBench.h"
#include "ZumoServerProcess.h"
#include "client/WebRequest.h"
#include "client/ZumoReadDirThread.h"
#include "ui/DirTreeModel.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

// The GUI thread's longest pause between two ticks of a precise 1 ms timer while it runs.
class StallMeter {
public:
    StallMeter() {
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 gap = FClock.restart();
            const qint64 cpu = ThreadCpuUs();
            rusage use{};
            getrusage(RUSAGE_THREAD, &use);
            if (gap > FLongest) {
                FLongest = gap;
                FWhen = FSince.elapsed();
                FBusy = (cpu - FCpu) / 1000;
                FWaits = use.ru_nvcsw - FUse.ru_nvcsw;
                FPreempted = use.ru_nivcsw - FUse.ru_nivcsw;
            }
            if (gap >= 50)
                ++FOver50;
            FCpu = cpu;
            FUse = use;
        });
    }
    void Start() {
        FLongest = 0;
        FOver50 = 0;
        FCpu = ThreadCpuUs();
        getrusage(RUSAGE_THREAD, &FUse);
        FClock.start();
        FSince.start();
        FTimer.start(1);
    }
    void Stop() { FTimer.stop(); }
    qint64 Longest() const { return FLongest; }
    // When the longest pause ended, in ms after the start.
    qint64 When() const { return FWhen; }
    // How much of the longest pause the GUI thread spent working (the rest it waited or was not
    // given a core).
    qint64 Busy() const { return FBusy; }
    // What ended the longest pause's time slices: waits of the thread's own (a lock, a read) or
    // the scheduler giving the core to another process.
    long Waits() const { return FWaits; }
    long Preempted() const { return FPreempted; }
    int Over50() const { return FOver50; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
    qint64 FWhen = 0;
    qint64 FCpu = 0;
    qint64 FBusy = 0;
    rusage FUse{};
    long FWaits = 0;
    long FPreempted = 0;
    int FOver50 = 0;

    static qint64 ThreadCpuUs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }
};

// Answers the next modal dialog as a user would: AFill on it, then the button AButton.
void WhenModal(const QString& AButton, std::function<void(QWidget*)> AFill = {}) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        if (AFill)
            AFill(dialog);
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text().remove(u'&') == AButton || button->objectName() == AButton) {
                button->click();
                return;
            }
    });
    poll->start(10);
}

bool MakeServiceFile(zumotest::ZumoServerProcess& AServer, TExplorerForm& AForm,
                     const TZumoItem& AFolder, const QString& AName) {
    int status = 0;
    AServer.get(QStringLiteral("/svc/api/createFile?valtoken=%1&deviceid=%2&serviceid=%3"
                               "&filename=%4&type=0&parentid=%5")
                    .arg(FormEscape(AForm.ZumoFileSystem()->Valtoken()), AFolder.DeviceId,
                         AFolder.ServiceId, FormEscape(AName), AFolder.ItemId),
                &status);
    return status == 200;
}

void Report(const QString& AWhat, qint64 AElapsed, const StallMeter& AMeter) {
    std::printf("%s: %lld ms in all; longest GUI stall %lld ms, ending %lld ms after the start "
                "(%lld ms of it at work, %ld waits of its own, %ld times preempted); %d stalls of "
                "50 ms or more\n",
                qPrintable(AWhat), static_cast<long long>(AElapsed),
                static_cast<long long>(AMeter.Longest()), static_cast<long long>(AMeter.When()),
                static_cast<long long>(AMeter.Busy()), AMeter.Waits(), AMeter.Preempted(),
                AMeter.Over50());
}

int Fail(const char* AWhat) {
    std::fprintf(stderr, "%s\n", AWhat);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::UsePrivateHome(home);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int stallMs = std::max(0, args.value(1, QStringLiteral("100")).toInt());
    const int count = std::max(1, args.value(2, QStringLiteral("1000")).toInt());

    zumotest::ZumoServerProcess server({.demo = true});
    if (!server.start())
        return Fail(qPrintable(server.logText()));
    qputenv("ZUMO_BENCH_HOST", server.host().toUtf8());
    qputenv("ZUMO_BENCH_CA", server.caFile().toUtf8());
    if (!bench::WriteSignedInSettings(home, QString()))
        return Fail("sign-in failed");

    TExplorerForm form(home.filePath("bin/zumoviewer"), {});
    form.resize(976, 540);
    form.show();
    auto* list = form.findChild<QTreeView*>("FileListView");
    auto* rows = qobject_cast<TFileListModel*>(list->model());
    TZumoFileSystem4& client = *form.ZumoFileSystem();
    const QStringList disk{"Home Dock", "Main Disk"};
    if (!bench::SignIn(form) || !bench::Idle(form) || !bench::Open(form, disk.first(1)) ||
        !bench::Open(form, disk))
        return Fail("the demo service's disk did not open");

    // A folder of COUNT empty files and one big one, made behind the window's back.
    const auto* diskNode = static_cast<TDirTreeNode*>(bench::Node(form, disk));
    const auto folder = client.MakeDirectory(diskNode->Item(), QStringLiteral("Bench"), 0, false);
    if (!folder)
        return Fail("no folder");
    for (int i = 0; i < count; ++i)
        if (!MakeServiceFile(server, form, *folder,
                             QStringLiteral("f%1.txt").arg(i, 5, 10, QChar(u'0'))))
            return Fail("a file was refused");
    if (!MakeServiceFile(server, form, *folder, QStringLiteral("big.bin")))
        return Fail("a file was refused");
    form.findChild<QAction*>("Act_Reload")->trigger();
    const QStringList bench = disk + QStringList{"Bench"};
    if (!bench::Idle(form) || !bench::Open(form, bench) || rows->rowCount() != count + 1)
        return Fail("the folder did not open");

    StallMeter meter;
    std::printf("every answer held %d ms\n", stallMs);

    // Delete: every file but the big one.
    list->setFocus();
    list->selectAll();
    for (int row = 0; row < rows->rowCount(); ++row)
        if (rows->index(row, 0).data().toString() == QLatin1String("big.bin"))
            list->selectionModel()->select(rows->index(row, 0), QItemSelectionModel::Deselect |
                                                                    QItemSelectionModel::Rows);
    auto* del = form.findChild<QAction*>("Act_Delete");
    if (!bench::Until([&] { return del->isEnabled(); }))
        return Fail("Delete stays disabled");
    server.setFaults({.stallMs = stallMs});
    QElapsedTimer clock;
    clock.start();
    meter.Start();
    WhenModal(QStringLiteral("Yes"));
    del->trigger();
    if (!bench::Until([&] { return !form.CommandRunning(); }, 3600000))
        return Fail("the delete did not end");
    meter.Stop();
    Report(QStringLiteral("delete of %1 files").arg(count), clock.elapsed(), meter);
    server.clearFaults();
    if (!bench::Idle(form) || rows->rowCount() != 1 ||
        rows->index(0, 0).data().toString() != QLatin1String("big.bin"))
        return Fail("the delete left other rows");

    // Rename of the big file with a 1 GiB cached copy (sparse: the hashing reads 1 GiB all the
    // same, from memory rather than the disk).
    TZumoItemList left;
    if (TZumoReadDirThread::ReadWaited(&client, folder.get(), false, left) != 0 ||
        left.size() != 1 || left[0]->ItemName != QLatin1String("big.bin"))
        return Fail("the folder is not as expected");
    const QString cacheFolder = client.ItemCacheDirectory(left[0].get());
    QDir().mkpath(cacheFolder);
    QFile copy(cacheFolder + QStringLiteral("/big.bin"));
    if (!copy.open(QIODevice::WriteOnly) || !copy.resize(qint64(1) << 30))
        return Fail("no cached copy");
    copy.close();
    list->selectAll();
    auto* rename = form.findChild<QAction*>("Act_Rename");
    if (!bench::Until([&] { return rename->isEnabled(); }))
        return Fail("Rename stays disabled");
    server.setFaults({.stallMs = stallMs});
    clock.restart();
    meter.Start();
    WhenModal(QStringLiteral("Button_OK"), [](QWidget* ADialog) {
        if (auto* edit = ADialog->findChild<QLineEdit*>(QStringLiteral("LabeledEdit_NewName")))
            edit->setText(QStringLiteral("big 2.bin"));
    });
    rename->trigger();
    if (!bench::Until([&] { return !form.CommandRunning(); }, 600000))
        return Fail("the rename did not end");
    meter.Stop();
    Report(QStringLiteral("rename with a 1 GiB cached copy"), clock.elapsed(), meter);
    server.clearFaults();
    left.clear();
    const bool moved =
        TZumoReadDirThread::ReadWaited(&client, folder.get(), false, left) == 0 &&
        left.size() == 1 &&
        QFile::exists(client.ItemCacheDirectory(left[0].get()) + QStringLiteral("/big 2.bin"));
    if (!moved) {
        for (const auto& item : left)
            std::fprintf(stderr, "now: %s\n", qPrintable(item->ItemName));
        for (const QString& name : QDir(cacheFolder).entryList())
            std::fprintf(stderr, "in the cache: %s\n", qPrintable(name));
        return Fail("the cached copy was not renamed");
    }
    return 0;
}
