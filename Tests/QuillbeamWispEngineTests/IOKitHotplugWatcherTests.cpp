#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;

class IOKitHotplugWatcherTest : public ::testing::Test {
protected:
    IOKitHotplugWatcherTest() {
        listening = watcher->subscribe([this] { callbacks.push_back(loop.now() - start); });
    }

    // Delivers the notifications that are already posted, without moving the clock.
    void deliver() { loop.runUntilIdle(); }

    ManualEventLoop loop;
    SimWorld world{loop};
    EventLoop::TimePoint start = loop.now();
    std::unique_ptr<IOKitHotplugWatcher> watcher = std::make_unique<IOKitHotplugWatcher>(world.platform(), 300ms);
    std::vector<EventLoop::Duration> callbacks;  // when each callback came, from the start
    Subscription listening;
};

TEST_F(IOKitHotplugWatcherTest, CreatingDoesNotWatch) {
    world.plug(SimDeviceSpec::tryadBluetooth());
    loop.advance(2s);
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(IOKitHotplugWatcherTest, StartingTwiceGivesOneCallbackOneIntervalLater) {
    world.plug(SimDeviceSpec::keyboard());
    watcher->start();
    watcher->start();
    loop.advance(299ms);
    EXPECT_TRUE(callbacks.empty());
    loop.advance(2s);
    EXPECT_EQ(callbacks, (std::vector<EventLoop::Duration>{300ms}));
}

TEST_F(IOKitHotplugWatcherTest, EachBurstGivesOneCallbackAfterItsLastNotification) {
    watcher->start();
    loop.advance(1s);
    callbacks.clear();

    // Plugging and unplugging a pad of three interfaces, each a burst of notifications.
    const struct {
        const char* what;
        bool plug;
    } cases[] = {{"plug", true}, {"unplug", false}};
    SimDeviceId pad = 0;
    for (const auto& step : cases) {
        SCOPED_TRACE(step.what);
        callbacks.clear();
        start = loop.now();
        if (step.plug) {
            pad = world.plug(SimDeviceSpec::tryadBluetooth());
        } else {
            world.unplug(pad);
        }
        deliver();
        loop.advance(100ms);
        world.plug(SimDeviceSpec::keyboard());  // the burst goes on
        deliver();
        loop.advance(299ms);
        EXPECT_TRUE(callbacks.empty());
        loop.advance(2s);
        EXPECT_EQ(callbacks, (std::vector<EventLoop::Duration>{400ms}));
    }
}

TEST_F(IOKitHotplugWatcherTest, EveryListenerIsCalledUntilItsHandleGoes) {
    std::string calls;
    Subscription second = watcher->subscribe([&calls] { calls += '2'; });
    Subscription third = watcher->subscribe([&calls] { calls += '3'; });
    watcher->start();
    loop.advance(1s);
    EXPECT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(calls, "23");

    // One listener gives up another's handle in the middle of a round: that one is not called.
    Subscription dropsThird = watcher->subscribe([&] {
        calls += 'd';
        third.reset();
    });
    second.reset();
    calls.clear();
    world.plug(SimDeviceSpec::keyboard());
    loop.advance(1s);
    EXPECT_EQ(callbacks.size(), 2u);
    EXPECT_EQ(calls, "3d");
    calls.clear();
    world.plug(SimDeviceSpec::mouse());
    loop.advance(1s);
    EXPECT_EQ(calls, "d");
}

TEST_F(IOKitHotplugWatcherTest, AListenerMayReleaseTheWatcher) {
    std::string calls;
    Subscription releases = watcher->subscribe([&] {
        calls += 'r';
        watcher.reset();
    });
    Subscription later = watcher->subscribe([&calls] { calls += 'l'; });
    watcher->start();
    loop.advance(1s);
    EXPECT_EQ(calls, "r");
    EXPECT_EQ(callbacks.size(), 1u);
    // The handles outlive their watcher.
    EXPECT_FALSE(later.active());
    later.reset();
}

TEST_F(IOKitHotplugWatcherTest, APortThatCannotBeCreatedIsRetriedByTheNextStart) {
    world.setNotificationPortCreationFails(true);
    watcher->start();
    loop.advance(1s);
    EXPECT_TRUE(callbacks.empty());

    world.setNotificationPortCreationFails(false);
    start = loop.now();
    watcher->start();
    loop.advance(1s);
    EXPECT_EQ(callbacks, (std::vector<EventLoop::Duration>{300ms}));
}

TEST_F(IOKitHotplugWatcherTest, DestroyingCancelsThePendingCallbackAndEndsNotifications) {
    watcher->start();
    world.plug(SimDeviceSpec::keyboard());
    deliver();
    watcher.reset();
    world.plug(SimDeviceSpec::mouse());
    loop.advance(1s);
    EXPECT_TRUE(callbacks.empty());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
}  // namespace quillbeam
