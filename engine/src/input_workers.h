// Helper threads of the input reader: made for one reading of a large file
// and joined when it ends. Each job runs one function on every helper; the
// reader's own thread does its share meanwhile and then waits for them.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <exception>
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
        finish([&] { piece(pieces - 1); });
    }

    // Runs the jobs, each once, spread over the helpers and the caller's
    // thread, and returns when all are done.
    void run_each(const std::vector<std::function<void()>> &jobs) {
        const size_t threads = static_cast<size_t>(helpers()) + 1;
        start([&](int helper) {
            for (size_t i = static_cast<size_t>(helper); i < jobs.size(); i += threads) jobs[i]();
        });
        finish([&] {
            for (size_t i = threads - 1; i < jobs.size(); i += threads) jobs[i]();
        });
    }

    // Does the caller's share of the job started last, then waits for the
    // helpers: the job's data lives until they are done, whatever throws.
    template <class F>
    void finish(F own_share) {
        std::exception_ptr own;
        try {
            own_share();
        } catch (...) {
            own = std::current_exception();
        }
        wait();
        if (own) std::rethrow_exception(own);
    }

    // Waits until every helper has finished the job started last; passes on
    // the first exception one of them met (out of memory, say).
    void wait() {
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [this] { return busy_ == 0; });
            std::swap(failure, failure_);
        }
        if (failure) std::rethrow_exception(failure);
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
            std::exception_ptr failure;
            try {
                job(index);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (failure && !failure_) failure_ = failure;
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
    std::exception_ptr failure_;  // the first exception of a helper's job
    unsigned long generation_ = 0;
    int busy_ = 0;
    bool quit_ = false;
};

}  // namespace aq
