#include "cli/lib/CliInterrupt.h"

#include "common/SignalAction.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The handler may only touch these: a flag and the write end of a pipe that wakes Wait.
std::atomic<bool> gInterrupted{false};
int gWakeRead = -1;
int gWakeWrite = -1;
struct sigaction gPrevious {};
struct sigaction gPreviousTerm {};
struct sigaction gPreviousPipe {};

extern "C" void OnInterrupt(int) {
    const int saved = errno;
    gInterrupted.store(true);
    if (gWakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &byte, 1);
    }
    errno = saved;
}

} // namespace

TCliInterrupt::TCliInterrupt() {
    gInterrupted = false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        gWakeRead = fds[0];
        gWakeWrite = fds[1];
    }
    SetSignalAction(SIGINT, OnInterrupt, gPrevious);
    SetSignalAction(SIGTERM, OnInterrupt, gPreviousTerm);
    SetSignalAction(SIGPIPE, SIG_IGN, gPreviousPipe);
}

TCliInterrupt::~TCliInterrupt() {
    ::sigaction(SIGINT, &gPrevious, nullptr);
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGPIPE, &gPreviousPipe, nullptr);
    for (int* fd : {&gWakeRead, &gWakeWrite}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool TCliInterrupt::Interrupted() const {
    return gInterrupted.load();
}

void TCliInterrupt::Wait(int AMsecs) const {
    if (gWakeRead < 0) {
        ::usleep(useconds_t(AMsecs) * 1000);
        return;
    }
    // The byte of a Ctrl-C wakes one wait; later waits take their whole time again.
    pollfd wake{gWakeRead, POLLIN, 0};
    if (::poll(&wake, 1, AMsecs) > 0) {
        char bytes[16];
        while (::read(gWakeRead, bytes, sizeof bytes) > 0) {
        }
    }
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
