#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/L10n.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;

// Keeps every capture open until the test ends it.
class ScriptedCapturer final : public KeyCapturing {
public:
    void capture(Duration maxDuration, Completion completion) override {
        durations.push_back(maxDuration);
        pending.push_back(std::move(completion));
    }

    // Ends the oldest open capture with these events.
    void finish(std::vector<DeviceKeyEvent> events = {}) {
        ASSERT_FALSE(pending.empty()) << "no capture is open";
        auto completion = std::move(pending.front());
        pending.pop_front();
        completion(std::move(events));
    }

    std::vector<Duration> durations;
    std::deque<Completion> pending;
};

class RecordingEngine final : public RemapEngine {
public:
    struct Pause {
        bool ignored;
        int vendorId;
        int productId;
        bool operator==(const Pause&) const = default;
    };

    void apply(const MappingSet& set) override { applyAll({set}); }
    void applyAll(const std::vector<MappingSet>& sets) override {
        applied.push_back(sets);
        if (failure) throw EngineError::lintFailed(*failure);
    }
    EngineStatus status(const std::string&) override { return {}; }
    void setDeviceIgnored(bool ignored, int vendorId, int productId) override {
        pauses.push_back({ignored, vendorId, productId});
        if (pauseFails) throw EngineError::lintFailed("pause");
    }
    bool isDeviceReleased(const std::string& name) noexcept override {
        releaseQueries.push_back(name);
        if (heldChecks > 0) {
            --heldChecks;
            return false;
        }
        return true;
    }

    std::vector<std::vector<MappingSet>> applied;
    std::vector<Pause> pauses;
    std::vector<std::string> releaseQueries;
    std::optional<std::string> failure;
    bool pauseFails = false;
    int heldChecks = 0;  // how many release checks answer "still held"
};

class MemorySignatures final : public SignaturePersisting {
public:
    explicit MemorySignatures(std::vector<StoredDeviceSignatures> records = {}) : records(std::move(records)) {}
    std::vector<StoredDeviceSignatures> load() override {
        ++loads;
        return records;
    }
    void save(const std::vector<StoredDeviceSignatures>& list) override {
        records = list;
        ++saves;
    }

    std::vector<StoredDeviceSignatures> records;
    int loads = 0;
    int saves = 0;
};

constexpr DeviceIdentity padBluetooth{1256, 28705};
constexpr DeviceIdentity padUsb{19530, 16725};
constexpr DeviceIdentity padSecondBluetooth{1452, 556};
constexpr DeviceIdentity padModeM{1452, 544};
constexpr DeviceIdentity keyboard{1452, 641};

WispDevice pad(DeviceIdentity identity = padBluetooth, std::string name = "Tryad") {
    return WispDevice{std::move(name), identity.vendorId, identity.productId,
                      KnownDevices::copyPasteCutPad("left_command")};
}

WispDevice unlearntPad(DeviceIdentity identity = padBluetooth) {
    return WispDevice{"Tryad", identity.vendorId, identity.productId, KnownDevices::emptyThreeKeyLayout()};
}

Profile profileNamed(std::string name, std::vector<KeyMapping> mappings = {}) {
    return Profile{Uuid::random(), std::move(name), std::move(mappings)};
}

DeviceKeyEvent down(DeviceIdentity from, std::string key, double at, bool modifier = false) {
    return DeviceKeyEvent{KeyEvent{Key(std::move(key)), KeyEvent::Phase::down, at, modifier}, from.vendorId,
                          from.productId};
}

DeviceKeyEvent up(DeviceIdentity from, std::string key, double at, bool modifier = false) {
    return DeviceKeyEvent{KeyEvent{Key(std::move(key)), KeyEvent::Phase::up, at, modifier}, from.vendorId,
                          from.productId};
}

// Command+Shift+Z on `from`.
std::vector<DeviceKeyEvent> commandShiftZ(DeviceIdentity from = keyboard) {
    return {down(from, "left_command", 0.0, true), down(from, "left_shift", 0.1, true), down(from, "z", 0.2),
            up(from, "z", 0.3),           up(from, "left_shift", 0.4, true), up(from, "left_command", 0.5, true)};
}

const Output commandShiftZOutput = Output::chord({Modifier::command, Modifier::shift}, Key("z"));
const Output muteOutput = Output::sequence({Key("mute", Key::Kind::consumerKeyCode)});

StoredDeviceSignatures record(DeviceIdentity identity, std::optional<std::string> modeId,
                              std::vector<StoredKeySignature> keys = {}) {
    return StoredDeviceSignatures{identity.vendorId, identity.productId, std::move(keys), std::move(modeId)};
}

std::vector<DeviceIdentity> identitiesOf(const std::vector<MappingSet>& sets) {
    std::vector<DeviceIdentity> identities;
    for (const auto& set : sets) identities.push_back({set.device.vendorId, set.device.productId});
    return identities;
}

struct Harness {
    explicit Harness(WispDevice device = pad(), Profile edited = profileNamed("P"),
                     std::vector<StoredDeviceSignatures> stored = {}, bool withStore = true)
        : signatures(withStore ? std::make_shared<MemorySignatures>(std::move(stored)) : nullptr),
          profiles{edited} {
        model = std::make_unique<MappingViewModel>(
            std::move(device), std::move(edited),
            MappingViewModel::Dependencies{.engine = engine,
                                           .capturer = capturer,
                                           .loop = loop,
                                           .signatures = signatures,
                                           .learnReleaseDelay = 100ms,
                                           .learnReleaseTimeout = 8s,
                                           .allProfiles = [this] { return profiles; },
                                           .portableModes = [this] { return portable; },
                                           .onProfileEdited = [this](const Profile& profile) {
                                               edits.push_back(profile);
                                           },
                                           .enumerator = enumerator});
        changes = model->subscribeScoped([this] { ++notifications; });
    }

    // A completion that counts its calls.
    MappingViewModel::Completion counted() {
        return [this] { ++completions; };
    }

    ManualEventLoop loop;
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
    std::shared_ptr<ScriptedCapturer> capturer = std::make_shared<ScriptedCapturer>();
    std::shared_ptr<StubDeviceEnumerator> enumerator = std::make_shared<StubDeviceEnumerator>(std::vector<ConnectedDevice>{});
    std::shared_ptr<MemorySignatures> signatures;
    std::vector<Profile> profiles;
    std::set<std::string> portable{"P", "M", "R"};
    std::vector<Profile> edits;
    int completions = 0;
    int notifications = 0;
    std::unique_ptr<MappingViewModel> model;
    Subscription changes;
};

// Construction and switching

TEST(MappingViewModelTest, ConstructionFillsUnlearntKeysFromTheStoreAndTouchesNoService) {
    const KeySignature learnt{{Key("f13")}, false};
    Harness h(unlearntPad(), profileNamed("P"),
              {record(keyboard, "P", {{1, KeySignature{{Key("a")}, false}}}),
               record(padBluetooth, "M", {{2, learnt}})});

    EXPECT_FALSE(h.model->hasSignature(1));
    EXPECT_TRUE(h.model->hasSignature(2));
    EXPECT_EQ(h.model->device().layout.keys[1].signature, learnt);
    EXPECT_TRUE(h.engine->applied.empty());
    EXPECT_TRUE(h.engine->pauses.empty());
    EXPECT_TRUE(h.capturer->durations.empty());
    EXPECT_FALSE(h.model->selectedKeyId());
    EXPECT_FALSE(h.model->isRecording());
    EXPECT_FALSE(h.model->isLearning());
    EXPECT_FALSE(h.model->lastError());
}

TEST(MappingViewModelTest, WithoutAStoreTheDeviceStaysAsGiven) {
    Harness h(unlearntPad(), profileNamed("P"), {}, false);
    EXPECT_EQ(h.model->device(), unlearntPad());
}

TEST(MappingViewModelTest, SwitchDeviceReadsTheStoreAgainAndClearsTheSelection) {
    Harness h(unlearntPad());
    h.model->select(2);
    h.signatures->records = {record(padModeM, "M", {{2, KeySignature{{Key("b")}, false}}})};

    h.model->switchDevice(unlearntPad(padModeM));

    EXPECT_TRUE(h.model->hasSignature(2));
    EXPECT_FALSE(h.model->selectedKeyId());
    EXPECT_TRUE(h.engine->applied.empty());
}

TEST(MappingViewModelTest, ReloadingSignaturesReadsTheStoreAgainAndKeepsTheSelectionAndTheTable) {
    Harness h(unlearntPad(padModeM));
    h.model->select(2);
    ASSERT_FALSE(h.model->hasSignature(2));
    h.signatures->records = {record(padModeM, "M", {{2, KeySignature{{Key("b")}, false}}})};
    h.model->reloadSignatures();
    EXPECT_TRUE(h.model->hasSignature(2));
    EXPECT_EQ(h.model->selectedKeyId(), 2);
    EXPECT_TRUE(h.engine->applied.empty());

    // A discovery saved again replaces what the last one stored.
    const KeySignature again{{Key("c")}, false};
    h.signatures->records = {record(padModeM, "M", {{2, again}})};
    h.model->reloadSignatures();
    EXPECT_EQ(h.model->device().layout.keys[1].signature, again);
}

TEST(MappingViewModelTest, HasSignatureLooksAtTheFirstKeyWithTheId) {
    WispDevice device = unlearntPad();
    device.layout.keys.push_back(PhysicalKey{1, 0, 3, KeySignature{{Key("a")}, false}, {}});
    Harness h(device);

    EXPECT_FALSE(h.model->hasSignature(1));
    EXPECT_FALSE(h.model->hasSignature(9));
}

// One notification per operation, sent once the whole operation is done: a screen never sees a
// profile switched while the recording still shows, nor a binding before it was handed up.
TEST(MappingViewModelTest, EachOperationNotifiesOnceWithItsStateComplete) {
    const Profile other = profileNamed("M");
    struct Case {
        const char* what;
        std::function<void(Harness&)> before;
        std::function<void(Harness&)> operation;
        // What the one notification must already see.
        std::function<void(const Harness&)> seen;
    };
    const auto recording = [](Harness& h) {
        h.model->select(1);
        h.model->record(h.counted());
    };
    const auto learning = [](Harness& h) {
        h.model->select(1);
        h.model->learnKey(h.counted());
        h.loop.advance(100ms);
    };
    const std::vector<Case> cases{
        {"switching the profile during a recording", recording,
         [&](Harness& h) { h.model->switchProfile(other); },
         [&](const Harness& h) {
             EXPECT_FALSE(h.model->isRecording());
             EXPECT_EQ(h.model->profile(), other);
             EXPECT_FALSE(h.model->selectedKeyId());
         }},
        {"switching the device during a learning", learning,
         [](Harness& h) { h.model->switchDevice(pad(padModeM)); },
         [](const Harness& h) {
             EXPECT_FALSE(h.model->isLearning());
             EXPECT_EQ(h.model->device().vendorId, padModeM.vendorId);
             EXPECT_FALSE(h.model->selectedKeyId());
             EXPECT_EQ(h.engine->pauses.back(), (RecordingEngine::Pause{false, 1256, 28705}));
         }},
        {"starting a recording", [](Harness& h) { h.model->select(1); },
         [](Harness& h) { h.model->record(h.counted()); },
         [](const Harness& h) { EXPECT_TRUE(h.model->isRecording()); }},
        {"a recording that binds", recording, [](Harness& h) { h.capturer->finish(commandShiftZ()); },
         [](const Harness& h) {
             EXPECT_FALSE(h.model->isRecording());
             EXPECT_TRUE(h.model->mapping(1));
             EXPECT_EQ(h.edits.size(), 1u);
             EXPECT_EQ(h.engine->applied.size(), 1u);
             EXPECT_EQ(h.completions, 0) << "the completion comes after the notification";
         }},
        {"a recording that fails to apply",
         [&](Harness& h) {
             h.engine->failure = "rejected";
             recording(h);
         },
         [](Harness& h) { h.capturer->finish(commandShiftZ()); },
         [](const Harness& h) {
             EXPECT_FALSE(h.model->isRecording());
             EXPECT_EQ(h.model->lastError(), "rejected");
         }},
        {"the last empty recording capture",
         [&](Harness& h) {
             recording(h);
             h.capturer->finish();
             h.capturer->finish();
         },
         [](Harness& h) { h.capturer->finish(); },
         [](const Harness& h) {
             EXPECT_FALSE(h.model->isRecording());
             EXPECT_EQ(h.model->lastError(), L10n::t(L10n::Key::errNoCatchShortcut));
         }},
        {"starting a learning", [](Harness& h) { h.model->select(1); },
         [](Harness& h) { h.model->learnKey(h.counted()); },
         [](const Harness& h) {
             EXPECT_TRUE(h.model->isLearning());
             EXPECT_FALSE(h.model->lastError());
         }},
        {"a learning that catches the key", learning,
         [](Harness& h) { h.capturer->finish({down(padBluetooth, "b", 0.0), up(padBluetooth, "b", 0.1)}); },
         [](const Harness& h) {
             EXPECT_FALSE(h.model->isLearning());
             EXPECT_EQ(h.model->device().layout.keys[0].signature, (KeySignature{{Key("b")}, false}));
             EXPECT_EQ(h.signatures->saves, 1);
             EXPECT_EQ(h.engine->applied.size(), 1u);
         }},
        {"assigning", [](Harness& h) { h.model->select(1); }, [](Harness& h) { h.model->assign(muteOutput); },
         [](const Harness& h) {
             EXPECT_EQ(h.model->mapping(1), (KeyMapping{1, muteOutput, std::nullopt}));
             EXPECT_EQ(h.edits.size(), 1u);
             EXPECT_EQ(h.engine->applied.size(), 1u);
         }},
        {"renaming",
         [](Harness& h) {
             h.model->select(1);
             h.model->assign(muteOutput);
         },
         [](Harness& h) { h.model->rename(1, " Mute "); },
         [](const Harness& h) { EXPECT_EQ(h.model->mapping(1)->label, "Mute"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        c.before(h);
        int seen = 0;
        const Subscription check = h.model->subscribeScoped([&] {
            ++seen;
            c.seen(h);
        });
        c.operation(h);
        EXPECT_EQ(seen, 1);
    }
}

TEST(MappingViewModelTest, EveryAssignmentOfAPublishedPropertyNotifies) {
    Harness h;
    h.model->select(1);
    h.model->select(1);
    h.model->setSelectedKeyId(std::nullopt);
    EXPECT_EQ(h.notifications, 3);
}

// Recording

TEST(MappingViewModelTest, RecordingWithoutASelectedKeyOnlyCallsTheCompletion) {
    Harness h;
    h.model->record(h.counted());

    EXPECT_EQ(h.completions, 1);
    EXPECT_TRUE(h.capturer->durations.empty());
    EXPECT_FALSE(h.model->isRecording());
    EXPECT_EQ(h.notifications, 0);
}

TEST(MappingViewModelTest, RecordedShortcutIsBoundHandedUpwardAndApplied) {
    Harness h;
    h.model->select(1);
    h.model->record(h.counted());

    ASSERT_EQ(h.capturer->durations, std::vector<KeyCapturing::Duration>{MappingViewModel::shortcutCaptureDuration});
    EXPECT_TRUE(h.model->isRecording());
    EXPECT_TRUE(h.engine->pauses.empty()) << "the pad is not paused while recording";

    // The pad is pressed too; only the keyboard's keys make the action.
    auto events = commandShiftZ();
    events.insert(events.begin() + 1, down(padBluetooth, "spacebar", 0.05));
    events.push_back(up(padBluetooth, "spacebar", 0.6));
    h.capturer->finish(events);

    EXPECT_FALSE(h.model->isRecording());
    ASSERT_EQ(h.model->mapping(1), (KeyMapping{1, commandShiftZOutput, std::nullopt}));
    ASSERT_EQ(h.edits.size(), 1u);
    EXPECT_EQ(h.edits[0], h.model->profile());
    ASSERT_EQ(h.engine->applied.size(), 1u);
    EXPECT_EQ(h.engine->applied[0].front().profile, h.model->profile());
    EXPECT_EQ(h.completions, 1);
    EXPECT_FALSE(h.model->lastError());
}

TEST(MappingViewModelTest, NoIdentityOfThePadMakesAnAction) {
    // "Tryad-R" pairs under an identity the registry knows only by its name.
    const DeviceIdentity modeRByName{1256, 28706};
    const struct {
        const char* label;
        WispDevice edited;
        DeviceIdentity pressed;
    } rows[] = {
        {"the cable while the paired pad is edited", pad(padBluetooth), padUsb},
        {"mode P's other paired identity", pad(padBluetooth), padSecondBluetooth},
        {"mode M's paired identity while the cable is edited", pad(padUsb), padModeM},
        {"a connected keyboard the registry places as the pad by its name", pad(padUsb), modeRByName},
        {"the cable while the pad known by name is edited", pad(modeRByName, "Tryad-R"), padUsb},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Harness h(row.edited);
        h.enumerator->devices = {ConnectedDevice("Tryad", padUsb.vendorId, padUsb.productId),
                                 ConnectedDevice("Tryad-R", modeRByName.vendorId, modeRByName.productId),
                                 ConnectedDevice("Magic Keyboard", keyboard.vendorId, keyboard.productId)};
        h.model->select(1);
        h.model->record(h.counted());
        // The pad alone counts as nothing caught; typed together with a keyboard, the keyboard's.
        h.capturer->finish({down(row.pressed, "a", 0.0), up(row.pressed, "a", 0.1)});
        ASSERT_TRUE(h.model->isRecording());
        std::vector<DeviceKeyEvent> both = commandShiftZ();
        both.insert(both.begin() + 3, down(row.pressed, "q", 0.25));
        h.capturer->finish(both);
        EXPECT_EQ(h.model->mapping(1)->output, commandShiftZOutput);
        EXPECT_EQ(h.completions, 1);
    }
}

TEST(MappingViewModelTest, ThreeEmptyCapturesEndTheRecordingWithAnError) {
    Harness h;
    h.model->select(1);
    h.model->record(h.counted());

    // Only the pad's own keys: counts as empty, and the next capture starts at once.
    h.capturer->finish({down(padBluetooth, "spacebar", 0.0), up(padBluetooth, "spacebar", 0.1)});
    EXPECT_EQ(h.capturer->durations.size(), 2u);
    EXPECT_TRUE(h.model->isRecording());
    h.capturer->finish();
    EXPECT_EQ(h.completions, 0);
    h.capturer->finish();

    EXPECT_EQ(h.capturer->durations.size(), 3u);
    EXPECT_TRUE(h.capturer->pending.empty());
    EXPECT_FALSE(h.model->isRecording());
    EXPECT_EQ(h.model->lastError(), L10n::t(L10n::Key::errNoCatchShortcut));
    EXPECT_TRUE(h.model->profile().mappings.empty());
    EXPECT_TRUE(h.edits.empty());
    EXPECT_TRUE(h.engine->applied.empty());
    EXPECT_EQ(h.completions, 1);
}

TEST(MappingViewModelTest, RecordingClearsAnEarlierError) {
    Harness h(unlearntPad());
    h.model->select(1);
    h.model->assign(muteOutput);
    ASSERT_TRUE(h.model->lastError());

    h.model->record(h.counted());
    EXPECT_FALSE(h.model->lastError());
}

TEST(MappingViewModelTest, EachAttemptBindsTheKeySelectedWhenItsCaptureStarted) {
    Harness h;
    h.model->select(1);
    h.model->record(h.counted());
    h.model->select(2);
    h.capturer->finish(commandShiftZ());
    EXPECT_TRUE(h.model->mapping(1));
    EXPECT_FALSE(h.model->mapping(2));

    h.model->select(1);
    h.model->record(h.counted());
    h.model->select(3);
    h.capturer->finish();  // empty: the next attempt reads the selection anew
    h.capturer->finish(commandShiftZ());
    EXPECT_TRUE(h.model->mapping(3));
    EXPECT_EQ(h.completions, 2);
}

TEST(MappingViewModelTest, AnAttemptWithoutASelectionStopsTheRecording) {
    Harness h;
    h.model->select(1);
    h.model->record(h.counted());
    h.model->setSelectedKeyId(std::nullopt);
    h.capturer->finish();

    EXPECT_EQ(h.capturer->durations.size(), 1u);
    EXPECT_FALSE(h.model->isRecording());
    EXPECT_FALSE(h.model->lastError());
    EXPECT_EQ(h.completions, 1);
}

TEST(MappingViewModelTest, ResultArrivingAfterAProfileSwitchIsDroppedWithOneCompletion) {
    Harness h;
    const Profile other = profileNamed("M");
    h.model->select(1);
    h.model->record(h.counted());

    h.model->switchProfile(other);
    EXPECT_FALSE(h.model->isRecording());
    EXPECT_FALSE(h.model->selectedKeyId());

    h.capturer->finish(commandShiftZ());
    EXPECT_EQ(h.completions, 1);
    EXPECT_EQ(h.model->profile(), other);
    EXPECT_TRUE(h.edits.empty());
    EXPECT_TRUE(h.engine->applied.empty());
    EXPECT_EQ(h.capturer->durations.size(), 1u);
}

TEST(MappingViewModelTest, ResultArrivingAfterTheViewModelIsGoneOnlyCompletes) {
    Harness h;
    h.model->select(1);
    h.model->record(h.counted());
    h.model.reset();

    h.capturer->finish(commandShiftZ());
    EXPECT_EQ(h.completions, 1);
    EXPECT_TRUE(h.edits.empty());
    EXPECT_TRUE(h.engine->applied.empty());
}

TEST(MappingViewModelTest, EngineFailureAfterABindingBecomesTheErrorAndKeepsTheBinding) {
    Harness h;
    h.engine->failure = "table rejected";
    h.model->select(1);
    h.model->record(h.counted());
    h.capturer->finish(commandShiftZ());

    EXPECT_EQ(h.model->lastError(), "table rejected");
    EXPECT_TRUE(h.model->mapping(1));
    EXPECT_EQ(h.edits.size(), 1u);

    h.model->select(2);
    h.model->assign(muteOutput);
    EXPECT_TRUE(h.model->mapping(2));
    EXPECT_EQ(h.model->lastError(), "table rejected");
}

// Assigning and storing one binding

TEST(MappingViewModelTest, ReboundKeyMovesToTheEndKeepsItsFirstLabelAndLosesItsDuplicates) {
    const Output copy = Output::chord({Modifier::command}, Key("c"));
    Harness h(pad(), profileNamed("P", {KeyMapping{1, copy, "Copy"}, KeyMapping{2, copy, std::nullopt},
                                        KeyMapping{1, copy, "Older"}, KeyMapping{3, copy, "Third"}}));
    h.model->select(1);
    h.model->assign(muteOutput);

    const std::vector<KeyMapping> expected{KeyMapping{2, copy, std::nullopt}, KeyMapping{3, copy, "Third"},
                                           KeyMapping{1, muteOutput, "Copy"}};
    EXPECT_EQ(h.model->profile().mappings, expected);
    ASSERT_EQ(h.edits.size(), 1u);
    EXPECT_EQ(h.edits[0].mappings, expected);
    EXPECT_EQ(h.engine->applied.size(), 1u);
    EXPECT_FALSE(h.model->lastError());
}

TEST(MappingViewModelTest, AssignWithoutAKnownSignatureAsksToLearnFirst) {
    Harness h(unlearntPad());
    h.model->select(1);
    h.model->assign(muteOutput);

    EXPECT_EQ(h.model->lastError(), L10n::t(L10n::Key::errLearnFirst));
    EXPECT_TRUE(h.model->profile().mappings.empty());
    EXPECT_TRUE(h.edits.empty());
    EXPECT_TRUE(h.engine->applied.empty());
}

TEST(MappingViewModelTest, AssignWithoutASelectionDoesNothing) {
    Harness h;
    h.model->assign(muteOutput);
    EXPECT_EQ(h.notifications, 0);
    EXPECT_TRUE(h.edits.empty());
    EXPECT_TRUE(h.engine->applied.empty());
}

// Renaming

TEST(MappingViewModelTest, RenameTrimsWhiteSpaceAndAnEmptyTextClearsTheLabel) {
    struct Case {
        std::string text;
        std::optional<std::string> label;
    };
    const std::vector<Case> cases{
        {"  Undo  ", "Undo"},
        {"\n\tRedo all\r\n", "Redo all"},
        {" \n \t ", std::nullopt},
        {"", std::nullopt},
        {"\u3000撤销\u00A0", "撤销"},
        {"\u2003\u2028", std::nullopt},
        {"a\u3000b", "a\u3000b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Output copy = Output::chord({Modifier::command}, Key("c"));
        Harness h(pad(), profileNamed("P", {KeyMapping{2, copy, std::nullopt}, KeyMapping{1, copy, "Old"},
                                            KeyMapping{1, muteOutput, "Second"}}));
        h.model->rename(1, c.text);

        const std::vector<KeyMapping> expected{KeyMapping{2, copy, std::nullopt}, KeyMapping{1, copy, c.label},
                                               KeyMapping{1, muteOutput, "Second"}};
        EXPECT_EQ(h.model->profile().mappings, expected);
        ASSERT_EQ(h.edits.size(), 1u);
        EXPECT_EQ(h.edits[0], h.model->profile());
        EXPECT_TRUE(h.engine->applied.empty()) << "labels never reach the engine";
    }
}

TEST(MappingViewModelTest, RenamingAKeyWithoutBindingChangesNothing) {
    Harness h;
    h.model->rename(1, "Label");
    EXPECT_TRUE(h.edits.empty());
    EXPECT_EQ(h.notifications, 0);
}

TEST(MappingViewModelTest, AnObserverSwitchingTheProfileDoesNotChangeWhatIsHandedUp) {
    const Output copy = Output::chord({Modifier::command}, Key("c"));
    struct Case {
        const char* what;
        std::function<void(MappingViewModel&)> edit;
        KeyMapping expected;
    };
    const std::vector<Case> cases{
        {"assign", [](MappingViewModel& model) { model.assign(muteOutput); }, KeyMapping{1, muteOutput, "Copy"}},
        {"rename", [](MappingViewModel& model) { model.rename(1, "Paste"); }, KeyMapping{1, copy, "Paste"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Profile edited = profileNamed("P", {KeyMapping{1, copy, "Copy"}});
        const Profile other = profileNamed("M");
        Harness h(pad(), edited);
        h.model->select(1);
        // A screen that moves on to another mode as soon as it sees the edit.
        bool switched = false;
        const Subscription switcher = h.model->subscribeScoped([&] {
            if (switched || h.model->profile() == edited) return;
            switched = true;
            h.model->switchProfile(other);
        });

        c.edit(*h.model);

        ASSERT_EQ(h.edits.size(), 1u);
        EXPECT_EQ(h.edits[0].id, edited.id);
        EXPECT_EQ(h.edits[0].mappings, std::vector<KeyMapping>{c.expected});
        EXPECT_EQ(h.model->profile(), other);
    }
}

// Reapplying

TEST(MappingViewModelTest, ReapplySwallowsAnEngineFailure) {
    Harness h;
    h.engine->failure = "broken";
    h.model->reapply();
    EXPECT_EQ(h.engine->applied.size(), 1u);
    EXPECT_FALSE(h.model->lastError());
}

// Learning

TEST(MappingViewModelTest, LearningPausesWaitsForReleaseCapturesAndStoresTheSignature) {
    Harness h(unlearntPad(), profileNamed("P"),
              {record(padBluetooth, "P", {{3, KeySignature{{Key("f1")}, false}}}), record(keyboard, std::nullopt),
               record(padBluetooth, std::nullopt)});
    h.engine->heldChecks = 2;
    h.model->select(2);
    h.model->learnKey(h.counted());

    EXPECT_TRUE(h.model->isLearning());
    EXPECT_EQ(h.engine->pauses, (std::vector<RecordingEngine::Pause>{{true, 1256, 28705}}));
    EXPECT_EQ(h.engine->releaseQueries, std::vector<std::string>{"Tryad"});
    EXPECT_TRUE(h.capturer->durations.empty());

    // Re-checked every 100 ms until released, then the capture starts 100 ms later.
    h.loop.advance(200ms);
    EXPECT_EQ(h.engine->releaseQueries.size(), 3u);
    EXPECT_TRUE(h.capturer->durations.empty());
    h.loop.advance(100ms);
    ASSERT_EQ(h.capturer->durations, std::vector<KeyCapturing::Duration>{MappingViewModel::padKeyCaptureDuration});

    h.capturer->finish({down(keyboard, "a", 0.0), down(padBluetooth, "left_control", 0.1, true),
                        down(padBluetooth, "v", 0.2), up(padBluetooth, "v", 0.3),
                        up(padBluetooth, "left_control", 0.4, true), up(keyboard, "a", 0.5)});

    const KeySignature learnt{{Key("left_control"), Key("v")}, true};
    EXPECT_FALSE(h.model->isLearning());
    EXPECT_EQ(h.model->device().layout.keys[1].signature, learnt);
    EXPECT_EQ(h.engine->pauses.back(), (RecordingEngine::Pause{false, 1256, 28705}));
    // The pad's records give way to one, which keeps the mode the first of them was discovered in:
    // the mode still counts as discovered.
    const std::vector<StoredDeviceSignatures> expected{
        record(keyboard, std::nullopt),
        record(padBluetooth, "P", {{2, learnt}, {3, KeySignature{{Key("f1")}, false}}})};
    EXPECT_EQ(h.signatures->records, expected);
    EXPECT_EQ(h.engine->applied.size(), 1u);
    EXPECT_EQ(h.completions, 1);
    EXPECT_FALSE(h.model->lastError());
}

TEST(MappingViewModelTest, LearningStopsWaitingForReleaseAtTheTimeout) {
    Harness h;
    h.engine->heldChecks = 1000;
    h.model->select(1);
    h.model->learnKey(h.counted());

    h.loop.advance(8s - 1ms);
    EXPECT_TRUE(h.capturer->durations.empty());
    h.loop.advance(1ms + 100ms);
    EXPECT_EQ(h.capturer->durations.size(), 1u);
}

TEST(MappingViewModelTest, ThreeEmptyLearningCapturesResumeThePadAndReportIt) {
    Harness h;
    h.model->select(1);
    h.model->learnKey(h.counted());
    h.loop.advance(100ms);

    // Keys of other devices do not count for the pad.
    h.capturer->finish({down(keyboard, "a", 0.0), up(keyboard, "a", 0.1)});
    EXPECT_TRUE(h.capturer->pending.empty());
    h.loop.advance(100ms);
    h.capturer->finish();
    h.loop.advance(100ms);
    EXPECT_EQ(h.engine->pauses.size(), 1u) << "still paused between attempts";
    h.capturer->finish();

    EXPECT_EQ(h.capturer->durations.size(), 3u);
    h.loop.advance(1s);
    EXPECT_TRUE(h.capturer->pending.empty());
    EXPECT_FALSE(h.model->isLearning());
    EXPECT_EQ(h.model->lastError(), L10n::t(L10n::Key::errNoCatchKey));
    EXPECT_EQ(h.engine->pauses,
              (std::vector<RecordingEngine::Pause>{{true, 1256, 28705}, {false, 1256, 28705}}));
    EXPECT_EQ(h.signatures->saves, 0);
    EXPECT_TRUE(h.engine->applied.empty());
    EXPECT_EQ(h.completions, 1);
}

TEST(MappingViewModelTest, SwitchingDeviceWhileLearningResumesThePadAndDropsTheResult) {
    Harness h(unlearntPad());
    h.model->select(1);
    h.model->learnKey(h.counted());
    h.loop.advance(100ms);

    h.model->switchDevice(unlearntPad(padModeM));
    EXPECT_FALSE(h.model->isLearning());
    EXPECT_EQ(h.engine->pauses.back(), (RecordingEngine::Pause{false, 1256, 28705}));

    h.capturer->finish({down(padBluetooth, "a", 0.0), up(padBluetooth, "a", 0.1)});
    EXPECT_EQ(h.completions, 1);
    EXPECT_FALSE(h.model->hasSignature(1));
    EXPECT_EQ(h.signatures->saves, 0);
    EXPECT_EQ(h.engine->pauses.size(), 2u);
}

TEST(MappingViewModelTest, ProfileSwitchDuringTheReleaseWaitEndsTheLearning) {
    Harness h;
    h.engine->heldChecks = 1000;
    h.model->select(1);
    h.model->learnKey(h.counted());
    h.model->switchProfile(profileNamed("M"));

    h.loop.advance(10s);
    EXPECT_EQ(h.completions, 1);
    EXPECT_TRUE(h.capturer->durations.empty());
}

TEST(MappingViewModelTest, AProfileSwitchBeforeADelayedLearningCaptureStartsNoCapture) {
    struct Case {
        const char* what;
        int emptyCapturesFirst;  // 0: the switch comes before the first capture, 1: before the retry
    };
    for (const Case c : {Case{"first attempt", 0}, Case{"retry", 1}}) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.model->select(1);
        h.model->learnKey(h.counted());
        for (int i = 0; i < c.emptyCapturesFirst; ++i) {
            h.loop.advance(100ms);
            h.capturer->finish();
        }
        const std::size_t captures = h.capturer->durations.size();

        h.model->switchProfile(profileNamed("M"));
        h.loop.advance(1s);

        EXPECT_EQ(h.capturer->durations.size(), captures) << "a capture started for an ended session";
        EXPECT_EQ(h.completions, 1);
        EXPECT_FALSE(h.model->isLearning());
    }
}

TEST(MappingViewModelTest, LearningGoesOnWhenThePadCannotBePaused) {
    Harness h;
    h.engine->pauseFails = true;
    h.model->select(1);
    h.model->learnKey(h.counted());
    h.loop.advance(100ms);
    h.capturer->finish({down(padBluetooth, "b", 0.0), up(padBluetooth, "b", 0.1)});

    EXPECT_EQ(h.model->device().layout.keys[0].signature, (KeySignature{{Key("b")}, false}));
    EXPECT_EQ(h.completions, 1);
}

TEST(MappingViewModelTest, LearningOrRecordingAfterTheViewModelIsGoneOnlyCompletes) {
    Harness h;
    h.model->select(1);
    h.model->learnKey(h.counted());
    h.model.reset();
    h.loop.advance(1s);
    EXPECT_EQ(h.completions, 1);
    EXPECT_TRUE(h.capturer->durations.empty());
}

// Rebuilding the engine's table

TEST(MappingViewModelTest, PortableSetsGoToEachDistinctNonUsbIdentityOfTheMode) {
    const KeyLayout pLayout = KnownDevices::all().front().mode("P")->transports.front().layout;
    const KeyLayout mLayout = KnownDevices::all().front().mode("M")->transports.front().layout;
    struct Case {
        std::string title;
        WispDevice device;
        std::vector<StoredDeviceSignatures> stored;
        std::vector<std::pair<std::string, std::vector<DeviceIdentity>>> expected;
    };
    const std::vector<Case> cases{
        {"Bluetooth pad listed among the transports comes once",
         pad(padBluetooth),
         {},
         {{"P", {padBluetooth, padSecondBluetooth}}, {"M", {padModeM}}}},
        {"USB pad gets no set for its identity",
         pad(padUsb),
         {},
         {{"P", {padBluetooth, padSecondBluetooth}}, {"M", {padModeM}}}},
        {"stored records add their identities once, and a mode without transports uses them alone",
         pad(padBluetooth),
         {record(DeviceIdentity{7, 8}, "R"), record(padSecondBluetooth, "P"), record(DeviceIdentity{9, 9}, "P"),
          record(padUsb, "P"), record(DeviceIdentity{7, 8}, "R"), record(DeviceIdentity{5, 5}, std::nullopt)},
         {{"P", {padBluetooth, padSecondBluetooth, DeviceIdentity{9, 9}}},
          {"M", {padModeM}},
          {"R", {DeviceIdentity{7, 8}}}}},
        {"pad in mode M adds itself to M only",
         pad(DeviceIdentity{3, 3}, "tryad-m"),
         {},
         {{"P", {padBluetooth, padSecondBluetooth}}, {"M", {DeviceIdentity{3, 3}, padModeM}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Harness h(c.device, profileNamed("P"), c.stored);
        h.profiles = {h.model->profile(), profileNamed("M"), profileNamed("R")};
        h.model->reapply();

        ASSERT_EQ(h.engine->applied.size(), 1u);
        const auto& sets = h.engine->applied[0];
        std::vector<std::pair<std::string, std::vector<DeviceIdentity>>> got;
        for (const auto& set : sets) {
            EXPECT_TRUE(set.portable);
            EXPECT_EQ(set.device.name, c.device.name);
            if (got.empty() || got.back().first != set.profile.name) got.push_back({set.profile.name, {}});
            got.back().second.push_back({set.device.vendorId, set.device.productId});
            const std::string& mode = set.profile.name;
            const KeyLayout& layout = mode == "P" ? pLayout : mode == "M" ? mLayout : c.device.layout;
            EXPECT_EQ(set.device.layout, layout) << mode;
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(MappingViewModelTest, StoredSignaturesPlaceAnUnknownPad) {
    struct Case {
        std::string title;
        std::vector<StoredDeviceSignatures> stored;
        std::vector<DeviceIdentity> modeM;  // the portable sets of "M"
        bool foreignGetsSet;                // the non-portable profile "X" gets the pad unchanged
    };
    const DeviceIdentity unknown{7, 7};
    const std::vector<Case> cases{
        {"first record with mode M places it there", {record(unknown, "M")}, {unknown, padModeM}, false},
        {"only the first record of the pad counts",
         {record(unknown, std::nullopt), record(unknown, "M")},
         {padModeM, unknown},
         true},
        {"a mode no registry device has places nothing", {record(unknown, "Q")}, {padModeM}, true},
        {"no record places nothing", {}, {padModeM}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Harness h(pad(unknown, "Other pad"), profileNamed("X"), c.stored);
        h.profiles = {profileNamed("M"), h.model->profile()};
        h.model->reapply();

        ASSERT_EQ(h.engine->applied.size(), 1u);
        std::vector<DeviceIdentity> modeM;
        std::vector<MappingSet> foreign;
        for (const auto& set : h.engine->applied[0]) {
            if (set.profile.name == "M") modeM.push_back({set.device.vendorId, set.device.productId});
            if (set.profile.name == "X") foreign.push_back(set);
        }
        EXPECT_EQ(modeM, c.modeM);
        if (c.foreignGetsSet) {
            ASSERT_EQ(foreign.size(), 1u);
            EXPECT_EQ(foreign[0], (MappingSet{h.model->device(), h.model->profile(), false}));
        } else {
            EXPECT_TRUE(foreign.empty());
        }
    }
}

TEST(MappingViewModelTest, AForeignProfileGetsNoSetWhileTheRegistryPlacesThePad) {
    Harness h(pad(padBluetooth), profileNamed("Legacy"));
    h.model->reapply();
    ASSERT_EQ(h.engine->applied.size(), 1u);
    EXPECT_TRUE(h.engine->applied[0].empty()) << "applyAll is called with an empty list too";
}

TEST(MappingViewModelTest, NonPortableModeProfileDescribesTheModesFirstTransport) {
    const KeySignature stored{{Key("f5")}, false};
    Harness h(pad(padBluetooth), profileNamed("P"),
              {record(padUsb, "M", {{1, stored}}), record(padModeM, std::nullopt, {{2, stored}})});
    h.portable = {};
    const Profile m = profileNamed("M");
    const Profile r = profileNamed("R");
    h.profiles = {h.model->profile(), m, r};
    h.model->reapply();

    ASSERT_EQ(h.engine->applied.size(), 1u);
    const auto& sets = h.engine->applied[0];
    ASSERT_EQ(sets.size(), 2u) << "R lists no transports";
    EXPECT_EQ(sets[0], (MappingSet{h.model->device(), h.model->profile(), false}));
    // The records of the transport's identity or of mode M are applied: the one of its identity fills key 2.
    WispDevice described{"Tryad", padModeM.vendorId, padModeM.productId, KnownDevices::emptyThreeKeyLayout()};
    described.layout.keys[1].signature = stored;
    EXPECT_EQ(sets[1], (MappingSet{described, m, false}));
}

TEST(MappingViewModelTest, WithoutAProfileListOnlyTheEditedProfileIsApplied) {
    ManualEventLoop loop;
    auto engine = std::make_shared<RecordingEngine>();
    const Profile edited = profileNamed("M");
    MappingViewModel model(pad(), edited,
                           {.engine = engine,
                            .capturer = std::make_shared<ScriptedCapturer>(),
                            .loop = loop,
                            .portableModes = [] { return std::set<std::string>{"P", "M", "R"}; }});
    model.reapply();

    ASSERT_EQ(engine->applied.size(), 1u);
    EXPECT_EQ(identitiesOf(engine->applied[0]), std::vector<DeviceIdentity>{padModeM});
    EXPECT_EQ(engine->applied[0][0].profile, edited);
}

TEST(MappingViewModelTest, TheEditedProfileWinsOverTheListsCopy) {
    Harness h;
    h.profiles = {h.model->profile(), profileNamed("M")};
    h.edits.clear();
    h.model->select(1);
    h.model->assign(muteOutput);  // the list's copy still has no mappings

    ASSERT_EQ(h.engine->applied.size(), 1u);
    const auto& sets = h.engine->applied[0];
    ASSERT_EQ(identitiesOf(sets), (std::vector<DeviceIdentity>{padBluetooth, padSecondBluetooth, padModeM}));
    EXPECT_EQ(sets[0].profile, h.model->profile());
    EXPECT_EQ(sets[1].profile, h.model->profile());
    EXPECT_EQ(sets[2].profile, h.profiles[1]);
}

}  // namespace
}  // namespace quillbeam
