#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"

#include "DiscoveryFakes.hpp"

#include "QuillbeamWispCore/L10n.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace testing::discovery;
using Step = DiscoveryViewModel::Step;

// Identities of the built-in registry.
constexpr DeviceIdentity usbModeP{19530, 16725};
constexpr DeviceIdentity bluetoothModeP{1256, 28705};
constexpr DeviceIdentity bluetoothModeM{1452, 544};
constexpr DeviceIdentity unknownPad{4660, 22136};

ConnectedDevice keyboard(const std::string& enumeratedName, DeviceIdentity identity) {
    return ConnectedDevice(enumeratedName, identity.vendorId, identity.productId, enumeratedName);
}

class DiscoveryViewModelTest : public ::testing::Test {
protected:
    std::unique_ptr<DiscoveryViewModel> makeWizard(const std::string& modeId, std::vector<int> keyIds = {1, 2, 3}) {
        return std::make_unique<DiscoveryViewModel>(modeId, engine, capturer, keyboards, store, std::move(keyIds));
    }

    // A wizard for mode "M" that found the pad under `pad`.
    std::unique_ptr<DiscoveryViewModel> foundWizard(std::vector<int> keyIds = {1, 2, 3}) {
        keyboards->keyboards = {keyboard("Tryad-M", pad)};
        auto wizard = makeWizard("M", std::move(keyIds));
        wizard->checkPresence();
        EXPECT_EQ(wizard->deviceIdentity(), pad);
        engine->calls.clear();
        return wizard;
    }

    // Captures one key and ends the capture with `events`; answers how often the completion ran.
    int captureWith(DiscoveryViewModel& wizard, int keyId, std::vector<DeviceKeyEvent> events) {
        int completions = 0;
        wizard.captureKey(keyId, [&] { ++completions; });
        capturer->finish(std::move(events));
        return completions;
    }

    std::vector<DeviceKeyEvent> padPresses(const std::vector<Key>& keys) const {
        return presses(keys, pad.vendorId, pad.productId);
    }

    DeviceIdentity pad = unknownPad;
    ManualEventLoop loop;
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
    std::shared_ptr<ScriptedCapturer> capturer = std::make_shared<ScriptedCapturer>(loop);
    std::shared_ptr<ListedKeyboards> keyboards = std::make_shared<ListedKeyboards>();
    std::shared_ptr<MemorySignatureStore> store = std::make_shared<MemorySignatureStore>();
};

TEST_F(DiscoveryViewModelTest, NewWizardWaitsForTheSwitchAndTouchesNothing) {
    const auto wizard = makeWizard("P");

    EXPECT_EQ(wizard->step(), Step::flipSwitch());
    EXPECT_FALSE(wizard->presenceConfirmed());
    EXPECT_EQ(wizard->deviceIdentity(), std::nullopt);
    EXPECT_TRUE(wizard->captured().empty());
    EXPECT_FALSE(wizard->isCapturing());
    EXPECT_EQ(wizard->lastError(), std::nullopt);
    EXPECT_EQ(wizard->modeId(), "P");
    EXPECT_EQ(wizard->keyIds(), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(keyboards->listings, 0);
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_TRUE(capturer->requested.empty());
    EXPECT_EQ(store->loads + store->saves, 0);
}

TEST_F(DiscoveryViewModelTest, PresenceCheckTriesModeIdentityThenNameThenAnyKnownIdentity) {
    struct Case {
        const char* what;
        std::string modeId;
        std::vector<ConnectedDevice> connected;
        std::optional<DeviceIdentity> found;
    };
    const std::vector<Case> cases{
        {"first try: the mode's first transport, wherever it is listed",
         "P",
         {keyboard("Tryad-P", bluetoothModeP), keyboard("Keyboard", {1, 1}), keyboard("Tryad", usbModeP)},
         usbModeP},
        {"first try for mode M", "M", {keyboard("Tryad", bluetoothModeM)}, bluetoothModeM},
        {"second try: the enumerated name, case ignored",
         "P",
         {keyboard("Keyboard", {1, 1}), keyboard("tryad-p", unknownPad), keyboard("TRYAD-P", {2, 2})},
         unknownPad},
        {"second try wins over a registry identity of another mode",
         "M",
         {keyboard("Tryad", bluetoothModeP), keyboard("Tryad-M", unknownPad)},
         unknownPad},
        {"third try: an identity of another mode", "R", {keyboard("Keyboard", {1, 1}), keyboard("Pad", bluetoothModeP)},
         bluetoothModeP},
        {"third try: the first known identity in list order",
         "R",
         {keyboard("Pad", bluetoothModeM), keyboard("Pad", usbModeP)},
         bluetoothModeM},
        {"a name of another mode does not count", "M", {keyboard("Tryad-P", unknownPad)}, std::nullopt},
        {"a name with more around it does not count", "M", {keyboard("Tryad-M2", unknownPad)}, std::nullopt},
        {"nothing connected", "R", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keyboards->keyboards = c.connected;
        keyboards->listings = 0;
        const auto wizard = makeWizard(c.modeId);

        wizard->checkPresence();

        EXPECT_EQ(keyboards->listings, 1);
        EXPECT_EQ(wizard->deviceIdentity(), c.found);
        EXPECT_EQ(wizard->presenceConfirmed(), c.found.has_value());
        if (c.found) {
            EXPECT_EQ(wizard->step(), Step::pressKey(1));
            EXPECT_EQ(wizard->lastError(), std::nullopt);
        } else {
            EXPECT_EQ(wizard->step(), Step::flipSwitch());
            EXPECT_EQ(wizard->lastError(), "Couldn't see the pad in " + c.modeId + " mode \u2014 flip the switch to " +
                                               c.modeId + " and try again.");
        }
        EXPECT_TRUE(engine->calls.empty());
    }
}

TEST_F(DiscoveryViewModelTest, ConfirmedPresenceWaitsForTheFirstListedKey) {
    keyboards->keyboards = {keyboard("Tryad", usbModeP)};
    struct Case {
        std::vector<int> keyIds;
        Step first;
    };
    for (const auto& c : std::vector<Case>{{{3, 1, 2}, Step::pressKey(3)}, {{}, Step::pressKey(1)}}) {
        const auto wizard = makeWizard("P", c.keyIds);
        wizard->checkPresence();
        EXPECT_EQ(wizard->step(), c.first);
    }
}

TEST_F(DiscoveryViewModelTest, FailedCheckKeepsWhatWasFoundAndCaptured) {
    const auto wizard = foundWizard();
    captureWith(*wizard, 1, padPresses({Key("a")}));
    ASSERT_EQ(wizard->step(), Step::pressKey(2));

    keyboards->keyboards.clear();
    wizard->checkPresence();

    EXPECT_FALSE(wizard->presenceConfirmed());
    EXPECT_EQ(wizard->deviceIdentity(), pad);
    EXPECT_EQ(wizard->step(), Step::pressKey(2));
    EXPECT_EQ(wizard->captured().size(), 1U);
    EXPECT_EQ(wizard->lastError(),
              "Couldn't see the pad in M mode \u2014 flip the switch to M and try again.");

    // The next successful check clears the error and starts over at the first key.
    keyboards->keyboards = {keyboard("Tryad-M", pad)};
    wizard->checkPresence();
    EXPECT_TRUE(wizard->presenceConfirmed());
    EXPECT_EQ(wizard->lastError(), std::nullopt);
    EXPECT_EQ(wizard->step(), Step::pressKey(1));
}

TEST_F(DiscoveryViewModelTest, CapturesWalkThroughTheKeysAndRetryAnEmptyCapture) {
    const auto wizard = foundWizard();
    const DeviceKeyEvent otherKeyboard{KeyEvent{Key("q"), KeyEvent::Phase::down}, 1, 1};

    EXPECT_EQ(captureWith(*wizard, 1, padPresses({Key("a")})), 1);
    EXPECT_EQ(wizard->step(), Step::pressKey(2));

    // Only another keyboard typed: nothing of the pad was caught.
    EXPECT_EQ(captureWith(*wizard, 2, {otherKeyboard}), 1);
    EXPECT_EQ(wizard->step(), Step::pressKey(2));
    EXPECT_EQ(wizard->lastError(), "Didn't catch that key \u2014 press it again.");
    EXPECT_FALSE(wizard->captured().contains(2));

    wizard->captureKey(2);
    EXPECT_TRUE(wizard->isCapturing());
    EXPECT_EQ(wizard->lastError(), std::nullopt);
    auto events = padPresses({Key("b")});
    events.insert(events.begin(), otherKeyboard);
    capturer->finish(events);
    EXPECT_FALSE(wizard->isCapturing());
    EXPECT_EQ(wizard->step(), Step::pressKey(3));

    EXPECT_EQ(captureWith(*wizard, 3, chord({Key("left_control"), Key("c")}, pad.vendorId, pad.productId)), 1);
    EXPECT_EQ(wizard->step(), Step::review());

    const std::map<int, KeySignature> expected{
        {1, KeySignature{{Key("a")}, false}},
        {2, KeySignature{{Key("b")}, false}},
        {3, KeySignature{{Key("left_control"), Key("c")}, true}},
    };
    EXPECT_EQ(wizard->captured(), expected);
    EXPECT_EQ(capturer->requested, std::vector<KeyCapturing::Duration>(4, std::chrono::seconds(12)));
}

TEST_F(DiscoveryViewModelTest, RecaptureReplacesAndAnUnlistedKeyGoesToReview) {
    const auto wizard = foundWizard();
    captureWith(*wizard, 1, padPresses({Key("a")}));
    captureWith(*wizard, 1, padPresses({Key("z")}));
    EXPECT_EQ(wizard->captured().at(1), (KeySignature{{Key("z")}, false}));
    EXPECT_EQ(wizard->step(), Step::pressKey(2));

    captureWith(*wizard, 9, padPresses({Key("x")}));
    EXPECT_EQ(wizard->step(), Step::review());
    EXPECT_TRUE(wizard->captured().contains(9));
}

TEST_F(DiscoveryViewModelTest, PadIsPausedForEveryKindOnlyWhileACaptureRuns) {
    enum class End { caught, nothingCaught, wizardReleasedFirst, releasedWithTheWizard };
    struct Case {
        const char* what;
        End end;
        std::vector<PauseCall> resumes;  // after the pauses
    };
    const auto resume = allKinds(false, pad.vendorId, pad.productId);
    auto twice = resume;
    twice.insert(twice.end(), resume.begin(), resume.end());
    const std::vector<Case> cases{
        {"a key caught", End::caught, resume},
        {"nothing caught", End::nothingCaught, resume},
        // Released first, then the capture ends: both resume, the completion still runs.
        {"wizard released mid-capture", End::wizardReleasedFirst, twice},
        // The capturer goes with the wizard and ends its capture as it goes.
        {"capturer released with the wizard", End::releasedWithTheWizard, twice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        capturer = std::make_shared<ScriptedCapturer>(loop);
        auto wizard = foundWizard();
        std::vector<PauseCall> atStart;
        capturer->onStart = [&] { atStart = engine->calls; };
        int completions = 0;

        wizard->captureKey(1, [&] { ++completions; });
        EXPECT_EQ(atStart, allKinds(true, pad.vendorId, pad.productId));
        EXPECT_EQ(engine->calls, atStart);
        EXPECT_TRUE(wizard->isCapturing());

        switch (c.end) {
            case End::caught:
                capturer->finish(padPresses({Key("a")}));
                EXPECT_FALSE(wizard->isCapturing());
                break;
            case End::nothingCaught:
                capturer->finish({});
                EXPECT_FALSE(wizard->isCapturing());
                EXPECT_TRUE(wizard->lastError().has_value());
                break;
            case End::wizardReleasedFirst:
                wizard.reset();
                EXPECT_EQ(completions, 0);
                capturer->finish(padPresses({Key("a")}));
                break;
            case End::releasedWithTheWizard: {
                std::weak_ptr<ScriptedCapturer> held = capturer;
                capturer.reset();
                wizard.reset();
                EXPECT_TRUE(held.expired());
                break;
            }
        }

        auto expected = allKinds(true, pad.vendorId, pad.productId);
        expected.insert(expected.end(), c.resumes.begin(), c.resumes.end());
        EXPECT_EQ(engine->calls, expected);
        EXPECT_EQ(completions, 1);
        engine->calls.clear();
    }
}

TEST_F(DiscoveryViewModelTest, ReleasedWizardWithoutCaptureLeavesTheEngineAlone) {
    auto wizard = foundWizard();
    captureWith(*wizard, 1, padPresses({Key("a")}));
    engine->calls.clear();
    wizard.reset();
    EXPECT_TRUE(engine->calls.empty());
}

TEST_F(DiscoveryViewModelTest, KindThatCannotBePausedDoesNotStopTheOthers) {
    engine->failingKinds = {DeviceKind::keyboard, DeviceKind::consumer};
    const auto wizard = foundWizard();

    EXPECT_EQ(captureWith(*wizard, 1, padPresses({Key("a")})), 1);

    auto expected = allKinds(true, pad.vendorId, pad.productId);
    const auto resume = allKinds(false, pad.vendorId, pad.productId);
    expected.insert(expected.end(), resume.begin(), resume.end());
    EXPECT_EQ(engine->calls, expected);
    EXPECT_EQ(wizard->step(), Step::pressKey(2));
    EXPECT_EQ(wizard->lastError(), std::nullopt);
}

TEST_F(DiscoveryViewModelTest, CaptureBeforeThePadWasFoundOnlyCompletes) {
    const auto wizard = makeWizard("M");
    int completions = 0;
    wizard->captureKey(1, [&] { ++completions; });
    wizard->captureKey(1);  // no completion given

    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(capturer->requested.empty());
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_FALSE(wizard->isCapturing());
    EXPECT_EQ(wizard->step(), Step::flipSwitch());
}

TEST_F(DiscoveryViewModelTest, PresenceCheckDuringACaptureDropsItsResult) {
    const auto wizard = foundWizard();
    int completions = 0;
    wizard->captureKey(1, [&] { ++completions; });
    wizard->checkPresence();
    capturer->finish(padPresses({Key("a")}));

    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(wizard->isCapturing());
    EXPECT_TRUE(wizard->captured().empty());
    EXPECT_EQ(wizard->step(), Step::pressKey(1));
    auto expected = allKinds(true, pad.vendorId, pad.productId);
    const auto resume = allKinds(false, pad.vendorId, pad.productId);
    expected.insert(expected.end(), resume.begin(), resume.end());
    EXPECT_EQ(engine->calls, expected);
}

// The capture button stays enabled, so a second press ends the first capture with what it saw.
TEST_F(DiscoveryViewModelTest, SecondCaptureKeepsThePadPausedUntilItEnds) {
    const auto wizard = foundWizard();
    int completions = 0;
    wizard->captureKey(1, [&] { ++completions; });
    capturer->gathered = {};
    wizard->captureKey(1, [&] { ++completions; });

    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(wizard->isCapturing());
    // Taken over, not empty: the newer capture still listens.
    EXPECT_EQ(wizard->lastError(), std::nullopt);
    auto pauses = allKinds(true, pad.vendorId, pad.productId);
    auto expected = pauses;
    expected.insert(expected.end(), pauses.begin(), pauses.end());
    EXPECT_EQ(engine->calls, expected);

    capturer->finish(padPresses({Key("a")}));
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(wizard->isCapturing());
    EXPECT_EQ(wizard->step(), Step::pressKey(2));
    const auto resume = allKinds(false, pad.vendorId, pad.productId);
    expected.insert(expected.end(), resume.begin(), resume.end());
    EXPECT_EQ(engine->calls, expected);
}

TEST_F(DiscoveryViewModelTest, OnlyTheNewestOfTwoOverlappingCapturesSuppliesTheKey) {
    const auto wizard = foundWizard();
    wizard->captureKey(1);
    // Pad key 1 went down and up, and "Listening…" was pressed again before the capture settled.
    capturer->gathered = padPresses({Key("a")});
    wizard->captureKey(1);
    EXPECT_TRUE(wizard->captured().empty());
    EXPECT_EQ(wizard->step(), Step::pressKey(1));
    EXPECT_EQ(wizard->lastError(), std::nullopt);
    EXPECT_TRUE(wizard->isCapturing());

    // Still asked for key 1, the user presses it again; key 2 is asked for next.
    capturer->finish(padPresses({Key("b")}));
    EXPECT_EQ(wizard->captured(), (std::map<int, KeySignature>{{1, KeySignature{{Key("b")}, false}}}));
    EXPECT_EQ(wizard->step(), Step::pressKey(2));
    EXPECT_FALSE(wizard->isCapturing());
}

TEST_F(DiscoveryViewModelTest, ReviewLabelsNameTheFirstCode) {
    struct Case {
        std::vector<DeviceKeyEvent> events;
        std::string label;
    };
    const auto from = [&](std::vector<Key> keys) { return padPresses(keys); };
    const Key unmappable("unknown_0x99", Key::Kind::unmappable);
    const std::vector<Case> cases{
        {from({Key("volume_decrement", Key::Kind::consumerKeyCode)}), "Volume Down"},
        {from({Key("volume_increment", Key::Kind::consumerKeyCode)}), "Volume Up"},
        {from({Key("mute", Key::Kind::consumerKeyCode)}), "Mute"},
        {from({Key("play_or_pause", Key::Kind::consumerKeyCode)}), "Play / Pause"},
        {from({Key("fast_forward", Key::Kind::consumerKeyCode)}), "Fast Forward"},
        {from({Key("button1", Key::Kind::pointingButton)}), "Button 1"},
        {from({Key("button3", Key::Kind::pointingButton)}), "Button 3"},
        {from({Key("button4", Key::Kind::pointingButton)}), "Button4"},
        // The name decides, not the kind.
        {from({Key("mute")}), "Mute"},
        {chord({Key("left_control"), Key("c")}, pad.vendorId, pad.productId), "Left Control"},
        {from({Key("left_arrow"), Key("a")}), "Left Arrow"},
        {from({Key("return_or_enter")}), "Return Or Enter"},
        {from({Key("a")}), "A"},
        {from({Key("f12")}), "F12"},
        {from({Key("RIGHT_command")}), "Right Command"},
        {from({Key("a"), unmappable}), "Unmappable \u2014 this key can't be remapped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto wizard = foundWizard({1});
        captureWith(*wizard, 1, c.events);
        EXPECT_EQ(wizard->label(1), c.label);
        EXPECT_EQ(wizard->label(2), "\u2014");
    }
}

TEST_F(DiscoveryViewModelTest, LabelTextsFollowTheCurrentLanguage) {
    const auto wizard = foundWizard({1});
    captureWith(*wizard, 1, padPresses({Key("volume_decrement", Key::Kind::consumerKeyCode)}));
    const AppLanguage before = L10n::current();
    L10n::setCurrent(AppLanguage::zhHans);
    const std::string label = wizard->label(1);
    L10n::setCurrent(before);
    EXPECT_EQ(label, L10n::text(L10n::Key::volumeDown, AppLanguage::zhHans));
}

StoredDeviceSignatures record(DeviceIdentity identity, std::optional<std::string> modeId, int keyId = 1) {
    return {identity.vendorId, identity.productId, {{keyId, KeySignature{{Key("q")}, false}}}, std::move(modeId)};
}

TEST_F(DiscoveryViewModelTest, SaveReplacesRecordsOfTheSameModeOrIdentity) {
    const DeviceIdentity other{7, 7};
    store->records = {
        record({1, 1}, "M"),        // same mode, another identity
        record(other, "P", 1),      // kept
        record(pad, "P"),           // same identity, another mode
        record(other, std::nullopt, 2),  // kept
        record(pad, std::nullopt),  // same identity, no mode
        record({8, 8}, "m", 3),     // kept: modes compare exactly
        record({pad.vendorId, 1}, "R", 4),  // kept: only the vendor id matches
    };
    const auto wizard = foundWizard({3, 1, 2});
    captureWith(*wizard, 3, padPresses({Key("c")}));
    captureWith(*wizard, 1, padPresses({Key("a")}));
    captureWith(*wizard, 2, padPresses({Key("b")}));
    ASSERT_EQ(wizard->step(), Step::review());

    wizard->save();

    const StoredDeviceSignatures saved{pad.vendorId,
                                       pad.productId,
                                       {{1, KeySignature{{Key("a")}, false}},
                                        {2, KeySignature{{Key("b")}, false}},
                                        {3, KeySignature{{Key("c")}, false}}},
                                       "M"};
    const std::vector<StoredDeviceSignatures> expected{
        record(other, "P", 1), record(other, std::nullopt, 2), record({8, 8}, "m", 3),
        record({pad.vendorId, 1}, "R", 4), saved};
    EXPECT_EQ(store->records, expected);
    EXPECT_EQ(store->saves, 1);
    EXPECT_EQ(wizard->step(), Step::done());
}

TEST_F(DiscoveryViewModelTest, SaveWritesWhatWasCapturedAndClearsTheError) {
    const auto wizard = foundWizard();
    captureWith(*wizard, 1, {});
    ASSERT_TRUE(wizard->lastError().has_value());

    wizard->save();

    EXPECT_EQ(store->records, (std::vector<StoredDeviceSignatures>{{pad.vendorId, pad.productId, {}, "M"}}));
    EXPECT_EQ(wizard->step(), Step::done());
    EXPECT_EQ(wizard->lastError(), std::nullopt);
}

TEST_F(DiscoveryViewModelTest, ASaveThatCannotWriteIsNoDiscoveryAndSaysWhy) {
    const auto wizard = foundWizard();
    for (const char* letter : {"a", "b", "c"}) captureWith(*wizard, wizard->step().keyId().value(), padPresses({Key(letter)}));
    ASSERT_EQ(wizard->step(), Step::review());
    const std::vector<StoredDeviceSignatures> before{{1, 2, {}, "M"}};
    store->records = before;
    store->failure = "Could not create the directory \"/data\": Read-only file system";

    wizard->save();
    EXPECT_EQ(wizard->step(), Step::review());
    EXPECT_EQ(wizard->lastError(), store->failure);
    EXPECT_EQ(store->records, before);

    // Saved again once the store can write: done, and the error goes.
    store->failure.reset();
    wizard->save();
    EXPECT_EQ(wizard->step(), Step::done());
    EXPECT_EQ(wizard->lastError(), std::nullopt);
    ASSERT_EQ(store->records.size(), 1u);
    EXPECT_EQ(store->records[0].keySignatures.size(), 3u);
}

TEST_F(DiscoveryViewModelTest, SaveBeforeThePadWasFoundWritesNothing) {
    store->records = {record({1, 1}, "M")};
    const auto wizard = makeWizard("M");
    wizard->save();
    EXPECT_EQ(store->loads + store->saves, 0);
    EXPECT_EQ(wizard->step(), Step::flipSwitch());
}

// Each operation and each capture end is announced once, with everything it changed in place.
TEST_F(DiscoveryViewModelTest, EachOperationNotifiesOnceWithItsStateComplete) {
    using Wizard = std::unique_ptr<DiscoveryViewModel>;
    struct Case {
        const char* what;
        std::function<Wizard()> make;
        std::function<void(DiscoveryViewModel&)> operation;
        std::function<void(const DiscoveryViewModel&)> seen;
    };
    const auto capturing = [this] {
        auto wizard = foundWizard();
        wizard->captureKey(1);
        return wizard;
    };
    const std::vector<Case> cases{
        {"finding the pad",
         [this] {
             keyboards->keyboards = {keyboard("Tryad-M", pad)};
             return makeWizard("M");
         },
         [](DiscoveryViewModel& wizard) { wizard.checkPresence(); },
         [this](const DiscoveryViewModel& wizard) {
             EXPECT_TRUE(wizard.presenceConfirmed());
             EXPECT_EQ(wizard.deviceIdentity(), pad);
             EXPECT_EQ(wizard.step(), Step::pressKey(1));
         }},
        {"not finding the pad",
         [this] {
             keyboards->keyboards = {};
             return makeWizard("M");
         },
         [](DiscoveryViewModel& wizard) { wizard.checkPresence(); },
         [](const DiscoveryViewModel& wizard) {
             EXPECT_FALSE(wizard.presenceConfirmed());
             EXPECT_TRUE(wizard.lastError());
         }},
        {"starting a capture", [this] { return foundWizard(); },
         [](DiscoveryViewModel& wizard) { wizard.captureKey(1); },
         [this](const DiscoveryViewModel& wizard) {
             EXPECT_TRUE(wizard.isCapturing());
             EXPECT_EQ(engine->calls, allKinds(true, pad.vendorId, pad.productId));
         }},
        {"a capture that caught the key", capturing,
         [this](DiscoveryViewModel&) { capturer->finish(padPresses({Key("a")})); },
         [this](const DiscoveryViewModel& wizard) {
             EXPECT_FALSE(wizard.isCapturing());
             EXPECT_EQ(wizard.captured().at(1), (KeySignature{{Key("a")}, false}));
             EXPECT_EQ(wizard.step(), Step::pressKey(2));
             EXPECT_EQ(engine->calls.back(), (PauseCall{false, pad.vendorId, pad.productId, DeviceKind::pointing}));
         }},
        {"an empty capture", capturing, [this](DiscoveryViewModel&) { capturer->finish({}); },
         [](const DiscoveryViewModel& wizard) {
             EXPECT_FALSE(wizard.isCapturing());
             EXPECT_EQ(wizard.lastError(), L10n::t(L10n::Key::errNoCatchDiscovery));
         }},
        {"a capture whose result is dropped",
         [&] {
             auto wizard = capturing();
             wizard->checkPresence();
             return wizard;
         },
         [this](DiscoveryViewModel&) { capturer->finish(padPresses({Key("a")})); },
         [](const DiscoveryViewModel& wizard) {
             EXPECT_FALSE(wizard.isCapturing());
             EXPECT_TRUE(wizard.captured().empty());
         }},
        {"saving", [this] { return foundWizard(); }, [](DiscoveryViewModel& wizard) { wizard.save(); },
         [this](const DiscoveryViewModel& wizard) {
             EXPECT_EQ(wizard.step(), Step::done());
             EXPECT_EQ(store->saves, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine->calls.clear();
        store->saves = 0;
        const Wizard wizard = c.make();
        int seen = 0;
        const auto subscription = wizard->subscribeScoped([&] {
            ++seen;
            c.seen(*wizard);
        });
        c.operation(*wizard);
        EXPECT_EQ(seen, 1);
    }
}

}  // namespace
}  // namespace quillbeam
