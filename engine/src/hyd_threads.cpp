#include "hyd_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

namespace aq {

namespace {

constexpr int MAX_THREADS = 8;

// Chunks per thread of a task: enough for a thread that starts late to
// leave its share to the others.
constexpr int CHUNKS_PER_THREAD = 8;
constexpr int MIN_CHUNK = 1024;

// How long a thread keeps looking for the next task (a worker) or for the
// end of the others' chunks (the caller) before it goes to sleep. The
// passes of one trial follow each other closely, and waking a sleeping
// thread takes longer than most of them.
constexpr std::chrono::microseconds SPIN_TIME{500};

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until ready() holds or the spin time is over; returns ready().
template <class Ready>
bool spin_until(Ready ready) {
    auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    while (!ready()) {
        for (int i = 0; i < 64; ++i) {
            pause();
            if (ready()) return true;
        }
        if (std::chrono::steady_clock::now() > until) return ready();
    }
    return true;
}

uint32_t generation_of(uint64_t claim) { return static_cast<uint32_t>(claim >> 32); }

}  // namespace


WorkerPool::WorkerPool(int threads) {
    int workers = std::clamp(threads, 1, MAX_THREADS) - 1;
    workers_.reserve(static_cast<size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // Fewer threads than asked for: the ones started share the chunks.
    }
}

WorkerPool::~WorkerPool() { stop_workers(); }

void WorkerPool::stop_workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    start_.notify_all();
    for (std::thread &t : workers_) t.join();
    workers_.clear();
}

void WorkerPool::dispatch(int first, int last, Call call, void *fn, int chunk) {
    if (first >= last) return;
    const int64_t n = static_cast<int64_t>(last) - first;
    if (workers_.empty() || (chunk == 0 && n < 2 * MIN_CHUNK) || n == 1) {
        call(fn, first, last);
        return;
    }
    const int64_t wanted = static_cast<int64_t>(size()) * CHUNKS_PER_THREAD;
    if (chunk == 0) chunk = static_cast<int>(std::max<int64_t>(MIN_CHUNK, (n + wanted - 1) / wanted));
    const int chunks = static_cast<int>((n + chunk - 1) / chunk);
    // The last task is closed before its fields are overwritten: a worker
    // still in it that reads any of the new fields then finds its
    // generation gone (the fences order the two), instead of taking a chunk
    // of a task that is half the old one and half the new. The closed
    // generation is one of its own, so that a worker woken by it takes none.
    const uint32_t generation = generation_of(claim_.load()) + 2;
    claim_.store((static_cast<uint64_t>(generation - 1) << 32) | 0xffffffffu, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    call_.store(call, std::memory_order_relaxed);
    fn_.store(fn, std::memory_order_relaxed);
    first_.store(first, std::memory_order_relaxed);
    last_.store(last, std::memory_order_relaxed);
    chunk_.store(chunk, std::memory_order_relaxed);
    chunks_.store(chunks, std::memory_order_relaxed);
    chunks_done_.store(0, std::memory_order_relaxed);
    resting_.store(false, std::memory_order_relaxed);
    claim_.store(static_cast<uint64_t>(generation) << 32, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sleeping_ > 0) start_.notify_all();
    }
    take_chunks(generation);
    auto finished = [this, chunks] { return chunks_done_.load(std::memory_order_acquire) == chunks; };
    if (spin_until(finished)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    caller_waiting_ = true;
    done_.wait(lock, finished);
    caller_waiting_ = false;
}

void WorkerPool::rest() { resting_.store(true, std::memory_order_relaxed); }

void WorkerPool::take_chunks(uint32_t generation) {
    // The task is read before any chunk is taken; a chunk taken within the
    // same generation proves that what was read is that task.
    Call call = call_.load(std::memory_order_relaxed);
    void *fn = fn_.load(std::memory_order_relaxed);
    const int first = first_.load(std::memory_order_relaxed);
    const int last = last_.load(std::memory_order_relaxed);
    const int chunk = chunk_.load(std::memory_order_relaxed);
    const int chunks = chunks_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    uint64_t claim = claim_.load(std::memory_order_acquire);
    while (true) {
        if (generation_of(claim) != generation) return;
        const uint32_t index = static_cast<uint32_t>(claim);
        if (index >= static_cast<uint32_t>(chunks)) return;
        if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) continue;
        const int begin = first + static_cast<int>(index) * chunk;
        call(fn, begin, std::min(last, begin + chunk));
        if (chunks_done_.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (caller_waiting_) done_.notify_one();
        }
        claim = claim_.load(std::memory_order_acquire);
    }
}

void WorkerPool::work() {
    uint32_t seen = 0;
    while (true) {
        auto next = [&] {
            return stop_.load(std::memory_order_acquire) ||
                   generation_of(claim_.load(std::memory_order_acquire)) != seen;
        };
        auto next_or_rest = [&] { return next() || resting_.load(std::memory_order_relaxed); };
        if (!spin_until(next_or_rest) || !next()) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleeping_;
            start_.wait(lock, next);
            --sleeping_;
        }
        if (stop_.load()) return;
        seen = generation_of(claim_.load(std::memory_order_acquire));
        take_chunks(seen);
    }
}

}  // namespace aq
