// The engine's one pool of threads: started at the first parallel run, kept
// for the life of the process, shared by every run (runs from several
// threads at once take turns chunk by chunk). Builds without threads (the
// single-threaded WebAssembly module) run everything on the calling thread.
#ifndef DUOSTAT_ENGINE_THREAD_POOL_H
#define DUOSTAT_ENGINE_THREAD_POOL_H

#include <cstdint>
#include <functional>

#include "processors.h"

namespace duostat_engine {

// Calls body(begin, end) for consecutive chunks of at most `grain` items
// covering [0, count), on up to `threads` threads (0: CoreCount()), the
// calling thread among them; returns when every chunk is done. Each chunk is
// given to exactly one thread; the calling thread runs the first. After
// each chunk that the calling thread finishes, `progress` (when set) is
// called there with the items of every chunk finished so far, by any
// thread; when it returns false no further chunk is started and ParallelFor
// returns false once the running ones end. A ParallelFor inside a body runs
// on its own thread alone.
bool ParallelFor(std::int64_t count, std::int64_t grain, std::int32_t threads,
                 const std::function<void(std::int64_t, std::int64_t)>& body,
                 const std::function<bool(std::int64_t)>& progress = nullptr);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_THREAD_POOL_H
