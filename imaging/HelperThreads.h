#pragma once
// A few threads that stay for the life of the program and help one caller at a time with work it
// shares out (shrinking a picture by rows). Threads that are already running start at once, where
// a thread started per call would, on a busy machine, wait behind the others before its first
// turn. They are plain standard threads, so that the hand-over is visible to the thread
// sanitizer (Qt's pool hands work over under locks it cannot see).
#include <functional>

namespace zumoimaging {

// How many helpers there are: one fewer than the processor's threads, at most 15.
int HelperCount();
// Runs ATask on the calling thread and on up to AHelpers helpers at once, and returns when every
// run has ended. A helper that has not picked the task up by the time the caller's own run ends
// is not waited for, and while another caller has the helpers this one runs alone. ATask must
// take its share of the work until none is left, so that any number of runs does it all.
void RunWithHelpers(const std::function<void()>& ATask, int AHelpers);

} // namespace zumoimaging
