// What interrupted runs leave: the repair, when the window is made, of what an earlier run that
// was killed left half placed, and the end of this run on SIGTERM or SIGINT, which cancels every
// transfer as the user's Cancel would (each puts back what it was replacing) before the program
// ends.
#include "common/SignalAction.h"
#include "transfer/ZumoInFlight.h"
#include "ui/ExplorerForm.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signal handler may only write to this pipe; the GUI thread reads it.
int gSignalPipe[2] = {-1, -1};
struct sigaction gPreviousTerm {};
struct sigaction gPreviousInt {};

extern "C" void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void TExplorerForm::StartInFlightRepair() {
    // The settings are read here, on the GUI thread; the file work runs beside it.
    const QString folder = zumotransfer::InFlightFolder(*ZumoFs);
    const bool moveTrash = ZumoFs->DownloadMoveTrash();
    FRepairThread.reset(
        QThread::create([folder, moveTrash] { zumotransfer::RepairInFlight(folder, moveTrash); }));
    FRepairThread->start(QThread::LowPriority);
}

void TExplorerForm::WaitInFlightRepair() {
    if (FRepairThread)
        FRepairThread->wait();
}

void TExplorerForm::InstallTerminationSignals() {
    if (gSignalPipe[0] >= 0 || ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FOwnsTerminationSignals = true;
    FTerminationNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(FTerminationNotifier, &QSocketNotifier::activated, this,
            [this] { TerminationSignalled(); });
    SetSignalAction(SIGTERM, OnTerminationSignal, gPreviousTerm);
    SetSignalAction(SIGINT, OnTerminationSignal, gPreviousInt);
}

void TExplorerForm::RemoveTerminationSignals() {
    if (!FOwnsTerminationSignals)
        return;
    FOwnsTerminationSignals = false;
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGINT, &gPreviousInt, nullptr);
    delete FTerminationNotifier;
    FTerminationNotifier = nullptr;
    for (int& fd : gSignalPipe) {
        ::close(fd);
        fd = -1;
    }
}

void TExplorerForm::TerminationSignalled() {
    char bytes[16];
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    FTerminating = true;
    // Also from the background: the program ends with the window (Closed).
    close();
}
