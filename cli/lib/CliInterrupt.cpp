#include "cli/lib/CliInterrupt.h"

#include "common/SignalAction.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The handler may only touch these: a flag and the write end of a pipe that wakes Wait. The pipe
// is made once and never closed: a worker's end wakes Wait too, from the worker's thread, which
// may come after the TCliInterrupt that waited is gone.
std::atomic<bool> gInterrupted{false};
int gWakeRead = -1;
int gWakeWrite = -1;

void MakeWakePipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            gWakeRead = fds[0];
            gWakeWrite = fds[1];
        }
    });
}

void WriteWake() {
    if (gWakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &byte, 1);
    }
}

struct sigaction gPrevious {};
struct sigaction gPreviousTerm {};
struct sigaction gPreviousPipe {};

extern "C" void OnInterrupt(int) {
    const int saved = errno;
    gInterrupted.store(true);
    WriteWake();
    errno = saved;
}

} // namespace

TCliInterrupt::TCliInterrupt() {
    gInterrupted = false;
    MakeWakePipe();
    SetSignalAction(SIGINT, OnInterrupt, gPrevious);
    SetSignalAction(SIGTERM, OnInterrupt, gPreviousTerm);
    SetSignalAction(SIGPIPE, SIG_IGN, gPreviousPipe);
}

TCliInterrupt::~TCliInterrupt() {
    ::sigaction(SIGINT, &gPrevious, nullptr);
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGPIPE, &gPreviousPipe, nullptr);
}

bool TCliInterrupt::Interrupted() const {
    return gInterrupted.load();
}

void TCliInterrupt::Wait(int AMsecs) const {
    if (gWakeRead < 0) {
        ::usleep(useconds_t(AMsecs) * 1000);
        return;
    }
    // The bytes written since the last wait end this one; later waits take their whole time again.
    pollfd wake{gWakeRead, POLLIN, 0};
    if (::poll(&wake, 1, AMsecs) > 0) {
        char bytes[16];
        while (::read(gWakeRead, bytes, sizeof bytes) > 0) {
        }
    }
}

void TCliInterrupt::Wake() {
    MakeWakePipe();
    WriteWake();
}

void TCliInterrupt::StartBlocked(const std::function<void()>& AStart) {
    sigset_t block, saved;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &saved);
    AStart();
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}
