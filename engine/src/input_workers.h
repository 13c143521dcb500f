// Helper threads of the input reader: made for one reading of a large file
// and joined when it ends. Each job runs one function on every helper; the
// reader's own thread does its share meanwhile and then waits for them.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace aq {

class InputWorkers {
public:
    // `helpers` threads besides the caller's; none starts when a thread
    // cannot be made (the work then runs on the caller's thread only).
    explicit InputWorkers(int helpers) {
        try {
            for (int i = 0; i < helpers; ++i) threads_.emplace_back([this, i] { serve(i); });
        } catch (...) {
            stop();
            threads_.clear();
        }
    }
    ~InputWorkers() { stop(); }
    InputWorkers(const InputWorkers &) = delete;
    InputWorkers &operator=(const InputWorkers &) = delete;

    int helpers() const { return static_cast<int>(threads_.size()); }

    // Runs job(helper) on every helper thread; returns at once.
    void start(std::function<void(int)> job) {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        busy_ = helpers();
        ++generation_;
        wake_.notify_all();
    }
    // Calls f(begin, end) on pieces of [0, count) in parallel: one piece per
    // helper and one on the caller's thread.
    template <class F>
    void for_pieces(size_t count, F f) {
        for_numbered_pieces(count, [&](size_t, size_t begin, size_t end) { f(begin, end); });
    }
    // The same with each piece's number: f(piece, begin, end), pieces
    // numbered from 0 in the order of their ranges.
    template <class F>
    void for_numbered_pieces(size_t count, F f) {
        const size_t pieces = static_cast<size_t>(helpers()) + 1;
        auto piece = [&](size_t i) {
            const size_t begin = count / pieces * i + std::min(i, count % pieces);
            const size_t end = begin + count / pieces + (i < count % pieces ? 1 : 0);
            if (begin < end) f(i, begin, end);
        };
        start([&](int helper) { piece(static_cast<size_t>(helper)); });
        piece(pieces - 1);
        wait();
    }

    // Runs the jobs, each once, spread over the helpers and the caller's
    // thread, and returns when all are done.
    void run_each(const std::vector<std::function<void()>> &jobs) {
        const size_t threads = static_cast<size_t>(helpers()) + 1;
        start([&](int helper) {
            for (size_t i = static_cast<size_t>(helper); i < jobs.size(); i += threads) jobs[i]();
        });
        for (size_t i = threads - 1; i < jobs.size(); i += threads) jobs[i]();
        wait();
    }

    // Waits until every helper has finished the job started last.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
    }

private:
    void serve(int index) {
        unsigned long seen = 0;
        for (;;) {
            std::function<void(int)> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
                job = job_;
            }
            job(index);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_all();
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            wake_.notify_all();
        }
        for (std::thread &t : threads_)
            if (t.joinable()) t.join();
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void(int)> job_;
    unsigned long generation_ = 0;
    int busy_ = 0;
    bool quit_ = false;
};

}  // namespace aq
