#include "QuillbeamWispEngine/TapEngine.hpp"

#include "QuillbeamPlatform/FittingInt.hpp"
#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispCore/FlatNameMap.hpp"
#include "QuillbeamWispCore/MappingTable.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

// The media-key state in bits 8 to 15 of a system-defined event's data1.
constexpr std::int64_t mediaKeyStateMask = 0xFF00;
constexpr std::int64_t mediaKeyDown = 0xA00;
constexpr std::int64_t mediaKeyUp = 0xB00;

// The key tables in the form the callback reads on every event: a key code indexes its name and
// modifier bits, and a name finds its key code and modifier bits in one probe.
struct KeyCodeEntry {
    const std::string* name = nullptr;
    const CGKeycodeMap::ModifierBits* modifier = nullptr;
};
struct KeyNameEntry {
    int keyCode = 0;
    const CGKeycodeMap::ModifierBits* modifier = nullptr;
};
struct KeyCatalogue {
    std::vector<KeyCodeEntry> byCode;  // up to the highest code of the tables
    FlatNameMap<KeyNameEntry> byName;

    KeyCatalogue() {
        std::vector<std::pair<std::string, KeyNameEntry>> names;
        for (const auto& [name, bits] : CGKeycodeMap::modifierTable()) {
            names.emplace_back(name, KeyNameEntry{bits.keyCode, &bits});
        }
        for (const auto& [name, code] : CGKeycodeMap::keyTable()) names.emplace_back(name, KeyNameEntry{code, nullptr});
        byName = FlatNameMap<KeyNameEntry>(std::move(names));
        for (const auto& [code, name] : CGKeycodeMap::nameByKeyCode()) {
            if (code < 0) continue;
            if (static_cast<std::size_t>(code) >= byCode.size()) byCode.resize(static_cast<std::size_t>(code) + 1);
            const KeyNameEntry* entry = byName.find(name);
            byCode[static_cast<std::size_t>(code)] = KeyCodeEntry{&name, entry ? entry->modifier : nullptr};
        }
    }
};

// Read on every event, so not behind the guard of a function's static. The tables it is built from
// are function statics, so it is whole before main whatever the order of initialisation.
const KeyCatalogue keys;

// The key of a 64-bit key code field. A code beyond the tables has none, whatever its low bits.
const KeyCodeEntry* keyAt(std::int64_t keyCode) {
    const auto& byCode = keys.byCode;
    if (keyCode < 0 || static_cast<std::uint64_t>(keyCode) >= byCode.size()) return nullptr;
    const KeyCodeEntry& entry = byCode[static_cast<std::size_t>(keyCode)];
    return entry.name ? &entry : nullptr;
}

const CGKeycodeMap::ModifierBits* modifierBits(std::string_view name) {
    const KeyNameEntry* entry = keys.byName.find(name);
    return entry ? entry->modifier : nullptr;
}

bool isOwn(const Event& event) {
    return event.integerField(EventField::sourceUserData) == static_cast<std::int64_t>(TapEngine::ownMarker);
}

// Gives a modifier event the target's key code and its side bit.
void rewrite(Event& event, std::string_view targetName) {
    const auto* target = modifierBits(targetName);
    const auto* current = target ? keyAt(event.integerField(EventField::keyboardKeycode)) : nullptr;
    const auto* currentBits = current ? current->modifier : nullptr;
    if (!currentBits) {
        return;
    }
    event.setIntegerField(EventField::keyboardKeycode, target->keyCode);
    event.setFlags(CGKeycodeMap::movedSideBits(event.flags(), *currentBits, *target));
}

}  // namespace

std::shared_ptr<TapEngine> TapEngine::create(Platform platform, std::shared_ptr<SenderResolving> resolver,
                                             std::shared_ptr<HotplugWatching> hotplug,
                                             PermissionCheck trustChecker, PermissionCheck inputMonitoringChecker) {
    auto engine = std::make_shared<TapEngine>(Passkey{}, platform, std::move(resolver), hotplug,
                                              std::move(trustChecker), std::move(inputMonitoringChecker));
    if (hotplug) {
        engine->hotplugSubscription_ = hotplug->subscribe([weakEngine = std::weak_ptr<TapEngine>(engine)] {
            if (const auto engine = weakEngine.lock()) {
                engine->resolveSenders();
            }
        });
        hotplug->start();
    }
    return engine;
}

TapEngine::TapEngine(Passkey, Platform platform, std::shared_ptr<SenderResolving> resolver,
                     std::shared_ptr<HotplugWatching> hotplug, PermissionCheck trustChecker,
                     PermissionCheck inputMonitoringChecker)
    : loop_(platform.loop),
      events_(platform.events),
      resolver_(std::move(resolver)),
      hotplug_(std::move(hotplug)),
      trustChecker_(std::move(trustChecker)),
      inputMonitoringChecker_(std::move(inputMonitoringChecker)) {
    Permissions& permissions = platform.permissions;
    if (!trustChecker_) {
        trustChecker_ = [&permissions] { return permissions.isAccessibilityTrusted(AccessibilityPrompt::noPrompt); };
    }
    if (!inputMonitoringChecker_) {
        inputMonitoringChecker_ = [&permissions] {
            return permissions.checkListenEventAccess() == ListenEventAccess::granted;
        };
    }
}

TapEngine::~TapEngine() {
    if (tap_) {
        tap_->setEnabled(false);
        tap_.reset();
    }
    deadlineTimer_.cancel();
}

void TapEngine::startTap() {
    if (tap_) {
        return;
    }
    tap_ = events_.createSessionTap(TapPlacement::headInsert, tapMask,
                                    [this](Event event) { return handle(std::move(event)); });
    if (tap_) {
        tap_->setEnabled(true);
    }
}

bool TapEngine::tapActive() const { return tap_ && tap_->isEnabled(); }

void TapEngine::apply(const MappingSet& set) { install({set}); }

void TapEngine::applyAll(const std::vector<MappingSet>& sets) { install(sets); }

void TapEngine::install(const std::vector<MappingSet>& sets) {
    MappingTable table = MappingTable::compile(sets);
    appliedIdentities_.clear();
    for (const auto& [identity, compiled] : table.identities) {
        appliedIdentities_.push_back(identity);
    }
    // A stable order, so an id that two identities share always ends up with the same one.
    std::ranges::sort(appliedIdentities_, {}, [](const DeviceIdentity& identity) {
        return std::tuple(identity.vendorId, identity.productId);
    });
    processor_.setTable(std::move(table));
    resolveSenders();
}

EngineStatus TapEngine::status(const std::string& wispDeviceName) {
    (void)wispDeviceName;
    const bool accessibility = trustChecker_();
    const bool inputMonitoring = inputMonitoringChecker_();
    return EngineStatus{accessibility, inputMonitoring, !processor_.senders().empty()};
}

void TapEngine::setDeviceIgnored(bool ignored, int vendorId, int productId) {
    const DeviceIdentity identity{vendorId, productId};
    if (ignored) {
        processor_.paused.insert(identity);
    } else {
        processor_.paused.erase(identity);
    }
}

bool TapEngine::isDeviceReleased(const std::string& name) noexcept {
    (void)name;
    return true;
}

void TapEngine::resolveSenders() {
    std::unordered_map<std::int64_t, DeviceIdentity> senders;
    for (const DeviceIdentity& identity : appliedIdentities_) {
        for (const SenderId id : resolver_->senderIds(identity.vendorId, identity.productId)) {
            senders.insert_or_assign(id, identity);
        }
    }
    processor_.setSenders(std::move(senders));
}

std::optional<Event> TapEngine::handle(Event event) {
    // The event is copied once, into the answer, before anything is written to it (copying an event
    // just written stalls on the writes), and is changed there; every path returns that answer.
    std::optional<Event> answer(std::move(event));
    Event& current = *answer;
    const EventType type = current.type();
    if (type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput) {
        if (tap_) {
            tap_->setEnabled(true);
        }
        return answer;
    }
    // Unmanaged devices leave here, after the one lookup of the sender and before anything else is
    // read. Testing the marker second changes no outcome: an unmanaged event passes whoever made it.
    const std::int64_t sender = current.integerField(EventField::sendingServiceId);
    TapProcessor::Sender* const resolved = processor_.resolve(sender);
    if (!resolved || isOwn(current)) {
        return answer;
    }
    std::string storage;
    const auto transition = transitionOf(current, storage);
    if (!transition) {
        return answer;
    }
    const TapActions actions =
        processor_.process(*resolved, transition->kind, transition->name, loop_.now(), current.flags());
    if (processor_.nextDeadline() != armedFor_) {
        armDeadlineTimer();
    }

    if (!carryOutOn(std::span(actions.begin(), actions.size()), current)) {
        answer.reset();
    }
    return answer;
}

std::optional<Event> TapEngine::carryOut(std::span<const TapAction> actions, Event event) {
    if (!carryOutOn(actions, event)) {
        return std::nullopt;
    }
    return event;
}

bool TapEngine::carryOutOn(std::span<const TapAction> actions, Event& event) {
    // Posts and replays leave the running result alone: without pass, suppress or rewrite the
    // intercepted event goes on.
    bool goesOn = true;
    for (const TapAction& action : actions) {
        switch (action.kind()) {
        case TapAction::Kind::rewrite:
            rewrite(event, action.name());
            goesOn = true;
            break;
        case TapAction::Kind::post:
            postEvents(action.events());
            break;
        case TapAction::Kind::replay:
            postEvents(action.events(), Replayed::asReceived);
            break;
        case TapAction::Kind::pass:
            goesOn = true;
            break;
        case TapAction::Kind::suppress:
            goesOn = false;
            break;
        }
    }
    return goesOn;
}

std::optional<TapEvent> TapEngine::translate(const Event& event, std::int64_t sender) {
    std::string storage;
    const auto transition = transitionOf(event, storage);
    if (!transition) {
        return std::nullopt;
    }
    return TapEvent{sender, transition->kind, std::string(transition->name)};
}

std::optional<TapEngine::Transition> TapEngine::transitionOf(const Event& event, std::string& storage) {
    switch (event.type()) {
    case EventType::keyDown:
    case EventType::keyUp: {
        const auto* key = keyAt(event.integerField(EventField::keyboardKeycode));
        if (!key) {
            return std::nullopt;
        }
        return Transition{event.type() == EventType::keyDown ? TapEvent::Kind::keyDown : TapEvent::Kind::keyUp,
                          *key->name};
    }
    case EventType::flagsChanged: {
        const auto* key = keyAt(event.integerField(EventField::keyboardKeycode));
        const auto* bits = key ? key->modifier : nullptr;
        if (!bits) {
            return std::nullopt;
        }
        const bool down = (event.flags() & bits->device) != 0;
        return Transition{down ? TapEvent::Kind::keyDown : TapEvent::Kind::keyUp, *key->name};
    }
    case EventType::systemDefined: {
        if (event.subtype() != mediaKeySubtype) {
            return std::nullopt;
        }
        const auto low = static_cast<std::uint32_t>(event.data1());
        const auto auxKey = static_cast<std::int32_t>(low >> 16);
        const auto& names = CGKeycodeMap::consumerByAux();
        const auto found = names.find(auxKey);
        if (found == names.end()) {
            return std::nullopt;
        }
        const bool down = (event.data1() & mediaKeyStateMask) == mediaKeyDown;
        return Transition{down ? TapEvent::Kind::consumerDown : TapEvent::Kind::consumerUp, found->second};
    }
    case EventType::otherMouseDown:
    case EventType::otherMouseUp: {
        const auto button = fittingInt(event.integerField(EventField::mouseButtonNumber));
        auto name = button ? CGKeycodeMap::pointingName(*button) : std::nullopt;
        if (!name) {
            return std::nullopt;
        }
        storage = std::move(*name);
        return Transition{event.type() == EventType::otherMouseDown ? TapEvent::Kind::pointingDown
                                                                    : TapEvent::Kind::pointingUp,
                          storage};
    }
    default:
        return std::nullopt;
    }
}

std::optional<Event> TapEngine::buildEvent(const TapEvent& tapEvent, EventFlags& flagWord) {
    // Every return names this one object, so it is built in the caller's place and never copied.
    std::optional<Event> built;
    const KeyNameEntry* key = keys.byName.find(tapEvent.name);
    if (const auto* bits = key ? key->modifier : nullptr) {
        // Modifiers first, whatever the kind: a flags-changed event carrying the new word.
        const bool down = tapEvent.isDown();
        const EventFlags both = bits->generic | bits->device;
        flagWord = down ? (flagWord | both) : (flagWord & ~both);
        built = events_.createKeyboardEvent(static_cast<std::uint16_t>(bits->keyCode), down);
        if (built) {
            built->setType(EventType::flagsChanged);
            built->setFlags(flagWord);
        }
    } else {
        switch (tapEvent.kind) {
        case TapEvent::Kind::keyDown:
        case TapEvent::Kind::keyUp: {
            if (!key) {
                return built;  // still empty
            }
            built = events_.createKeyboardEvent(static_cast<std::uint16_t>(key->keyCode),
                                                tapEvent.kind == TapEvent::Kind::keyDown);
            if (built) {
                built->setFlags(flagWord);
            }
            break;
        }
        case TapEvent::Kind::consumerDown:
        case TapEvent::Kind::consumerUp: {
            const auto auxKey = CGKeycodeMap::auxKey(tapEvent.name);
            if (!auxKey) {
                return built;  // still empty
            }
            const std::int64_t state = tapEvent.kind == TapEvent::Kind::consumerDown ? mediaKeyDown : mediaKeyUp;
            built = events_.createSystemDefinedEvent(Point{0, 0}, 0, mediaKeySubtype,
                                                     (std::int64_t{*auxKey} << 16) | state, -1);
            break;
        }
        case TapEvent::Kind::pointingDown:
        case TapEvent::Kind::pointingUp: {
            const auto button = CGKeycodeMap::buttonNumber(tapEvent.name);
            if (!button) {
                return built;  // still empty
            }
            const EventType type = tapEvent.kind == TapEvent::Kind::pointingDown ? EventType::otherMouseDown
                                                                                  : EventType::otherMouseUp;
            built = events_.createMouseEvent(type, events_.pointerLocation().value_or(Point{0, 0}),
                                             static_cast<std::uint32_t>(*button));
            break;
        }
        }
    }
    if (built) {
        built->setIntegerField(EventField::sourceUserData, static_cast<std::int64_t>(ownMarker));
    }
    return built;
}

template <typename Sink>
void TapEngine::forEachBuiltEvent(const std::vector<TapEvent>& events, Replayed replayed, Sink&& sink) {
    EventFlags flagWord = 0;
    for (const TapEvent& tapEvent : events) {
        if (auto built = buildEvent(tapEvent, flagWord)) {
            // Held events go out again with the modifiers that were down when they came.
            if (replayed == Replayed::asReceived) {
                built->setFlags(tapEvent.flags);
            }
            sink(std::move(*built));
        }
    }
}

std::vector<Event> TapEngine::buildEvents(const std::vector<TapEvent>& events, Replayed replayed) {
    std::vector<Event> built;
    forEachBuiltEvent(events, replayed, [&built](Event event) { built.push_back(std::move(event)); });
    return built;
}

void TapEngine::postEvents(const std::vector<TapEvent>& events, Replayed replayed) {
    forEachBuiltEvent(events, replayed, [this](const Event& event) { events_.postAtHidLevel(event); });
}

void TapEngine::armDeadlineTimer() {
    const auto deadline = processor_.nextDeadline();
    if (deadline == armedFor_) {
        return;  // the timer stands for it already, or none is needed
    }
    deadlineTimer_.cancel();
    deadlineTimer_ = TaskHandle();
    armedFor_ = deadline;
    if (!deadline) {
        return;
    }
    deadlineTimer_ = loop_.postAt(*deadline, lifetime_.token(), [this] { deadlineFired(); });
}

void TapEngine::deadlineFired() {
    armedFor_.reset();  // the timer is spent
    for (const TapAction& action : processor_.flush(loop_.now())) {
        if (action.kind() == TapAction::Kind::replay) {
            postEvents(action.events(), Replayed::asReceived);
        }
    }
    armDeadlineTimer();
}

}  // namespace quillbeam
