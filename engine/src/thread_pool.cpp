// A fixed pool of worker threads. A run is a range of chunks claimed one at
// a time through an atomic counter, so threads that finish early take over
// from slower ones; the caller works on its own run too, then waits only for
// the workers that joined it.

#include "thread_pool.h"

#include <algorithm>
#include <atomic>
#include <memory>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define DUOSTAT_ENGINE_NO_THREADS 1
#else
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace duostat_engine {
namespace {

struct Run {
    std::int64_t count;
    std::int64_t grain;
    std::int64_t chunks;
    const std::function<void(std::int64_t, std::int64_t)>* body;
    std::atomic<std::int64_t> next{0};  // the next chunk to claim
    std::atomic<std::int64_t> done{0};  // items of the chunks finished
    std::atomic<bool> stop{false};
    std::int32_t helpersWanted = 0;
    // Under the pool's lock: set when the caller stops waiting for helpers to
    // join; the workers still on the run.
    bool closed = false;
    std::int32_t active = 0;
};

// Runs chunk `chunk` of `run` (claimed by the caller); returns its items.
std::int64_t RunChunk(Run& run, std::int64_t chunk) {
    const std::int64_t begin = chunk * run.grain;
    const std::int64_t end = std::min(run.count, begin + run.grain);
    (*run.body)(begin, end);
    run.done.fetch_add(end - begin, std::memory_order_relaxed);
    return end - begin;
}

// Claims one chunk of `run` and runs it; returns its items, 0 when none is
// left or the run was stopped.
std::int64_t RunOneChunk(Run& run) {
    if (run.stop.load(std::memory_order_relaxed)) return 0;
    const std::int64_t chunk = run.next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= run.chunks) return 0;
    return RunChunk(run, chunk);
}

thread_local bool insideBody = false;

#if !defined(DUOSTAT_ENGINE_NO_THREADS)

class Pool {
  public:
    static Pool& Instance() {
        // Never destroyed: workers may still wait on it while the process
        // exits.
        static Pool* pool = new Pool();
        return *pool;
    }

    std::int32_t Size() const { return static_cast<std::int32_t>(workers_.size()); }

    // Offers `run` to up to run.helpersWanted workers.
    void Offer(const std::shared_ptr<Run>& run) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (std::int32_t i = 0; i < run->helpersWanted; ++i) queue_.push_back(run);
        }
        if (run->helpersWanted == 1) {
            wake_.notify_one();
        } else {
            wake_.notify_all();
        }
    }

    // Lets no further worker join `run` and waits for those on it to leave;
    // every chunk that was claimed is then done.
    void Close(Run& run) {
        std::unique_lock<std::mutex> lock(mutex_);
        run.closed = true;
        done_.wait(lock, [&] { return run.active == 0; });
    }

  private:
    Pool() {
        const std::int32_t cores = CoreCount();
        for (std::int32_t i = 1; i < cores; ++i) {
            try {
                workers_.emplace_back([this] { Serve(); });
            } catch (...) {
                break;  // fewer workers: the callers do the rest
            }
        }
        for (std::thread& worker : workers_) worker.detach();
    }

    void Serve() {
        insideBody = true;
        for (;;) {
            std::shared_ptr<Run> run;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return !queue_.empty(); });
                run = std::move(queue_.front());
                queue_.pop_front();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (run->closed) continue;
                ++run->active;
            }
            while (RunOneChunk(*run) > 0) {
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --run->active;
            }
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Run>> queue_;
    std::vector<std::thread> workers_;
};

#endif

}  // namespace

bool ParallelFor(std::int64_t count, std::int64_t grain, std::int32_t threads,
                 const std::function<void(std::int64_t, std::int64_t)>& body,
                 const std::function<bool(std::int64_t)>& progress) {
    if (count <= 0) return true;
    grain = std::max<std::int64_t>(grain, 1);
    auto run = std::make_shared<Run>();
    run->count = count;
    run->grain = grain;
    run->chunks = (count + grain - 1) / grain;
    run->body = &body;
    std::int32_t wanted = threads <= 0 ? CoreCount() : threads;
    wanted = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, run->chunks));
    // The caller takes the first chunk before any helper can, so that it
    // runs at least one and reports progress at least once.
    const std::int64_t first = run->next.fetch_add(1, std::memory_order_relaxed);
#if !defined(DUOSTAT_ENGINE_NO_THREADS)
    if (wanted > 1 && !insideBody) {
        Pool& pool = Pool::Instance();
        run->helpersWanted = std::min(wanted - 1, pool.Size());
        if (run->helpersWanted > 0) pool.Offer(run);
    }
#endif
    const bool wasInside = insideBody;
    insideBody = true;
    bool completed = true;
    for (std::int64_t items = RunChunk(*run, first); items > 0; items = RunOneChunk(*run)) {
        if (progress && !progress(std::min(count, run->done.load(std::memory_order_relaxed)))) {
            run->stop.store(true, std::memory_order_relaxed);
            completed = false;
            break;
        }
    }
    insideBody = wasInside;
#if !defined(DUOSTAT_ENGINE_NO_THREADS)
    if (run->helpersWanted > 0) Pool::Instance().Close(*run);
#endif
    return completed && !run->stop.load(std::memory_order_relaxed);
}

}  // namespace duostat_engine
