// A small pool of worker threads for the hydraulic solver's per-link and
// per-node work on large networks. A task is an index range cut into
// chunks of a fixed size; the caller and the workers take chunks until none
// is left, and the call returns when every chunk is done. The chunks must be
// independent of each other: the results then do not depend on the number
// of threads or on which thread took which chunk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace aq {


// Networks with fewer links than this do their per-link work on one thread.
constexpr int THREADED_LINK_COUNT = 20000;

class WorkerPool {
public:
    // threads counts the caller: a pool of n starts n - 1 workers.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int size() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls fn(begin, end) on consecutive pieces of [first, last) that
    // together cover it once.
    template <class Fn>
    void run(int first, int last, Fn &&fn) {
        using F = std::remove_reference_t<Fn>;
        auto call = [](void *f, int b, int e) { (*static_cast<F *>(f))(b, e); };
        dispatch(first, last, call, const_cast<void *>(static_cast<const void *>(&fn)));
    }

    // Lets the workers sleep at once instead of looking for the next task
    // for a while: for a long stretch of work on the calling thread (or on
    // threads of others). The next task wakes them.
    void rest();

    // Calls fn(task) for each task 0 .. count - 1, each on whichever
    // thread takes it.
    template <class Fn>
    void run_tasks(int count, Fn &&fn) {
        using F = std::remove_reference_t<Fn>;
        auto call = [](void *f, int b, int e) {
            for (int task = b; task < e; ++task) (*static_cast<F *>(f))(task);
        };
        dispatch(0, count, call, const_cast<void *>(static_cast<const void *>(&fn)), 1);
    }

private:
    using Call = void (*)(void *, int, int);
    // chunk > 0: pieces of that many indexes, also for a short range.
    void dispatch(int first, int last, Call call, void *fn, int chunk = 0);
    // Takes and works on chunks of the task of `generation` until none is
    // left, or until that task is no longer the current one.
    void take_chunks(uint32_t generation);
    void work();
    void stop_workers();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_;  // a new task, or the end
    std::condition_variable done_;   // every chunk of the task is done
    int sleeping_ = 0;               // workers waiting on start_ (under mutex_)
    bool caller_waiting_ = false;    // the caller waits on done_ (under mutex_)
    std::atomic<bool> stop_{false};
    std::atomic<bool> resting_{false};
    // The task's generation (high 32 bits) and its next chunk (low 32 bits):
    // a chunk is taken by moving the chunk number on within the same
    // generation, so that a thread still holding an older task takes none.
    std::atomic<uint64_t> claim_{0};
    std::atomic<int> chunks_done_{0};
    // The current task, written before its generation is published.
    std::atomic<Call> call_{nullptr};
    std::atomic<void *> fn_{nullptr};
    std::atomic<int> first_{0}, last_{0}, chunk_{1}, chunks_{0};
};

}  // namespace aq
