#pragma once
// The number of heaps (glibc's arenas) the program's threads allocate from. By default glibc
// gives up to eight per core, and a folder's items, made by the threads that read its pages (up
// to eight at once), spread over as many heaps as threads. The items of the next folder then land
// in other heaps than the holes the last one left, and each heap keeps pages of its own.

// Lets the threads share as many heaps as there are cores, at most four. Call it first in main(),
// before any thread is started; without glibc it does nothing.
void ShareHeapsAmongThreads();
