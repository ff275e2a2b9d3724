#include "CaptureTestSupport.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Phase = KeyEvent::Phase;
using Events = std::vector<DeviceKeyEvent>;

constexpr int boardVendor = 0x0A01;
constexpr int boardProduct = 0x0001;

DeviceKeyEvent boardEvent(Key key, Phase phase, double timestamp, bool isModifier = false) {
    return DeviceKeyEvent{KeyEvent{std::move(key), phase, timestamp, isModifier}, boardVendor, boardProduct};
}

class IOKitKeyCapturerTest : public ::testing::Test {
protected:
    // Starts a capture whose completion adds its events to `completions`.
    void startCapture(KeyCapturing::Duration maxDuration) {
        capturer->capture(maxDuration, [this](Events events) { completions.push_back(std::move(events)); });
    }

    [[nodiscard]] std::vector<std::string> logged() const { return log.messages(); }

    ManualEventLoop loop;
    SimWorld world{loop};
    testing::TestLog log;
    std::unique_ptr<IOKitKeyCapturer> capturer = std::make_unique<IOKitKeyCapturer>(loop, world, log.log);
    std::vector<Events> completions;
    SimDeviceId board = world.plug(SimDeviceSpec::keyboard("Board", boardVendor, boardProduct));
};

TEST_F(IOKitKeyCapturerTest, APressAndReleaseEndsTheCaptureHalfASecondAfterTheRelease) {
    startCapture(seconds(8));
    EXPECT_EQ(world.openManagerCount(), 1u);
    EXPECT_EQ(world.scheduledManagerCount(), 1u);
    loop.advance(seconds(2));  // the first event's timestamp counts from the event itself
    world.press(board, SimUsage::letter('a'));
    loop.advance(milliseconds(250));
    world.release(board, SimUsage::letter('a'));
    loop.advance(milliseconds(499));
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(capturer->isCapturing());

    loop.advance(milliseconds(1));
    const Events expected{boardEvent(Key("a"), Phase::down, 0.0), boardEvent(Key("a"), Phase::up, 0.25)};
    EXPECT_EQ(completions, std::vector<Events>{expected});
    EXPECT_EQ(capturer->events(), expected);
    EXPECT_EQ(world.openManagerCount(), 0u);
    EXPECT_EQ(world.scheduledManagerCount(), 0u);
    EXPECT_EQ(logged(),
              (std::vector<std::string>{
                  "capture start \u2014 IOHIDManagerOpen=0 (0=ok). If 0 but no events follow, Input Monitoring is "
                  "NOT granted.",
                  "  event: a[keyCode] vid=2561 pid=1 down held=1", "  event: a[keyCode] vid=2561 pid=1 up held=0",
                  "capture finish \u2014 2 event(s) captured"}));

    loop.advance(seconds(10));  // the timeout of a finished capture does nothing
    EXPECT_EQ(completions.size(), 1u);
}

TEST_F(IOKitKeyCapturerTest, KeysHeldTogetherEndTheCaptureOnlyAfterTheLastRelease) {
    startCapture(seconds(8));
    world.press(board, SimUsage::leftCommand);
    world.press(board, SimUsage::letter('c'));
    world.release(board, SimUsage::letter('c'));
    loop.advance(seconds(3));  // still holding Command: no settling
    EXPECT_TRUE(completions.empty());
    world.release(board, SimUsage::leftCommand);
    loop.advance(milliseconds(500));

    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], (Events{boardEvent(Key("left_command"), Phase::down, 0, true),
                                      boardEvent(Key("c"), Phase::down, 0), boardEvent(Key("c"), Phase::up, 0),
                                      boardEvent(Key("left_command"), Phase::up, 3, true)}));
    EXPECT_EQ(logged()[3], "  event: c[keyCode] vid=2561 pid=1 up held=1");
}

TEST_F(IOKitKeyCapturerTest, NamesEachPageItListensToAndIgnoresTheRest) {
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadUsb());
    const SimDeviceId mouse = world.plug(SimDeviceSpec::mouse("Rodent", 5, 6));

    struct Case {
        SimDeviceId device;
        std::optional<std::size_t> interfaceIndex;
        HidUsagePair usage;
        std::optional<Key> key;
        bool isModifier = false;
    };
    const std::vector<Case> cases{
        {board, {}, SimUsage::letter('z'), Key("z")},
        {board, {}, SimUsage::key(30), Key("1")},
        {board, {}, SimUsage::key(38), Key("9")},
        {board, {}, SimUsage::key(39), Key("0")},
        {board, {}, SimUsage::returnKey, Key("return_or_enter")},
        {board, {}, SimUsage::key(42), Key("delete_or_backspace")},
        {board, {}, SimUsage::key(44), Key("spacebar")},
        {board, {}, SimUsage::leftOption, Key("left_option"), true},
        {board, {}, SimUsage::rightCommand, Key("right_command"), true},
        {board, {}, SimUsage::f1, std::nullopt},
        {board, {}, SimUsage::key(45), std::nullopt},
        {board, {}, SimUsage::key(0xE8), std::nullopt},
        {mouse, {}, SimUsage::button(1), Key("button1", Key::Kind::pointingButton)},
        {mouse, {}, SimUsage::button(3), Key("button3", Key::Kind::pointingButton)},
        {mouse, {}, SimUsage::button(4), std::nullopt},
        {pad, {}, SimUsage::consumer(0xB5), Key("fast_forward", Key::Kind::consumerKeyCode)},
        {pad, {}, SimUsage::consumer(0xB6), Key("rewind", Key::Kind::consumerKeyCode)},
        {pad, {}, SimUsage::playPause, Key("play_or_pause", Key::Kind::consumerKeyCode)},
        {pad, {}, SimUsage::mute, Key("mute", Key::Kind::consumerKeyCode)},
        {pad, {}, SimUsage::volumeUp, Key("volume_increment", Key::Kind::consumerKeyCode)},
        {pad, {}, SimUsage::volumeDown, Key("volume_decrement", Key::Kind::consumerKeyCode)},
        {pad, {}, SimUsage::fastForward, Key("fast_forward", Key::Kind::consumerKeyCode)},
        {pad, {}, SimUsage::rewind, Key("rewind", Key::Kind::consumerKeyCode)},
        {pad, {}, SimUsage::consumer(0xB7), std::nullopt},
        {pad, 0, SimUsage::digitizer(0x42), Key("digitizer_66", Key::Kind::unmappable)},
        {pad, 0, HidUsagePair{8, 1}, std::nullopt},  // LEDs
    };
    for (const auto& testCase : cases) {
        completions.clear();
        startCapture(seconds(8));
        if (testCase.interfaceIndex) {
            world.press(testCase.device, *testCase.interfaceIndex, testCase.usage);
            world.release(testCase.device, *testCase.interfaceIndex, testCase.usage);
        } else {
            world.pressAndRelease(testCase.device, testCase.usage);
        }
        loop.advance(seconds(8));
        ASSERT_EQ(completions.size(), 1u);
        const auto& events = completions[0];
        if (!testCase.key) {
            EXPECT_TRUE(events.empty()) << testCase.usage.usagePage << "/" << testCase.usage.usage;
            continue;
        }
        ASSERT_EQ(events.size(), 2u) << testCase.key->keyCode;
        EXPECT_EQ(events[0].event, (KeyEvent{*testCase.key, Phase::down, 0, testCase.isModifier}));
        EXPECT_EQ(events[1].event, (KeyEvent{*testCase.key, Phase::up, 0, testCase.isModifier}));
    }
}

TEST_F(IOKitKeyCapturerTest, IgnoredKeysNeitherCountNorDelayTheEnd) {
    startCapture(seconds(8));
    world.pressAndRelease(board, SimUsage::letter('a'));
    loop.advance(milliseconds(300));
    world.press(board, SimUsage::f1);  // stays held, and is still not counted
    loop.advance(milliseconds(200));
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].size(), 2u);
}

TEST_F(IOKitKeyCapturerTest, APressDuringTheSettleKeepsTheCaptureGoing) {
    startCapture(seconds(8));
    world.pressAndRelease(board, SimUsage::letter('a'));
    loop.advance(milliseconds(300));
    world.press(board, SimUsage::letter('b'));
    loop.advance(seconds(2));
    EXPECT_TRUE(completions.empty());
    world.release(board, SimUsage::letter('b'));
    loop.advance(milliseconds(500));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].size(), 4u);
}

TEST_F(IOKitKeyCapturerTest, AnUpWithNothingHeldStaysAtZeroAndRestartsTheSettle) {
    world.press(board, SimUsage::letter('b'));  // held before the capture began
    startCapture(seconds(8));
    world.pressAndRelease(board, SimUsage::letter('a'));
    loop.advance(milliseconds(300));
    world.release(board, SimUsage::letter('b'));
    loop.advance(milliseconds(499));
    EXPECT_TRUE(completions.empty());
    loop.advance(milliseconds(1));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].back(), boardEvent(Key("b"), Phase::up, 0.3));
    EXPECT_EQ(logged()[3], "  event: b[keyCode] vid=2561 pid=1 up held=0");
}

TEST_F(IOKitKeyCapturerTest, DevicesWithoutIntegerIdsAreReportedWithMinusOne) {
    SimDeviceSpec spec = SimDeviceSpec::keyboard("Odd");
    spec.vendorId.reset();
    spec.extraProperties.insert_or_assign("ProductID", std::string("0x0001"));
    const SimDeviceId odd = world.plug(spec);
    SimDeviceSpec half = SimDeviceSpec::keyboard("Half", 77, 0);
    half.productId.reset();
    const SimDeviceId halfKnown = world.plug(half);

    startCapture(seconds(8));
    world.press(odd, SimUsage::escape);
    world.press(halfKnown, SimUsage::escape);
    loop.advance(seconds(8));
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_EQ(completions[0].size(), 2u);
    EXPECT_EQ(completions[0][0].vendorId, -1);
    EXPECT_EQ(completions[0][0].productId, -1);
    EXPECT_EQ(completions[0][1].vendorId, 77);
    EXPECT_EQ(completions[0][1].productId, -1);
    EXPECT_EQ(logged()[1], "  event: escape[keyCode] vid=-1 pid=-1 down held=1");
}

TEST_F(IOKitKeyCapturerTest, AFailingOpenIsRetriedEveryPointFifteenSecondsWithinItsWindow) {
    struct Case {
        KeyCapturing::Duration maxDuration;
        int attempts;  // the last is the one after the window closed
    };
    // 1 s: attempts at 0, 0.15, ..., 0.90. 8 s: at 0, 0.15, ..., 4.95 and once more at 5.10.
    for (const Case testCase : {Case{seconds(1), 7}, Case{seconds(8), 35}}) {
        testing::TestLog caseLog;
        const auto logged = [&caseLog] { return caseLog.messages(); };
        completions.clear();
        capturer = std::make_unique<IOKitKeyCapturer>(loop, world, caseLog.log);
        world.failNextManagerOpens(1000, SimWorld::notPermitted);
        startCapture(testCase.maxDuration);

        for (int attempt = 2; attempt <= testCase.attempts; ++attempt) {
            EXPECT_EQ(logged().size(), static_cast<std::size_t>(attempt - 1));
            loop.advance(milliseconds(149));
            EXPECT_EQ(logged().size(), static_cast<std::size_t>(attempt - 1));
            loop.advance(milliseconds(1));
        }
        const auto start = std::vector<std::string>(logged());
        ASSERT_EQ(start.size(), static_cast<std::size_t>(testCase.attempts));
        EXPECT_EQ(start[0], "capture start \u2014 IOHIDManagerOpen=-536870174 (0=ok). If 0 but no events follow, "
                            "Input Monitoring is NOT granted.");
        for (int attempt = 2; attempt <= testCase.attempts; ++attempt) {
            EXPECT_EQ(start[static_cast<std::size_t>(attempt - 1)],
                      "capture re-open attempt " + std::to_string(attempt) +
                          " \u2014 IOHIDManagerOpen=-536870174 (0=ok)");
        }
        loop.advance(testCase.maxDuration - milliseconds(150) * (testCase.attempts - 1) - milliseconds(1));
        EXPECT_TRUE(completions.empty());
        loop.advance(milliseconds(1));
        EXPECT_EQ(completions, std::vector<Events>{Events{}});
        EXPECT_EQ(logged().back(), "capture finish \u2014 0 event(s) captured");
        EXPECT_EQ(logged().size(), static_cast<std::size_t>(testCase.attempts + 1));
        capturer.reset();
    }
}

TEST_F(IOKitKeyCapturerTest, RetriesStopOnceTheManagerOpens) {
    world.failNextManagerOpens(2, SimWorld::notPermitted);
    startCapture(seconds(8));
    loop.advance(seconds(1));
    EXPECT_EQ(logged().size(), 3u);
    EXPECT_EQ(logged()[2], "capture re-open attempt 3 \u2014 IOHIDManagerOpen=0 (0=ok)");
    world.pressAndRelease(board, SimUsage::letter('q'));
    loop.advance(milliseconds(500));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].size(), 2u);
}

TEST_F(IOKitKeyCapturerTest, WithoutInputMonitoringTheOpenSucceedsAndNothingArrives) {
    world.setInputMonitoringGranted(false);
    startCapture(seconds(2));
    world.pressAndRelease(board, SimUsage::letter('q'));
    loop.advance(seconds(2));
    EXPECT_EQ(completions, std::vector<Events>{Events{}});
    EXPECT_EQ(logged().size(), 2u);
}

TEST_F(IOKitKeyCapturerTest, ANewCaptureEndsTheRunningOneAndItsDelayedWorkLeavesTheNewOneAlone) {
    std::vector<Events> first;
    capturer->capture(seconds(2), [&](Events events) { first.push_back(std::move(events)); });
    world.press(board, SimUsage::letter('a'));
    loop.advance(seconds(1));

    startCapture(seconds(8));
    EXPECT_EQ(first, (std::vector<Events>{{boardEvent(Key("a"), Phase::down, 0)}}));
    EXPECT_EQ(world.openManagerCount(), 1u);
    EXPECT_EQ(world.scheduledManagerCount(), 1u);

    loop.advance(seconds(2));  // past the first capture's timeout
    world.release(board, SimUsage::letter('a'));
    loop.advance(milliseconds(500));
    EXPECT_EQ(completions, (std::vector<Events>{{boardEvent(Key("a"), Phase::up, 0)}}));
    EXPECT_EQ(first.size(), 1u);
}

TEST_F(IOKitKeyCapturerTest, ACaptureStartedFromACompletionRunsOnItsOwn) {
    // The first completion starts the next capture at once, as a recording's next attempt does.
    capturer->capture(seconds(8), [this](Events events) {
        completions.push_back(std::move(events));
        startCapture(seconds(8));
    });
    world.pressAndRelease(board, SimUsage::letter('a'));
    loop.advance(milliseconds(500));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(capturer->isCapturing());
    EXPECT_EQ(world.scheduledManagerCount(), 1u);

    world.pressAndRelease(board, SimUsage::letter('b'));
    loop.advance(milliseconds(500));
    EXPECT_EQ(completions, (std::vector<Events>{{boardEvent(Key("a"), Phase::down, 0), boardEvent(Key("a"), Phase::up, 0)},
                                                {boardEvent(Key("b"), Phase::down, 0), boardEvent(Key("b"), Phase::up, 0)}}));
}

TEST_F(IOKitKeyCapturerTest, EndingARunningCaptureWhoseCompletionStartsAnotherEndsThatOneToo) {
    std::vector<std::string> order;
    capturer->capture(seconds(8), [&](Events) {
        order.push_back("first");
        capturer->capture(seconds(8), [&](Events) { order.push_back("started by the first"); });
    });
    capturer->capture(seconds(8), [&](Events) { order.push_back("last"); });
    EXPECT_EQ(order, (std::vector<std::string>{"first", "started by the first"}));
    EXPECT_EQ(world.scheduledManagerCount(), 1u);
    loop.advance(seconds(8));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "started by the first", "last"}));
}

TEST_F(IOKitKeyCapturerTest, ReleaseMidCaptureClosesTheManagerAndCompletesOnce) {
    startCapture(seconds(8));
    world.press(board, SimUsage::letter('a'));
    capturer.reset();
    EXPECT_EQ(completions, (std::vector<Events>{{boardEvent(Key("a"), Phase::down, 0)}}));
    EXPECT_EQ(world.openManagerCount(), 0u);
    EXPECT_EQ(world.scheduledManagerCount(), 0u);
    EXPECT_EQ(loop.pendingCount(), 0u);
    world.release(board, SimUsage::letter('a'));
    loop.advance(seconds(10));
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(logged().back(), "capture finish \u2014 1 event(s) captured");
}

TEST_F(IOKitKeyCapturerTest, ReleaseMidCaptureEndsTheCapturesThatCompletionsStartToo) {
    // The mapping editor starts its next attempt from inside a completion.
    IOKitKeyCapturer* const running = capturer.get();
    std::vector<std::string> order;
    running->capture(seconds(8), [&, running](Events) {
        order.push_back("first");
        running->capture(seconds(8), [&, running](Events) {
            order.push_back("second");
            running->capture(seconds(8), [&](Events) { order.push_back("third"); });
        });
    });
    capturer.reset();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(world.openManagerCount(), 0u);
    EXPECT_EQ(world.scheduledManagerCount(), 0u);
    EXPECT_EQ(loop.pendingCount(), 0u);
    loop.advance(seconds(10));
    EXPECT_EQ(order.size(), 3u);
}

TEST_F(IOKitKeyCapturerTest, ReleaseWhileOpenRetriesArePendingCancelsThem) {
    world.failNextManagerOpens(1000, SimWorld::notPermitted);
    startCapture(seconds(8));
    loop.advance(milliseconds(200));
    capturer.reset();
    EXPECT_EQ(completions, std::vector<Events>{Events{}});
    EXPECT_EQ(loop.pendingCount(), 0u);
    const auto lines = logged().size();
    loop.advance(seconds(10));
    EXPECT_EQ(logged().size(), lines);
}

TEST(StubKeyCapturerTest, CompletesBeforeReturning) {
    const Events events{boardEvent(Key("a"), Phase::down, 0), boardEvent(Key("a"), Phase::up, 0.1)};
    StubKeyCapturer stub(events);
    std::vector<Events> completions;
    stub.capture(seconds(8), [&](Events got) { completions.push_back(std::move(got)); });
    EXPECT_EQ(completions, std::vector<Events>{events});
}

}  // namespace
}  // namespace quillbeam
