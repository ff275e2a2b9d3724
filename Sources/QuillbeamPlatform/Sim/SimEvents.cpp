#include "QuillbeamPlatform/Sim/SimKeyTables.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quillbeam {

struct SimWorld::TapState {
    EventMask mask = 0;
    EventTap::Callback callback;
    bool enabled = true;
    std::optional<EventType> pendingNotification;
};

namespace {

class SimEventTap final : public EventTap {
public:
    explicit SimEventTap(std::shared_ptr<SimWorld::TapState> state) : state_(std::move(state)) {}

    void setEnabled(bool enabled) override { state_->enabled = enabled; }
    [[nodiscard]] bool isEnabled() const override { return state_->enabled; }

private:
    std::shared_ptr<SimWorld::TapState> state_;
};

}  // namespace

// ---- creating events ----

bool SimWorld::consumeEventCreationFailure() {
    if (failingEventCreations_ > 0) {
        --failingEventCreations_;
        return true;
    }
    return false;
}

std::optional<Event> SimWorld::createKeyboardEvent(std::uint16_t virtualKeyCode, bool keyDown) {
    if (consumeEventCreationFailure()) {
        return std::nullopt;
    }
    Event event(keyDown ? EventType::keyDown : EventType::keyUp);
    event.setIntegerField(EventField::keyboardKeycode, virtualKeyCode);
    event.setLocation(pointer_);
    return event;
}

std::optional<Event> SimWorld::createMouseEvent(EventType type, Point location, std::uint32_t button) {
    if (consumeEventCreationFailure()) {
        return std::nullopt;
    }
    Event event(type);
    event.setIntegerField(EventField::mouseButtonNumber, button);
    event.setLocation(location);
    return event;
}

std::optional<Event> SimWorld::createSystemDefinedEvent(Point location, EventFlags flags, std::int16_t subtype,
                                                        std::int64_t data1, std::int64_t data2) {
    if (consumeEventCreationFailure()) {
        return std::nullopt;
    }
    Event event(EventType::systemDefined);
    event.setLocation(location);
    event.setFlags(flags);
    event.setSubtype(subtype);
    event.setData1(data1);
    event.setData2(data2);
    return event;
}

// ---- the session stream ----

std::unique_ptr<EventTap> SimWorld::createSessionTap(TapPlacement placement, EventMask mask,
                                                     EventTap::Callback callback) {
    if (!accessibilityGranted_) {
        return nullptr;
    }
    auto state = std::make_shared<TapState>();
    state->mask = mask;
    state->callback = std::move(callback);
    std::erase_if(taps_, [](const auto& tap) { return tap.expired(); });
    if (placement == TapPlacement::headInsert) {
        taps_.insert(taps_.begin(), state);
    } else {
        taps_.push_back(state);
    }
    return std::make_unique<SimEventTap>(std::move(state));
}

std::size_t SimWorld::tapCount() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(taps_, [](const auto& tap) { return !tap.expired(); }));
}

void SimWorld::disableTaps(TapDisableReason reason) {
    for (const auto& weak : taps_) {
        if (const auto tap = weak.lock()) {
            tap->enabled = false;
            tap->pendingNotification = reason == TapDisableReason::timeout
                                           ? EventType::tapDisabledByTimeout
                                           : EventType::tapDisabledByUserInput;
        }
    }
}

void SimWorld::postAtHidLevel(const Event& event) {
    enterStream(event);
}

void SimWorld::enterStream(Event event) {
    streamQueue_.push_back(std::move(event));
    if (dispatching_) {
        return;  // the outer call delivers it once the current event is through
    }
    dispatching_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{dispatching_};
    while (!streamQueue_.empty()) {
        Event next = std::move(streamQueue_.front());
        streamQueue_.pop_front();
        passTaps(std::move(next));
    }
}

void SimWorld::passTaps(Event event) {
    std::optional<Event> current(std::move(event));
    const auto snapshot = taps_;
    for (const auto& weak : snapshot) {
        const auto tap = weak.lock();
        if (!tap) {
            continue;
        }
        if (const auto notification = std::exchange(tap->pendingNotification, std::nullopt)) {
            const auto callback = tap->callback;
            callback(Event(*notification));
        }
        if (!tap->enabled || (tap->mask & eventMaskBit(current->type())) == 0) {
            continue;
        }
        const auto callback = tap->callback;
        current = callback(std::move(*current));
        if (!current) {
            return;  // swallowed
        }
    }
    delivered_.push_back(std::move(*current));
    if (onDelivered_) {
        const auto listener = onDelivered_;
        listener(delivered_.back());
    }
}

std::vector<Event> SimWorld::takeDelivered() {
    return std::exchange(delivered_, {});
}

// ---- key presses ----

void SimWorld::press(SimDeviceId device, HidUsagePair key) {
    input(device, std::nullopt, key, true);
}

void SimWorld::release(SimDeviceId device, HidUsagePair key) {
    input(device, std::nullopt, key, false);
}

void SimWorld::pressAndRelease(SimDeviceId device, HidUsagePair key) {
    press(device, key);
    release(device, key);
}

void SimWorld::press(SimDeviceId device, std::size_t interfaceIndex, HidUsagePair key) {
    input(device, interfaceIndex, key, true);
}

void SimWorld::release(SimDeviceId device, std::size_t interfaceIndex, HidUsagePair key) {
    input(device, interfaceIndex, key, false);
}

std::size_t SimWorld::routeFor(const PluggedDevice& device, std::int64_t usagePage) const {
    const auto presents = [](const SimInterface& interface, std::int64_t page, std::optional<std::int64_t> usage) {
        return std::ranges::any_of(interface.device->usagePairs(), [&](const HidUsagePair& pair) {
            return pair.usagePage == page && (!usage || pair.usage == *usage);
        });
    };
    for (std::size_t index = 0; index < device.interfaces.size(); ++index) {
        const SimInterface& interface = device.interfaces[index];
        const bool fits =
            (usagePage == HidPage::keyboard && presents(interface, HidPage::genericDesktop, 6)) ||
            (usagePage == HidPage::button && (presents(interface, HidPage::genericDesktop, 2) ||
                                              presents(interface, HidPage::genericDesktop, 1))) ||
            (usagePage == HidPage::consumer && presents(interface, HidPage::consumer, std::nullopt)) ||
            (usagePage == HidPage::digitizer && presents(interface, HidPage::digitizer, std::nullopt));
        if (fits) {
            return index;
        }
    }
    return 0;
}

void SimWorld::input(SimDeviceId device, std::optional<std::size_t> interfaceIndex, HidUsagePair key,
                     bool down) {
    const PluggedDevice& plugged = pluggedDevice(device);
    const std::size_t index = interfaceIndex.value_or(routeFor(plugged, key.usagePage));
    if (index >= plugged.interfaces.size()) {
        throw std::invalid_argument("the simulated device has no such interface");
    }
    // A copy: a manager's callback may unplug the device.
    const SimInterface interface = plugged.interfaces[index];
    deliverHidValue(interface.device, key, down);
    if (auto event = sessionEventFor(device, interface.sender, key, down)) {
        enterStream(std::move(*event));
    }
}

EventFlags SimWorld::heldModifierFlags() const {
    EventFlags flags = 0;
    for (const auto& [device, usages] : heldModifiers_) {
        for (const std::int64_t usage : usages) {
            const auto bits = simModifierBits(usage);
            flags |= bits->generic | bits->device;
        }
    }
    return flags;
}

std::optional<Event> SimWorld::sessionEventFor(SimDeviceId device, RegistryEntryId sender, HidUsagePair key,
                                               bool down) {
    Event event;
    switch (key.usagePage) {
    case HidPage::keyboard: {
        const auto code = simVirtualKeyCode(key.usage);
        if (!code) {
            return std::nullopt;
        }
        if (simModifierBits(key.usage)) {
            auto& held = heldModifiers_[device];
            if (down) {
                held.insert(key.usage);
            } else {
                held.erase(key.usage);
            }
            event.setType(EventType::flagsChanged);
        } else {
            event.setType(down ? EventType::keyDown : EventType::keyUp);
        }
        event.setIntegerField(EventField::keyboardKeycode, *code);
        break;
    }
    case HidPage::button: {
        if (key.usage < 1) {
            return std::nullopt;
        }
        const EventType type = key.usage == 1   ? (down ? EventType::leftMouseDown : EventType::leftMouseUp)
                               : key.usage == 2 ? (down ? EventType::rightMouseDown : EventType::rightMouseUp)
                                                : (down ? EventType::otherMouseDown : EventType::otherMouseUp);
        event.setType(type);
        event.setIntegerField(EventField::mouseButtonNumber, key.usage - 1);
        break;
    }
    case HidPage::consumer: {
        const auto keyType = simMediaKeyType(key.usage);
        if (!keyType) {
            return std::nullopt;
        }
        event.setType(EventType::systemDefined);
        event.setSubtype(mediaKeySubtype);
        event.setData1((std::int64_t{*keyType} << 16) | ((down ? 0xA : 0xB) << 8));
        event.setData2(-1);
        break;
    }
    default:
        return std::nullopt;
    }
    event.setFlags(heldModifierFlags());
    event.setLocation(pointer_);
    event.setIntegerField(EventField::sendingServiceId, static_cast<std::int64_t>(sender));
    return event;
}

}  // namespace quillbeam
