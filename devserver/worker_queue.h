#pragma once

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devserver {

// A worker per connection, started as connections come, up to a bound;
// beyond it connections wait their turn. A fixed small pool let a few slow
// clients hold every worker while the others waited.
//
// A connection holds its worker while the client keeps it alive, so a job
// left waiting for a busy worker waits seconds. Each waiting job therefore
// has a free worker of its own: a worker counts as free from its start
// until it takes a job, woken or not, and a new one starts whenever the
// waiting jobs outnumber the free ones.
class WorkerQueue : public httplib::TaskQueue {
public:
    explicit WorkerQueue(int maxWorkers) : max_(std::max(1, maxWorkers)) {}
    ~WorkerQueue() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (int(jobs_.size()) > free_ && int(threads_.size()) < max_) {
            ++free_;
            threads_.emplace_back([this] { work(); });
        }
        cv_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, nothing left
            --free_;
            auto fn = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
            ++free_;
        }
    }

    const int max_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    int free_ = 0;
    bool stopping_ = false;
};

}  // namespace devserver
