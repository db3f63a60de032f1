#pragma once
// Large structures that go away without the caller waiting: a folder of 100,000 items takes tens
// of milliseconds to free, and its many small blocks, freed, leave holes over the heaps of the
// threads that made them, which stay with the process unless given back.
#include <functional>
#include <memory>
#include <utility>

// Hands ADispose (which holds what is to go) to a pool thread, which runs it and then gives the
// memory freed back to the system. What is handed over passes through a queue under a mutex, not
// through the pool's task, so that the hand-over is plain to the thread checkers too.
void DisposeBesideQueued(std::function<void()> ADispose);

// Destroys AObject on a pool thread, then gives the memory freed back to the system.
template <typename T> void DisposeBeside(T&& AObject) {
    // The task holds the only reference: the object never goes on the caller's thread, which
    // would happen if the caller's reference outlived the task's.
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(AObject));
    DisposeBesideQueued([held = std::move(held)]() mutable { held.reset(); });
}
