#include "QuillbeamPlatform/ManualEventLoop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;

struct Recorder {
    ManualEventLoop& loop;
    std::vector<std::string> log;

    EventLoop::Task note(std::string what) {
        return [this, what] { log.push_back(what + "@" + std::to_string(elapsedMs())); };
    }
    long long elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(loop.now() - EventLoop::TimePoint{}).count();
    }
};

TEST(ManualEventLoopTest, RunsWorkInTimeOrderAndSameInstantInPostingOrder) {
    ManualEventLoop loop;
    Recorder recorder{loop, {}};
    loop.postAfter(300ms, recorder.note("c"));
    loop.postAfter(100ms, recorder.note("a"));
    loop.postAfter(300ms, recorder.note("d"));
    loop.postAt(loop.now() + 100ms, recorder.note("b"));
    loop.post(recorder.note("now"));

    loop.advance(299ms);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"now@0", "a@100", "b@100"}));
    loop.advance(1ms);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"now@0", "a@100", "b@100", "c@300", "d@300"}));
    EXPECT_EQ(loop.now(), EventLoop::TimePoint{} + 300ms);
}

TEST(ManualEventLoopTest, RunsWorkScheduledByRunningWorkWhenItFallsDueWithinTheSpan) {
    ManualEventLoop loop;
    Recorder recorder{loop, {}};
    loop.postAfter(100ms, [&] {
        recorder.note("first")();
        loop.post(recorder.note("posted"));
        loop.postAfter(50ms, recorder.note("later"));
        loop.postAfter(500ms, recorder.note("beyond"));
    });
    loop.postAfter(120ms, recorder.note("queued"));

    loop.advance(200ms);
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"first@100", "posted@100", "queued@120", "later@150"}));
    EXPECT_EQ(loop.pendingCount(), 1u);
    EXPECT_EQ(loop.nextDue(), EventLoop::TimePoint{} + 600ms);
}

TEST(ManualEventLoopTest, RunUntilIdleRunsOnlyWhatIsDueWithoutMovingTheClock) {
    ManualEventLoop loop;
    Recorder recorder{loop, {}};
    loop.post([&] {
        recorder.note("one")();
        loop.post(recorder.note("two"));
    });
    loop.postAfter(1ns, recorder.note("future"));
    loop.postAfter(-5s, recorder.note("past"));

    loop.runUntilIdle();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"one@0", "past@0", "two@0"}));
    EXPECT_EQ(loop.now(), EventLoop::TimePoint{});
    EXPECT_EQ(loop.pendingCount(), 1u);
}

TEST(ManualEventLoopTest, CancellingIsHarmlessBeforeAfterAndTwice) {
    ManualEventLoop loop;
    int ran = 0;
    TaskHandle cancelled = loop.postAfter(10ms, [&] { ++ran; });
    TaskHandle kept = loop.postAfter(10ms, [&] { ++ran; });
    EXPECT_TRUE(cancelled.isPending());
    cancelled.cancel();
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());
    EXPECT_EQ(loop.pendingCount(), 1u);

    loop.advance(10ms);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(kept.isPending());
    kept.cancel();
    kept.cancel();
    TaskHandle empty;
    empty.cancel();
    EXPECT_FALSE(empty.isPending());
    loop.advance(1s);
    EXPECT_EQ(ran, 1);
}

TEST(ManualEventLoopTest, WorkCancelledByEarlierWorkAtTheSameInstantDoesNotRun) {
    ManualEventLoop loop;
    bool victimRan = false;
    TaskHandle victim;
    loop.postAfter(5ms, [&] { victim.cancel(); });
    victim = loop.postAfter(5ms, [&] { victimRan = true; });
    loop.advance(5ms);
    EXPECT_FALSE(victimRan);
}

TEST(ManualEventLoopTest, RepeatingTimerKeepsItsGridUntilCancelled) {
    ManualEventLoop loop;
    Recorder recorder{loop, {}};
    TaskHandle timer = loop.repeatEvery(1500ms, recorder.note("tick"));
    loop.postAfter(3000ms, recorder.note("other"));

    loop.advance(4600ms);
    // Each firing is posted when the one before it runs, so "other" (posted at 0) goes first at 3000.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"tick@1500", "other@3000", "tick@3000", "tick@4500"}));
    EXPECT_TRUE(timer.isPending());
    timer.cancel();
    loop.advance(10s);
    EXPECT_EQ(recorder.log.size(), 4u);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(ManualEventLoopTest, RepeatingTimerCanStopItselfFromItsOwnTask) {
    ManualEventLoop loop;
    int ticks = 0;
    TaskHandle timer;
    timer = loop.repeatEvery(100ms, [&] {
        if (++ticks == 3) {
            timer.cancel();
        }
    });
    loop.advance(1s);
    EXPECT_EQ(ticks, 3);
}

TEST(ManualEventLoopTest, RefusesBackwardClockAndEmptyInterval) {
    ManualEventLoop loop;
    EXPECT_THROW(loop.advance(-1ms), std::invalid_argument);
    EXPECT_THROW(loop.repeatEvery(0ms, [] {}), std::invalid_argument);
}

TEST(ManualEventLoopTest, WaitsBoundedForWorkPostedFromAnotherThread) {
    ManualEventLoop loop;
    std::thread::id ranOn;
    std::thread worker([&] { loop.postFromAnyThread([&] { ranOn = std::this_thread::get_id(); }); });

    ASSERT_TRUE(loop.waitForPosted(5s));
    worker.join();
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.runUntilIdle();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(loop.waitForPosted(1ms));
}

TEST(ManualEventLoopTest, WorkFromOtherThreadsJoinsTheQueueBehindWorkAlreadyDue) {
    ManualEventLoop loop;
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    std::thread worker([&] { loop.postFromAnyThread([&] { order.push_back(2); }); });
    worker.join();
    loop.advance(1ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quillbeam
