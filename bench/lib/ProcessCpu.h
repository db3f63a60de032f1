// The processor time of the whole process (every thread, user and system): beside the wall-clock
// times of the benchmarks, the work a run took, which other jobs on a shared machine sway less.
#pragma once

#include <QtGlobal>
#include <sys/resource.h>

namespace bench {

inline qint64 ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

} // namespace bench
