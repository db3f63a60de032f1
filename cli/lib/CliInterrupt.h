#pragma once
// Ctrl-C while transfers run. While a TCliInterrupt exists, SIGINT (and SIGTERM, the polite
// request to end) only notes the request (and wakes Wait), so that the command can cancel its
// workers, let them put back what they replace and remove their temporary files, and end.
// Threads started through StartBlocked never receive these signals, so no system call of a
// worker is interrupted by them. SIGPIPE is ignored meanwhile: a reader of the progress lines that
// goes away (`zumo get ... | head -1`) must not end the program before its workers have cleaned
// up. One at a time; not nested.
#include <functional>

class TCliInterrupt {
public:
    TCliInterrupt();
    // Restores the handling of SIGINT and SIGPIPE that was in force before.
    ~TCliInterrupt();
    TCliInterrupt(const TCliInterrupt&) = delete;
    TCliInterrupt& operator=(const TCliInterrupt&) = delete;

    // Whether Ctrl-C was pressed since this object was made.
    bool Interrupted() const;
    // Waits AMsecs, or less when Ctrl-C is pressed or Wake is called meanwhile (or was since the
    // last wait).
    void Wait(int AMsecs) const;
    // Ends the wait under way or the next one; any thread, at any time.
    static void Wake();
    // Runs AStart (which starts a thread) with SIGINT and SIGTERM blocked on the calling thread;
    // the new thread keeps that mask, and so do the threads it makes.
    static void StartBlocked(const std::function<void()>& AStart);
};
