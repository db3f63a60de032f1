/*
 * Caps glibc's arenas at one; other C libraries compile nothing here.
 */
#include "client/HeapArenas.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void ShareOneHeapAmongThreads() {
#ifdef __GLIBC__
    ::mallopt(M_ARENA_MAX, 1);
#endif
}
