#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;

TEST(LifetimeTest, TokensLiveUntilTheirLifeEnds) {
    EXPECT_FALSE(LifetimeToken().alive());
    LifetimeToken outlived;
    {
        Lifetime life;
        const LifetimeToken first = life.token();
        outlived = first;
        EXPECT_TRUE(first.alive());
        life.renew();
        EXPECT_FALSE(first.alive());
        EXPECT_TRUE(life.token().alive());
        outlived = life.token();
    }
    EXPECT_FALSE(outlived.alive());
}

// Each way of posting, with a guard: what it schedules runs while the owner lives and not after.
struct GuardedPost {
    const char* label;
    std::function<void(ManualEventLoop&, const LifetimeToken&, EventLoop::Task)> post;
};

const GuardedPost kGuardedPosts[] = {
    {"post", [](ManualEventLoop& loop, const LifetimeToken& owner, EventLoop::Task task) {
         loop.post(owner, std::move(task));
     }},
    {"postAt", [](ManualEventLoop& loop, const LifetimeToken& owner, EventLoop::Task task) {
         loop.postAt(loop.now() + 10ms, owner, std::move(task));
     }},
    {"postAfter", [](ManualEventLoop& loop, const LifetimeToken& owner, EventLoop::Task task) {
         loop.postAfter(10ms, owner, std::move(task));
     }},
    {"repeatEvery", [](ManualEventLoop& loop, const LifetimeToken& owner, EventLoop::Task task) {
         loop.repeatEvery(10ms, owner, std::move(task));
     }},
    {"postFromAnyThread", [](ManualEventLoop& loop, const LifetimeToken& owner, EventLoop::Task task) {
         std::thread([&loop, owner, task = std::move(task)]() mutable {
             loop.postFromAnyThread(owner, std::move(task));
         }).join();
     }},
    {"mailbox", [](ManualEventLoop& loop, const LifetimeToken& owner, EventLoop::Task task) {
         std::thread([mailbox = loop.mailbox(), owner, task = std::move(task)]() mutable {
             EXPECT_TRUE(mailbox.post(owner, std::move(task)));
         }).join();
     }},
};

TEST(EventLoopLifetimeTest, GuardedWorkRunsOnlyWhileItsOwnerLives) {
    for (const auto& way : kGuardedPosts) {
        SCOPED_TRACE(way.label);
        ManualEventLoop loop;
        int ran = 0;
        Lifetime kept;
        way.post(loop, kept.token(), [&] { ++ran; });
        {
            Lifetime gone;
            way.post(loop, gone.token(), [&] { ran += 100; });
        }
        loop.advance(15ms);
        EXPECT_EQ(ran, 1);
    }
}

TEST(EventLoopLifetimeTest, OwnerAlreadyGoneSchedulesNothing) {
    ManualEventLoop loop;
    const LifetimeToken dead;
    loop.post(dead, [] { FAIL(); });
    EXPECT_FALSE(loop.postAt(loop.now(), dead, [] { FAIL(); }).isPending());
    EXPECT_FALSE(loop.postAfter(1ms, dead, [] { FAIL(); }).isPending());
    EXPECT_FALSE(loop.repeatEvery(1ms, dead, [] { FAIL(); }).isPending());
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_THROW(loop.repeatEvery(0ms, dead, [] {}), std::invalid_argument);
}

TEST(EventLoopLifetimeTest, RepeatingTimerStopsItselfOnceItsOwnerIsGone) {
    ManualEventLoop loop;
    int ticks = 0;
    std::optional<Lifetime> owner(std::in_place);
    const TaskHandle timer = loop.repeatEvery(10ms, owner->token(), [&] { ++ticks; });
    loop.advance(25ms);
    owner.reset();
    EXPECT_TRUE(timer.isPending());
    loop.advance(10ms);
    EXPECT_FALSE(timer.isPending());
    EXPECT_EQ(loop.pendingCount(), 0u);
    loop.advance(1s);
    EXPECT_EQ(ticks, 2);
}

TEST(EventLoopCancelTest, CancellingReleasesTheTaskAtOnce) {
    for (const bool repeating : {false, true}) {
        SCOPED_TRACE(repeating ? "repeating" : "one-shot");
        ManualEventLoop loop;
        auto captured = std::make_shared<int>(0);
        const std::weak_ptr<int> watch = captured;
        TaskHandle handle = repeating ? loop.repeatEvery(1h, [captured] {}) : loop.postAfter(1h, [captured] {});
        captured.reset();
        EXPECT_FALSE(watch.expired());
        handle.cancel();
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(loop.pendingCount(), 0u);
        EXPECT_EQ(loop.nextDue(), std::nullopt);
    }
}

TEST(EventLoopCancelTest, HandlesOutliveTheirLoop) {
    TaskHandle oneShot;
    TaskHandle repeating;
    {
        ManualEventLoop loop;
        oneShot = loop.postAfter(1s, [] {});
        repeating = loop.repeatEvery(1s, [] {});
    }
    oneShot.cancel();
    repeating.cancel();
    EXPECT_FALSE(oneShot.isPending());
    EXPECT_FALSE(repeating.isPending());
}

// Destroying the loop releases its tasks; what their captures do on the way out finds a closed loop.
TEST(EventLoopCancelTest, TasksReleasedWithTheLoopMayPostAndCancel) {
    struct Farewell {
        ManualEventLoop* loop;
        TaskHandle* other;
        ~Farewell() {
            loop->post([] {});
            other->cancel();
            EXPECT_FALSE(loop->postAfter(1ms, [] {}).isPending());
        }
    };
    TaskHandle other;
    {
        ManualEventLoop loop;
        auto farewell = std::make_shared<Farewell>(&loop, &other);
        loop.postAfter(1s, [farewell] {});
        other = loop.postAfter(2s, [] {});
        loop.postAfter(3s, [farewell] {});
    }
    EXPECT_FALSE(other.isPending());
}

TEST(EventLoopCloseTest, AClosedLoopTakesNoNewWorkButKeepsWhatItHolds) {
    ManualEventLoop loop;
    int ran = 0;
    loop.postAfter(5ms, [&] { ++ran; });
    const LoopMailbox mailbox = loop.mailbox();
    EXPECT_FALSE(loop.isClosed());
    loop.close();
    loop.close();
    EXPECT_TRUE(loop.isClosed());

    Lifetime owner;
    loop.post([&] { ran += 10; });
    loop.post(owner.token(), [&] { ran += 10; });
    EXPECT_FALSE(loop.postAfter(1ms, [&] { ran += 10; }).isPending());
    EXPECT_FALSE(loop.postAt(loop.now(), owner.token(), [&] { ran += 10; }).isPending());
    EXPECT_FALSE(loop.repeatEvery(1ms, [&] { ran += 10; }).isPending());
    std::thread([&] {
        loop.postFromAnyThread([&] { ran += 10; });
        EXPECT_FALSE(mailbox.post([&] { ran += 10; }));
    }).join();
    EXPECT_FALSE(loop.waitForPosted(1ms));
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.advance(1s);
    EXPECT_EQ(ran, 1);
}

TEST(EventLoopCloseTest, AMailboxOutlivesItsLoop) {
    EXPECT_FALSE(LoopMailbox().post([] {}));
    LoopMailbox mailbox;
    {
        ManualEventLoop loop;
        mailbox = loop.mailbox();
        EXPECT_TRUE(mailbox.post([] {}));
        EXPECT_EQ(loop.pendingCount(), 1u);
    }
    std::thread([&] { EXPECT_FALSE(mailbox.post([] { FAIL(); })); }).join();
}

// A worker posting as fast as it can while the loop closes: every post it was told was taken is in
// the loop, and once refused it stays refused.
TEST(EventLoopCloseTest, ClosingWhileAnotherThreadPostsLosesNothingItTook) {
    ManualEventLoop loop;
    std::atomic<int> taken = 0;
    std::atomic<bool> refused = false;
    std::atomic<bool> started = false;
    std::thread worker([&, mailbox = loop.mailbox()] {
        while (!refused) {
            if (mailbox.post([] {})) {
                ++taken;
                started = true;
            } else {
                refused = true;
            }
        }
    });
    while (!started) {
        std::this_thread::yield();
    }
    loop.close();
    worker.join();
    EXPECT_FALSE(loop.mailbox().post([] {}));
    EXPECT_EQ(loop.pendingCount(), static_cast<std::size_t>(taken.load()));
}

}  // namespace
}  // namespace quillbeam
