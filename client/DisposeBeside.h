#pragma once
// Large structures that go away without the caller waiting: a folder of 100,000 items takes tens
// of milliseconds to free, and its many small blocks, freed, leave holes over the heaps of the
// threads that made them, which stay with the process unless given back.
#include <QThreadPool>
#include <malloc.h>
#include <memory>
#include <utility>

// Destroys AObject on a pool thread, then gives the memory freed back to the system.
template <typename T> void DisposeBeside(T&& AObject) {
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(AObject));
    QThreadPool::globalInstance()->start([held]() mutable {
        held.reset();
        ::malloc_trim(0);
    });
}
