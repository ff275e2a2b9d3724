#include "QuillbeamWispApp/Demo/DemoWorld.hpp"

#include "QuillbeamWispApp/Screens/Onboarding/OnboardingScreen.hpp"
#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispEngine/HidKeyNames.hpp"

#include <algorithm>
#include <utility>

namespace quillbeam {
namespace {

constexpr std::string_view padName = "Tryad";
// A Bluetooth identity for a mode the registry gives none.
constexpr std::int64_t unlistedVendorId = 1256;
constexpr std::int64_t unlistedProductId = 28706;
// The built-in keyboard's identity: not one the registry knows.
constexpr std::int64_t keyboardVendorId = 0x0A01;
constexpr std::int64_t keyboardProductId = 0x0281;

bool isModifier(const Key& key) { return CGKeycodeMap::modifier(key.keyCode).has_value(); }

SimPadKeyCodes codesOf(const KeySignature& signature) {
    std::vector<Key> keys = signature.codes;
    // A pad presses a chord's modifiers before its key, as a person would.
    std::stable_partition(keys.begin(), keys.end(), isModifier);
    SimPadKeyCodes codes{{}, signature.isChord};
    for (const Key& key : keys) {
        if (const auto usage = hidUsageForKey(key)) codes.usages.push_back(*usage);
    }
    return codes;
}

// What a mode's keys send where the registry knows no codes.
std::map<int, SimPadKeyCodes> ownCodes(std::string_view modeId) {
    if (modeId == "M") {
        return {{1, {{SimUsage::playPause}, false}},
                {2, {{SimUsage::rewind}, false}},
                {3, {{SimUsage::fastForward}, false}}};
    }
    return {{1, {{SimUsage::key(0x1E)}, false}}, {2, {{SimUsage::key(0x1F)}, false}}, {3, {{SimUsage::key(0x20)}, false}}};
}

std::map<int, SimPadKeyCodes> keysOf(const std::optional<KnownTransport>& transport, std::string_view modeId) {
    std::map<int, SimPadKeyCodes> keys;
    if (transport) {
        for (const PhysicalKey& key : transport->layout.keys) {
            if (!key.signature.codes.empty()) keys[key.id] = codesOf(key.signature);
        }
    }
    return keys.empty() ? ownCodes(modeId) : keys;
}

std::optional<KnownTransport> firstTransport(const KnownMode& mode, bool usb) {
    const auto found = std::ranges::find(mode.transports, usb, &KnownTransport::isUSB);
    if (found == mode.transports.end()) return std::nullopt;
    return *found;
}

}  // namespace

std::vector<SimPadMode> demoPadModes() {
    const auto& registry = KnownDevices::all();
    const auto device = std::ranges::find(registry, padName, &KnownDevice::name);
    if (device == registry.end()) return {};
    std::optional<KnownTransport> anyCable;
    for (const KnownMode& mode : device->modes) {
        if (!anyCable) anyCable = firstTransport(mode, true);
    }
    std::vector<SimPadMode> modes;
    for (const KnownMode& mode : device->modes) {
        SimPadMode demo{mode.id, std::nullopt, std::nullopt};
        const auto ownCable = firstTransport(mode, true);
        if (const auto cable = ownCable ? ownCable : anyCable) {
            SimDeviceSpec spec = SimDeviceSpec::tryadUsb(std::string(padName));
            spec.vendorId = cable->identity.vendorId;
            spec.productId = cable->identity.productId;
            demo.usb = SimPadLink{spec, keysOf(ownCable, mode.id)};
        }
        const auto paired = firstTransport(mode, false);
        demo.bluetooth = SimPadLink{
            SimDeviceSpec::tryadBluetooth(paired ? paired->identity.vendorId : unlistedVendorId,
                                          paired ? paired->identity.productId : unlistedProductId,
                                          std::string(padName) + "-" + mode.id),
            keysOf(paired, mode.id)};
        modes.push_back(std::move(demo));
    }
    return modes;
}

DemoWorld::DemoWorld(EventLoop& loop, BackgroundWork& background, bool reduceMotion)
    : loop_(loop), world_(loop, background), reduceMotion_(reduceMotion) {
    world_.setAccessibilityGranted(false);
    world_.setInputMonitoringGranted(false);
    world_.setOnDelivered([this](const Event& event) { deliver(event); });

    firmware_ = std::make_unique<EmulatedTryad>(world_);
    EmulatedTryad::Behaviour behaviour;
    behaviour.onCommand = [mailbox = loop_.mailbox(), token = lifetime_.token(), this](const std::string&) {
        mailbox.post(token, [this] { changed(); });
    };
    firmware_->setBehaviour(std::move(behaviour));

    keyboard_ = world_.plug(
        SimDeviceSpec::keyboard(std::string(builtInKeyboardName), keyboardVendorId, keyboardProductId));
    pad_ = std::make_unique<SimTryad>(world_, *firmware_, demoPadModes());
    pad_->setMode("P");
    pad_->setUsbConnected(true);
    pad_->setBluetoothOn(true);
    pad_->setOnChanged([this] { changed(); });
    reduceMotionChanged_ = reduceMotion_.subscribe([this] { changed(); });
}

DemoWorld::~DemoWorld() {
    // The pad lets its keys go as it leaves; nobody listens any more.
    world_.setOnDelivered({});
    pad_.reset();
    firmware_.reset();
}

Platform DemoWorld::platform(UserDefaults& defaults, PreferredLanguages& languages) {
    return Platform{loop_, world_, world_, world_, world_, defaults, languages, world_.background()};
}

bool DemoWorld::isGranted(DemoPermission permission) const {
    return permission == DemoPermission::accessibility ? accessibilityGranted_ : inputMonitoringGranted_;
}

void DemoWorld::setGranted(DemoPermission permission, bool granted) {
    if (isGranted(permission) == granted) return;
    if (permission == DemoPermission::accessibility) {
        accessibilityGranted_ = granted;
        world_.setAccessibilityGranted(granted);
    } else {
        inputMonitoringGranted_ = granted;
        world_.setInputMonitoringGranted(granted);
    }
    changed();
}

void DemoWorld::clearDelivered() {
    delivered_.clear();
    changed();
}

void DemoWorld::reveal(DemoPermission permission) {
    if (onReveal_) onReveal_(permission);
}

void DemoWorld::deliver(const Event& event) {
    auto key = describeDelivered(event, world_);
    if (!key) return;
    delivered_.push_back(std::move(*key));
    if (delivered_.size() > deliveredLimit) delivered_.erase(delivered_.begin());
    changed();
}

std::optional<DeliveredKey> describeDelivered(const Event& event, const Registry& registry) {
    DeliveredKey key;
    const std::int64_t code = event.integerField(EventField::keyboardKeycode);
    const auto named = [code] {
        return CGKeycodeMap::name(static_cast<int>(code)).value_or("key " + std::to_string(code));
    };
    switch (event.type()) {
        case EventType::keyDown:
        case EventType::keyUp:
            key.name = named();
            key.down = event.type() == EventType::keyDown;
            break;
        case EventType::flagsChanged: {
            key.name = named();
            const auto bits = CGKeycodeMap::modifier(key.name);
            key.down = bits && (event.flags() & bits->device) != 0;
            break;
        }
        case EventType::systemDefined: {
            if (event.subtype() != mediaKeySubtype) return std::nullopt;
            const auto type = static_cast<std::int32_t>(event.data1() >> 16);
            key.name = CGKeycodeMap::consumerName(type).value_or("media " + std::to_string(type));
            key.down = ((event.data1() >> 8) & 0xFF) == 0xA;
            break;
        }
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
        case EventType::otherMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseUp:
        case EventType::otherMouseUp: {
            const auto button = static_cast<int>(event.integerField(EventField::mouseButtonNumber));
            key.name = CGKeycodeMap::pointingName(button).value_or("button");
            key.down = event.type() == EventType::leftMouseDown || event.type() == EventType::rightMouseDown ||
                       event.type() == EventType::otherMouseDown;
            break;
        }
        default: return std::nullopt;
    }
    // The sender is a driver two levels below the HID device that carries the reported name.
    std::optional<RegistryEntryId> entry = static_cast<RegistryEntryId>(event.integerField(EventField::sendingServiceId));
    for (int level = 0; level < 2 && entry; ++level) entry = registry.parent(*entry);
    if (entry) key.sender = registry.textProperty(*entry, HidKey::product).value_or(std::string());
    return key;
}

bool DemoUrlOpener::open(std::string_view url) {
    if (url == OnboardingScreen::accessibilitySettingsUrl) {
        world_.reveal(DemoPermission::accessibility);
        return true;
    }
    if (url == OnboardingScreen::inputMonitoringSettingsUrl) {
        world_.reveal(DemoPermission::inputMonitoring);
        return true;
    }
    // Another pane of the settings scheme: there is nothing on this desktop to show it.
    if (url.starts_with(std::string(settingsScheme) + ":")) return false;
    return desktop_.open(url);
}

}  // namespace quillbeam
