#pragma once
// Large structures that go away without the caller waiting: a folder of 100,000 items takes tens
// of milliseconds to free. Its many small blocks, freed, leave holes in the heap, which stay with
// the process (and serve its later blocks) until given back.
#include <functional>
#include <memory>
#include <utility>

// Hands ADispose (which holds what is to go) to a pool thread, which runs it. What is handed over
// passes through a queue under a mutex, not through the pool's task, so that the hand-over is
// plain to the thread checkers too.
void DisposeBesideQueued(std::function<void()> ADispose);

// Gives the memory freed so far back to the system, on a pool thread. The pages given back are
// new pages again to the blocks that come after: the caller chooses a time when no large
// structure is about to be made.
void GiveBackFreedMemory();

// Destroys AObject on a pool thread.
template <typename T> void DisposeBeside(T&& AObject) {
    // The task holds the only reference: the object never goes on the caller's thread, which
    // would happen if the caller's reference outlived the task's.
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(AObject));
    DisposeBesideQueued([held = std::move(held)]() mutable { held.reset(); });
}
