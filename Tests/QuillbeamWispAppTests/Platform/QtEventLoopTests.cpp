// The one place where a real loop runs: Qt's, with timers of a few milliseconds and bounded waits.

#include "QuillbeamWispApp/Platform/QtEventLoop.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using TimePoint = EventLoop::TimePoint;

// Runs Qt's loop until the condition holds, for at most two seconds. It looks every millisecond
// and never sleeps in between, so the loop's timers fire when they are due.
bool runUntil(const std::function<bool()>& condition) {
    if (condition()) {
        return true;
    }
    QEventLoop waiter;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &waiter, [&] {
        if (condition()) {
            waiter.quit();
        }
    });
    look.start();
    QTimer::singleShot(2000, &waiter, &QEventLoop::quit);
    waiter.exec();
    return condition();
}

// Runs Qt's loop for a while, for checks that something did not happen.
void runFor(std::chrono::milliseconds span) {
    QEventLoop waiter;
    QTimer::singleShot(span, &waiter, &QEventLoop::quit);
    waiter.exec();
}

TEST(QtEventLoopTest, NowIsTheSteadyClock) {
    QtEventLoop loop;
    const TimePoint before = std::chrono::steady_clock::now();
    const TimePoint now = loop.now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, std::chrono::steady_clock::now());
}

TEST(QtEventLoopTest, PostedWorkRunsOnALaterTurnInPostingOrder) {
    QtEventLoop loop;
    std::vector<int> ran;
    loop.post([&] { ran.push_back(1); });
    loop.post([&] { ran.push_back(2); });
    loop.postAfter(-5ms, [&] { ran.push_back(3); });  // counts as now
    loop.postAt(loop.now() - 1s, [&] { ran.push_back(4); });
    loop.post([&] { ran.push_back(5); });
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(runUntil([&] { return ran.size() == 5; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_FALSE(loop.isTimerActive());
}

TEST(QtEventLoopTest, TimersFireNoSoonerThanDueInDueThenPostingOrder) {
    QtEventLoop loop;
    struct Firing {
        std::string label;
        TimePoint due;
        TimePoint at;
    };
    std::vector<Firing> firings;
    const TimePoint start = loop.now();
    const auto at = [&](std::string label, TimePoint due) {
        return loop.postAt(due, [&firings, &loop, label, due] { firings.push_back({label, due, loop.now()}); });
    };
    at("a", start + 6ms);
    at("b", start + 6ms);
    at("c", start + 3ms);
    const TaskHandle d = at("d", start + 6ms);
    EXPECT_TRUE(d.isPending());
    ASSERT_TRUE(runUntil([&] { return firings.size() == 4; }));
    EXPECT_FALSE(d.isPending());
    std::vector<std::string> order;
    for (const Firing& firing : firings) {
        order.push_back(firing.label);
        EXPECT_GE(firing.at, firing.due) << firing.label;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "d"}));
}

TEST(QtEventLoopTest, ARepeatingTimerKeepsToItsGridAndSkipsWhatAStallMissed) {
    QtEventLoop loop;
    constexpr auto interval = 4ms;
    struct Firing {
        TimePoint at;
        TimePoint nextDue;  // re-armed before the task runs
    };
    std::vector<Firing> firings;
    const TimePoint before = loop.now();
    TaskHandle timer = loop.repeatEvery(interval, [&] {
        firings.push_back({loop.now(), loop.nextDue().value()});
        if (firings.size() == 2) {
            // A task that holds the loop for more than two intervals.
            const TimePoint until = loop.now() + 3 * interval + 1ms;
            while (loop.now() < until) {
            }
        }
        if (firings.size() == 6) {
            timer.cancel();
        }
    });
    const TimePoint first = loop.nextDue().value();
    EXPECT_GE(first, before + interval);
    EXPECT_LE(first, loop.now() + interval);
    ASSERT_TRUE(runUntil([&] { return firings.size() == 6; }));
    EXPECT_FALSE(timer.isPending());
    EXPECT_FALSE(loop.isTimerActive());

    TimePoint due = first;
    for (std::size_t k = 0; k < firings.size(); ++k) {
        SCOPED_TRACE(k);
        const Firing& firing = firings[k];
        EXPECT_GE(firing.at, due);
        // On the grid of the start, whatever the jitter: no drift.
        EXPECT_EQ((firing.nextDue - first) % interval, std::chrono::steady_clock::duration::zero());
        EXPECT_GT(firing.nextDue, due);
        // The next firing is the first grid point ahead, never one already missed.
        EXPECT_GT(firing.nextDue + 1ms, firing.at);
        EXPECT_LE(firing.nextDue, firing.at + interval);
        due = firing.nextDue;
    }
    // The stall held the third firing back; the one after it falls on the grid beyond the stall.
    EXPECT_GE(firings[3].nextDue - firings[1].nextDue, 3 * interval);
}

TEST(QtEventLoopTest, CancellingTakesTheWorkOutAndStopsTheTimer) {
    QtEventLoop loop;
    int ran = 0;
    TaskHandle early = loop.postAfter(3ms, [&] { ran += 1; });
    const TimePoint earlyDue = loop.nextDue().value();
    TaskHandle late = loop.postAfter(25ms, [&] { ran += 10; });
    EXPECT_EQ(loop.pendingCount(), 2u);

    early.cancel();
    EXPECT_FALSE(early.isPending());
    EXPECT_EQ(loop.pendingCount(), 1u);
    EXPECT_GT(loop.nextDue().value(), earlyDue);
    EXPECT_TRUE(loop.isTimerActive());

    late.cancel();
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_FALSE(loop.nextDue());
    EXPECT_FALSE(loop.isTimerActive());
    runFor(30ms);
    EXPECT_EQ(ran, 0);

    // A repeating timer cancelled from inside its own task fires no more.
    int firings = 0;
    TaskHandle repeating;
    repeating = loop.repeatEvery(2ms, [&] {
        if (++firings == 3) {
            repeating.cancel();
        }
    });
    bool sentinel = false;
    ASSERT_TRUE(runUntil([&] { return firings == 3; }));
    loop.postAfter(10ms, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(firings, 3);
    EXPECT_FALSE(loop.isTimerActive());
}

TEST(QtEventLoopTest, WorkThatKeepsPostingLeavesQtItsTurn) {
    QtEventLoop loop;
    bool qtRan = false;
    int spins = 0;
    std::function<void()> spin = [&] {
        ++spins;
        if (!qtRan) {
            loop.post(spin);
        }
    };
    loop.post(spin);
    QTimer::singleShot(0, [&] { qtRan = true; });
    ASSERT_TRUE(runUntil([&] { return qtRan; }));
    EXPECT_GT(spins, 0);
}

TEST(QtEventLoopTest, ANestedEventLoopInsideATaskKeepsTheQueueMoving) {
    QtEventLoop loop;
    bool innerRan = false;
    bool outerDone = false;
    bool innerRanInside = false;
    QEventLoop nested;
    // Queued before the task that waits for it, so only the loop's own timer can bring it in.
    loop.postAfter(3ms, [&] {
        innerRan = true;
        nested.quit();
    });
    loop.post([&] {
        QTimer::singleShot(1000, &nested, &QEventLoop::quit);  // a bound, should the queue stall
        nested.exec();
        innerRanInside = innerRan;
        outerDone = true;
    });
    ASSERT_TRUE(runUntil([&] { return outerDone; }));
    EXPECT_TRUE(innerRanInside);
}

TEST(QtEventLoopTest, WorkFromOtherThreadsRunsOnTheLoopsThreadInEachThreadsOrder) {
    QtEventLoop loop;
    constexpr int threads = 4;
    constexpr int perThread = 50;
    std::vector<std::vector<int>> ran(threads);
    int offThread = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                loop.postFromAnyThread([&, t, i] {
                    offThread += QThread::currentThread() != QCoreApplication::instance()->thread() ? 1 : 0;
                    ran[t].push_back(i);
                });
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    const auto total = [&] {
        std::size_t count = 0;
        for (const auto& list : ran) {
            count += list.size();
        }
        return count;
    };
    ASSERT_TRUE(runUntil([&] { return total() == threads * perThread; }));
    EXPECT_EQ(offThread, 0);
    for (const auto& list : ran) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    }
}

TEST(QtEventLoopTest, AClosedLoopTakesNothingNewAndFinishesWhatItHeld) {
    QtEventLoop loop;
    std::vector<std::string> ran;
    loop.postAfter(2ms, [&] { ran.push_back("held"); });
    const LoopMailbox mailbox = loop.mailbox();
    loop.close();

    loop.post([&] { ran.push_back("post"); });
    EXPECT_FALSE(loop.postAfter(1ms, [&] { ran.push_back("postAfter"); }).isPending());
    EXPECT_FALSE(loop.repeatEvery(1ms, [&] { ran.push_back("repeat"); }).isPending());
    std::thread([&] {
        loop.postFromAnyThread([&] { ran.push_back("thread"); });
        EXPECT_FALSE(mailbox.post([&] { ran.push_back("mailbox"); }));
    }).join();

    ASSERT_TRUE(runUntil([&] { return !ran.empty(); }));
    runFor(5ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"held"}));
}

TEST(QtEventLoopTest, AGoneLoopIsHarmlessToWhatOutlivesIt) {
    auto loop = std::make_unique<QtEventLoop>();
    const LoopMailbox mailbox = loop->mailbox();
    int ran = 0;
    auto capture = std::make_shared<int>(0);
    TaskHandle handle = loop->postAfter(1ms, [&ran, capture] { ++ran; });
    // Work from another thread still on its way to the loop when it goes.
    std::thread([&] { loop->postFromAnyThread([&ran] { ++ran; }); }).join();
    loop.reset();

    EXPECT_EQ(capture.use_count(), 1);  // the held task went with the loop, unrun
    handle.cancel();
    EXPECT_FALSE(handle.isPending());
    std::thread([&] { EXPECT_FALSE(mailbox.post([&ran] { ++ran; })); }).join();
    runFor(5ms);
    EXPECT_EQ(ran, 0);
}

TEST(QtEventLoopTest, ThreadsPostingWhileTheLoopClosesNeverReachAHalfGoneLoop) {
    auto loop = std::make_unique<QtEventLoop>();
    std::atomic<int> accepted = 0;
    int ran = 0;
    std::atomic<bool> started = false;
    std::thread poster([&, mailbox = loop->mailbox()] {
        started = true;
        while (mailbox.post([&ran] { ++ran; })) {
            ++accepted;
            std::this_thread::yield();
        }
    });
    while (!started) {
        std::this_thread::yield();
    }
    runFor(2ms);
    loop->close();
    poster.join();
    ASSERT_TRUE(runUntil([&] { return ran == accepted; }));
    loop.reset();
    EXPECT_GT(accepted.load(), 0);
}

}  // namespace
}  // namespace quillbeam
