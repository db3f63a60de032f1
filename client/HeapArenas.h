#pragma once
// The heaps (glibc's arenas) the program's threads allocate from. By default glibc gives up to
// eight per core, and a folder's items, made by the threads that read its pages (up to eight at
// once), spread over as many heaps as threads. The items of the next folder then land in other
// heaps than the holes the last one left, so that each heap keeps pages of its own, or, with the
// holes given back, the next folder's items fill new pages.

// Lets all threads share one heap, in which the next folder's items fill the holes the last one
// left. Call it first in main(), before any thread is started; without glibc it does nothing.
void ShareOneHeapAmongThreads();
