/*
 * Provides the 32-bit millisecond tick and scales worker waits by ZUMO_TIME_SCALE, which is read
 * once on first use. It also holds an optional hook that each retry wait is reported to, guarded
 * by a mutex.
 */
#include "transfer/ZumoTransferTime.h"

#include <QString>
#include <chrono>
#include <cmath>
#include <mutex>

namespace zumotransfer {
namespace {

double ReadScale() {
    bool ok = false;
    const double scale = qEnvironmentVariable("ZUMO_TIME_SCALE").toDouble(&ok);
    // An unparsable value, or one outside (0, 1], falls back to 1.0, so waits are only ever
    // shortened.
    return ok && scale > 0 && scale <= 1 ? scale : 1.0;
}

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

TRetryWaitHook& Hook() {
    static TRetryWaitHook hook;
    return hook;
}

} // namespace

quint32 TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

quint32 TicksSince(quint32 AFrom) {
    // Unsigned subtraction wraps. For example, AFrom 4294967040 and a current tick of 256 give
    // 512.
    return TickCount() - AFrom;
}

double TimeScale() {
    static const double scale = ReadScale();
    return scale;
}

int ScaledMs(int AMsecs) {
    if (AMsecs <= 0)
        return 0;
    // lround and then the floor of 1 stop a short positive wait from becoming 0. With scale 0.01,
    // 30 ms becomes 1 ms.
    return qMax(1, int(std::lround(AMsecs * TimeScale())));
}

void SetRetryWaitHook(TRetryWaitHook AHook) {
    std::lock_guard lock(HookMutex());
    Hook() = std::move(AHook);
}

void NoteRetryWait(int AMsecs) {
    TRetryWaitHook hook;
    {
        std::lock_guard lock(HookMutex());
        // The hook is copied under the lock and called outside it, so a hook that calls
        // SetRetryWaitHook cannot deadlock.
        hook = Hook();
    }
    if (hook)
        hook(AMsecs);
}

} // namespace zumotransfer
