// The stand-in's workers: a connection holds its worker while the client
// keeps it alive, so a connection left without one waits seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "devserver/worker_queue.h"

namespace {

// Jobs that each wait until all of them run, as connections kept alive hold
// their workers; true when every job ran within the wait.
class Gathering {
public:
    explicit Gathering(int expected) : expected_(expected) {}
    std::function<void()> job() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++running_;
            cv_.notify_all();
            if (!cv_.wait_for(lock, std::chrono::seconds(5), [&] { return running_ >= expected_; })) missed_ = true;
            ++ended_;
            cv_.notify_all();
        };
    }
    bool allRanTogether() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return ended_ >= expected_; });
        return !missed_;
    }

private:
    const int expected_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int running_ = 0;
    int ended_ = 0;
    bool missed_ = false;
};

TEST(WorkerQueue, JobsGivenTogetherEachGetAWorkerAlsoWhenOneIsFree) {
    devserver::WorkerQueue queue(16);
    // First one worker, then free again: the next jobs come while it waits
    // or while it is being woken.
    Gathering first(1);
    queue.enqueue(first.job());
    ASSERT_TRUE(first.allRanTogether());
    for (int round = 0; round < 20; ++round) {
        Gathering together(4);
        for (int i = 0; i < 4; ++i) queue.enqueue(together.job());
        ASSERT_TRUE(together.allRanTogether()) << "round " << round;
    }
    queue.shutdown();
}

TEST(WorkerQueue, BeyondTheBoundJobsWaitTheirTurn) {
    devserver::WorkerQueue queue(2);
    Gathering pair(2);
    queue.enqueue(pair.job());
    queue.enqueue(pair.job());
    Gathering later(1);
    queue.enqueue(later.job());
    EXPECT_TRUE(pair.allRanTogether());
    EXPECT_TRUE(later.allRanTogether());
    queue.shutdown();
}

}  // namespace
