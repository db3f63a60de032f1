#include "client/HeapArenas.h"

#include <algorithm>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void ShareHeapsAmongThreads() {
#ifdef __GLIBC__
    // As many threads as cores run at once, so that many heaps keep them from waiting on each
    // other's locks; more only spread the memory further.
    constexpr unsigned kMostHeaps = 4;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    ::mallopt(M_ARENA_MAX, int(std::min(cores, kMostHeaps)));
#endif
}
