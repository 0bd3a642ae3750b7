#pragma once

#include <cstddef>
#include <functional>

namespace zeb {

// Runs independent pieces of work on every core at once and returns when all are done. The
// calling thread takes its share, so a call never waits for a free thread; helper threads are
// shared by all calls and kept for the whole run.
class ParallelWork {
public:
    // Calls `work(i)` for every i below `count`, each exactly once, on one thread per core at
    // most, the caller's included.
    static void forEach(std::size_t count, const std::function<void(std::size_t)>& work);
};

} // namespace zeb
