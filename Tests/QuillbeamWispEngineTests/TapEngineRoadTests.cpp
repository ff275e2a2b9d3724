#include "EngineWorld.hpp"

namespace quillbeam::testing {
namespace {

using TapEngineTest = EngineWorld;

TEST_F(TapEngineTest, WithoutATableEveryEventPassesAndNoTimerIsArmed) {
    tap(pad, SimUsage::f1);
    world.press(pad, SimUsage::letter('a'));
    tap(board, SimUsage::escape);
    EXPECT_EQ(received(), (std::vector<std::string>{"down f1", "up f1", "down a", "down escape", "up escape"}));
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_FALSE(engine->status("Tryad").wispGrabbed);
}

TEST_F(TapEngineTest, AFiredActionReplacesThePadKeyOnly) {
    engine->apply(padSet({binding(1, Output::chord({Modifier::command}, Key("c")))}));
    tap(pad, SimUsage::f1);
    const auto events = world.takeDelivered();
    EXPECT_EQ(describe(events), (std::vector<std::string>{"flags left_command (own)", "down c (own)", "up c (own)",
                                                          "flags left_command (own)"}));
    const auto command = bitsOf("left_command");
    EXPECT_EQ(events.at(1).flags(), command.generic | command.device);
    EXPECT_EQ(events.at(3).flags(), 0u);

    // The keyboard's own f1 is not the pad's.
    tap(board, SimUsage::f1);
    EXPECT_EQ(received(), (std::vector<std::string>{"down f1", "up f1"}));
}

TEST_F(TapEngineTest, TheEnginesOwnEventsPassWithoutReachingTheDecisionEngine) {
    engine->apply(padSet({binding(1, typing("z"))}));
    const auto sender = static_cast<std::int64_t>(world.senderIds(pad).front());
    Event own = world.createKeyboardEvent(122, true).value();  // f1, as the pad sends it
    own.setIntegerField(EventField::sendingServiceId, sender);
    own.setIntegerField(EventField::sourceUserData, TapEngine::ownMarker);

    EXPECT_EQ(engine->handle(own), own);
    EXPECT_FALSE(engine->processor().state(sender).has_value());
    EXPECT_TRUE(received().empty());

    // Without the marker the same event is the pad's key and fires.
    own.setIntegerField(EventField::sourceUserData, 0);
    EXPECT_EQ(engine->handle(own), std::nullopt);
    EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
}

TEST_F(TapEngineTest, APortableSetNormalisesTheRightCommandKey) {
    engine->applyAll({padSet({binding(1, Output::chord({Modifier::command}, Key("c")))}, true)});
    const auto left = bitsOf("left_command");

    world.press(pad, SimUsage::rightCommand);
    world.press(pad, SimUsage::rightShift);  // not normalised
    world.release(pad, SimUsage::rightShift);
    world.release(pad, SimUsage::rightCommand);
    const auto events = world.takeDelivered();
    EXPECT_EQ(describe(events), (std::vector<std::string>{"flags left_command", "flags right_shift",
                                                          "flags right_shift", "flags left_command"}));
    EXPECT_EQ(events.at(0).flags(), left.generic | left.device);
    EXPECT_EQ(events.at(3).flags(), 0u);
    // The fired chord of the pad's firmware would come through the pad too; here f1 just passes.
    tap(pad, SimUsage::f1);
    EXPECT_EQ(received(), (std::vector<std::string>{"down f1", "up f1"}));
}

TEST_F(TapEngineTest, AChordThatCompletesFiresAndSwallowsItsMembers) {
    engine->apply(padSet({binding(2, typing("z"))}));
    world.press(pad, SimUsage::letter('a'));
    loop.advance(100ms);
    world.press(pad, SimUsage::letter('s'));
    EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
    world.release(pad, SimUsage::letter('a'));
    world.release(pad, SimUsage::letter('s'));
    loop.advance(1s);
    EXPECT_TRUE(received().empty());
}

TEST_F(TapEngineTest, AChordThatExpiresIsReplayedAtItsDeadline) {
    engine->apply(padSet({binding(2, typing("z"))}));
    const auto pressed = loop.now();
    world.press(pad, SimUsage::letter('a'));
    EXPECT_EQ(loop.nextDue(), pressed + 500ms);

    loop.advance(499ms);
    EXPECT_TRUE(received().empty());
    loop.advance(1ms);
    EXPECT_EQ(received(), (std::vector<std::string>{"down a (own)"}));
    EXPECT_EQ(loop.pendingCount(), 0u);

    world.release(pad, SimUsage::letter('a'));
    EXPECT_EQ(received(), (std::vector<std::string>{"up a"}));
}

// Two pads of one identity are one managed device to the engine: a chord may take a member from each.
TEST_F(TapEngineTest, PadsOfOneIdentityShareTheirHold) {
    engine->apply(padSet({binding(2, typing("z"))}));
    const SimDeviceId second = world.plug(padSpec());
    loop.advance(1s);  // the second pad is resolved
    world.press(pad, SimUsage::letter('a'));
    loop.advance(200ms);
    world.press(second, SimUsage::letter('s'));
    EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
    world.release(pad, SimUsage::letter('a'));
    world.release(second, SimUsage::letter('s'));
    loop.advance(1s);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(TapEngineTest, AChordBrokenByAnotherKeyReplaysInOrder) {
    engine->apply(padSet({binding(2, typing("z"))}));
    world.press(pad, SimUsage::letter('a'));
    world.press(pad, SimUsage::letter('x'));
    EXPECT_EQ(received(), (std::vector<std::string>{"down a (own)", "down x (own)"}));
    world.release(pad, SimUsage::letter('x'));
    world.release(pad, SimUsage::letter('a'));
    EXPECT_EQ(received(), (std::vector<std::string>{"up x", "up a"}));
    loop.advance(1s);
    EXPECT_TRUE(received().empty());
}

TEST_F(TapEngineTest, InstallingATableDropsTheHeldChordAndTheTimerFindsNothing) {
    engine->apply(padSet({binding(2, typing("z"))}));
    world.press(pad, SimUsage::letter('a'));
    engine->apply(padSet({binding(2, typing("z"))}));
    loop.advance(1s);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(TapEngineTest, MediaKeysArePostedAsSystemDefinedEvents) {
    const struct {
        const char* name;
        std::int64_t auxKey;
    } cases[] = {{"volume_increment", 0}, {"mute", 7}, {"play_or_pause", 16}};
    for (const auto& media : cases) {
        SCOPED_TRACE(media.name);
        engine->apply(padSet({binding(1, Output::sequence({Key(media.name, Key::Kind::consumerKeyCode)}))}));
        tap(pad, SimUsage::f1);
        const auto events = world.takeDelivered();
        ASSERT_EQ(events.size(), 2u);
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].type(), EventType::systemDefined);
            EXPECT_EQ(events[i].subtype(), mediaKeySubtype);
            EXPECT_EQ(events[i].data1(), (media.auxKey << 16) | (i == 0 ? 0xA00 : 0xB00));
            EXPECT_EQ(events[i].data2(), -1);
            EXPECT_TRUE(isOwn(events[i]));
        }
    }
}

TEST_F(TapEngineTest, OnlyTheExtraMouseButtonsReachTheDecisionEngine) {
    engine->apply(padSet({binding(3, typing("b")), binding(4, typing("n"))}));
    tap(pad, SimUsage::button(3));
    EXPECT_EQ(received(), (std::vector<std::string>{"down b (own)", "up b (own)"}));
    tap(pad, SimUsage::button(1));  // bound, but the tap never sees it
    EXPECT_EQ(received(), (std::vector<std::string>{"mouse 1 button 0", "mouse 2 button 0"}));
}

TEST_F(TapEngineTest, ADisabledTapIsEnabledAgainFromItsCallback) {
    engine->apply(padSet({binding(1, typing("z"))}));
    for (const TapDisableReason reason : {TapDisableReason::timeout, TapDisableReason::userInput}) {
        world.disableTaps(reason);
        EXPECT_FALSE(engine->tapActive());
        tap(pad, SimUsage::f1);
        EXPECT_TRUE(engine->tapActive());
        EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
    }
}

TEST_F(TapEngineTest, StartingTwiceMakesOneTapAndMissingAccessibilityMakesNone) {
    engine->startTap();
    EXPECT_EQ(world.tapCount(), 1u);
    EXPECT_TRUE(engine->tapActive());

    world.setAccessibilityGranted(false);
    const auto other = TapEngine::create(world.platform(), resolver);
    other->startTap();
    EXPECT_EQ(world.tapCount(), 1u);
    EXPECT_FALSE(other->tapActive());

    world.setAccessibilityGranted(true);
    other->startTap();
    other->startTap();
    EXPECT_EQ(world.tapCount(), 2u);
    EXPECT_TRUE(other->tapActive());
}

TEST_F(TapEngineTest, StatusReportsThePermissionsAndWhetherThePadIsResolved) {
    const struct {
        bool accessibility;
        ListenEventAccess listen;
        EngineStatus expected;
    } cases[] = {
        {true, ListenEventAccess::granted, {true, true, true}},
        {false, ListenEventAccess::granted, {false, true, true}},
        {true, ListenEventAccess::denied, {true, false, true}},
        {false, ListenEventAccess::unknown, {false, false, true}},
    };
    engine->apply(padSet({binding(1, typing("z"))}));
    for (const auto& permissions : cases) {
        world.setAccessibilityGranted(permissions.accessibility);
        world.setListenEventAccess(permissions.listen);
        EXPECT_EQ(engine->status("Tryad"), permissions.expected);
        EXPECT_EQ(engine->status(""), permissions.expected);
    }
    EXPECT_EQ(world.accessibilityPromptRequests(), 0);

    engine->apply(padSet({}));
    EXPECT_FALSE(engine->status("Tryad").wispGrabbed);
}

TEST_F(TapEngineTest, TheCheckersGivenAtConstructionAreTheOnesAsked) {
    int asked = 0;
    const auto other = TapEngine::create(
        world.platform(), resolver, nullptr, [&asked] { return ++asked, false; }, [&asked] { return ++asked, true; });
    EXPECT_EQ(other->status("Tryad"), (EngineStatus{false, true, false}));
    EXPECT_EQ(asked, 2);
}

TEST_F(TapEngineTest, AHotplugBurstGivesOneResolutionAfterItsLastNotification) {
    engine->apply(padSet({binding(1, typing("z"))}));
    resolver->calls.clear();

    const auto start = loop.now();
    const SimDeviceId second = world.plug(padSpec());  // three interfaces
    loop.advance(100ms);
    world.plug(SimDeviceSpec::mouse());
    loop.advance(299ms);
    EXPECT_TRUE(resolver->calls.empty());
    loop.advance(2s);
    EXPECT_EQ(resolver->calls, (std::vector<EventLoop::TimePoint>{start + 400ms}));

    tap(second, SimUsage::f1);
    EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
}

TEST_F(TapEngineTest, APadIsManagedOnlyFromTheResolutionAfterItArrives) {
    engine->apply(padSet({binding(1, typing("z"))}));
    world.unplug(pad);
    loop.advance(1s);
    EXPECT_FALSE(engine->status("Tryad").wispGrabbed);

    pad = world.plug(padSpec());
    tap(pad, SimUsage::f1);
    EXPECT_EQ(received(), (std::vector<std::string>{"down f1", "up f1"}));
    loop.advance(1s);
    EXPECT_TRUE(engine->status("Tryad").wispGrabbed);
    tap(pad, SimUsage::f1);
    EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
}

TEST_F(TapEngineTest, APausedPadPassesWhateverTheKind) {
    engine->apply(padSet({binding(1, typing("z"))}));
    engine->setDeviceIgnored(false, padVendor, padProduct);  // not paused: nothing changes
    EXPECT_TRUE(engine->processor().paused.empty());

    for (const DeviceKind kind : allDeviceKinds) {
        engine->setDeviceIgnored(true, padVendor, padProduct, kind);
        tap(pad, SimUsage::f1);
        EXPECT_EQ(received(), (std::vector<std::string>{"down f1", "up f1"}));
        engine->setDeviceIgnored(false, padVendor, padProduct, kind);
        tap(pad, SimUsage::f1);
        EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
    }
    EXPECT_TRUE(engine->isDeviceReleased("Tryad"));
}

TEST_F(TapEngineTest, AReleasedEngineLeavesNoTapTimerOrResolution) {
    engine->apply(padSet({binding(2, typing("z"))}));
    world.press(pad, SimUsage::letter('a'));
    world.plug(SimDeviceSpec::mouse());
    resolver->calls.clear();

    engine.reset();
    EXPECT_EQ(world.tapCount(), 0u);
    loop.advance(2s);
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(resolver->calls.empty());
    world.release(pad, SimUsage::letter('a'));
    EXPECT_EQ(received(), (std::vector<std::string>{"up a"}));
}

}  // namespace
}  // namespace quillbeam::testing
