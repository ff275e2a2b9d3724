#include "QuillbeamPlatform/ManualBackgroundWork.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/ThreadBackgroundWork.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;

// A door the work waits at until the test opens it; a test that fails gives up after a while.
class Gate {
public:
    void arrive() {
        const std::lock_guard lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
    }
    bool waitForArrival() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [this] { return arrived_; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool waitUntilOpen() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

TEST(ThreadBackgroundWorkTest, RunsOffTheMainThreadAndReportsThroughTheMailbox) {
    ManualEventLoop loop;
    ThreadBackgroundWork background;
    std::thread::id ranOn;
    std::thread::id reportedOn;
    ASSERT_TRUE(background.run([&, mailbox = loop.mailbox()] {
        ranOn = std::this_thread::get_id();
        mailbox.post([&] { reportedOn = std::this_thread::get_id(); });
    }));
    ASSERT_TRUE(loop.waitForPosted(5s));
    loop.runUntilIdle();
    background.stop();
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
}

TEST(ThreadBackgroundWorkTest, StopWaitsForWorkThatBegan) {
    ThreadBackgroundWork background;
    Gate gate;
    std::atomic<bool> finished = false;
    ASSERT_TRUE(background.run([&] {
        gate.arrive();
        gate.waitUntilOpen();
        finished = true;
    }));
    ASSERT_TRUE(gate.waitForArrival());
    // Opened only once stop() has begun, so stop() cannot return before the work is through.
    std::thread opener([&] {
        while (!background.isStopped()) std::this_thread::yield();
        gate.open();
    });
    background.stop();
    EXPECT_TRUE(finished);
    opener.join();
    EXPECT_EQ(background.threadCount(), 0u);
}

TEST(ThreadBackgroundWorkTest, StoppedRefusesWork) {
    ThreadBackgroundWork background;
    background.stop();
    background.stop();
    EXPECT_TRUE(background.isStopped());
    EXPECT_FALSE(background.run([] { FAIL(); }));
    EXPECT_FALSE(ThreadBackgroundWork().run({}));
}

TEST(ThreadBackgroundWorkTest, FinishedThreadsAreJoinedAndAnEscapedFailureEndsOnlyItsWork) {
    ManualEventLoop loop;
    ThreadBackgroundWork background;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(background.run([mailbox = loop.mailbox()] {
            mailbox.post([] {});
            throw std::runtime_error("escaped");
        }));
        ASSERT_TRUE(loop.waitForPosted(5s));
        loop.runUntilIdle();
    }
    // Each run joined the threads that had ended before it; at most the ones still ending remain.
    EXPECT_LE(background.threadCount(), 3u);
    background.stop();
    EXPECT_EQ(background.threadCount(), 0u);
}

TEST(ThreadBackgroundWorkTest, WorkCannotWaitForItself) {
    ManualEventLoop loop;
    ThreadBackgroundWork background;
    std::string failure;
    ASSERT_TRUE(background.run([&, mailbox = loop.mailbox()] {
        try {
            background.stop();
        } catch (const std::logic_error& error) {
            failure = error.what();
        }
        mailbox.post([] {});
    }));
    ASSERT_TRUE(loop.waitForPosted(5s));
    background.stop();
    EXPECT_EQ(failure, "background work cannot wait for itself");
}

TEST(ThreadBackgroundWorkTest, DestructionWaitsForRunningWork) {
    std::atomic<bool> finished = false;
    Gate gate;
    {
        ThreadBackgroundWork background;
        ASSERT_TRUE(background.run([&] {
            gate.arrive();
            gate.waitUntilOpen();
            finished = true;
        }));
        ASSERT_TRUE(gate.waitForArrival());
        gate.open();
    }
    EXPECT_TRUE(finished);
}

TEST(ManualBackgroundWorkTest, RunsQueuedWorkInOrderOnTheCallingThread) {
    ManualBackgroundWork background;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    ASSERT_TRUE(background.run([&] {
        order.push_back(1);
        threads.push_back(std::this_thread::get_id());
        EXPECT_TRUE(background.run([&] { order.push_back(3); }));
    }));
    ASSERT_TRUE(background.run([&] { order.push_back(2); throw std::runtime_error("escaped"); }));
    EXPECT_FALSE(background.run({}));
    EXPECT_EQ(background.queuedCount(), 2u);
    EXPECT_TRUE(order.empty());

    EXPECT_TRUE(background.runNext());
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_EQ(background.runAll(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_FALSE(background.runNext());
}

TEST(ManualBackgroundWorkTest, StopDropsWhatHasNotBegunAndRefusesMore) {
    ManualBackgroundWork background;
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = captured;
    ASSERT_TRUE(background.run([captured] { FAIL(); }));
    captured.reset();
    background.stop();
    EXPECT_TRUE(background.isStopped());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(background.queuedCount(), 0u);
    EXPECT_FALSE(background.run([] { FAIL(); }));
    EXPECT_EQ(background.runAll(), 0u);
}

}  // namespace
}  // namespace quillbeam
