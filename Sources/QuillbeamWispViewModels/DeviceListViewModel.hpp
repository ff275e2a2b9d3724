#pragma once

// Which registry pads are connected, how the pad is linked, and which one is being edited;
// re-read on demand and after every hot-plug burst.

#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamWispEngine/DeviceEnumerating.hpp"
#include "QuillbeamWispEngine/HotplugWatching.hpp"
#include "QuillbeamWispViewModels/Observable.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillbeam {

class PadLink {
public:
    // A registry pad is connected, none over a USB transport; holds the name it reported.
    struct Wireless {
        std::string enumeratedName;
        bool operator==(const Wireless&) const = default;
    };
    // A connected keyboard has the identity of a registry USB transport.
    struct Usb {
        bool operator==(const Usb&) const = default;
    };
    // No registry pad is connected.
    struct Disconnected {
        bool operator==(const Disconnected&) const = default;
    };

    using Value = std::variant<Wireless, Usb, Disconnected>;
    enum class Kind { wireless, usb, disconnected };  // the variant's alternatives, in order

    PadLink() : value_(Disconnected{}) {}
    PadLink(Wireless wireless) : value_(std::move(wireless)) {}
    PadLink(Usb usb) : value_(usb) {}
    PadLink(Disconnected disconnected) : value_(disconnected) {}

    static PadLink wireless(std::string enumeratedName) { return Wireless{std::move(enumeratedName)}; }
    static PadLink usb() { return Usb{}; }
    static PadLink disconnected() { return Disconnected{}; }

    const Value& value() const { return value_; }
    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Wireless* asWireless() const { return std::get_if<Wireless>(&value_); }

    bool operator==(const PadLink&) const = default;

private:
    Value value_;
};

class DeviceListViewModel final : public Observable {
public:
    // Refreshes once, then, given a watcher, subscribes to it, refreshing on each of its callbacks,
    // and starts it. The subscription ends with this view model; the watcher's other listeners stay.
    explicit DeviceListViewModel(std::shared_ptr<DeviceEnumerating> enumerator,
                                 std::shared_ptr<HotplugWatching> hotplug = nullptr);

    DeviceListViewModel(const DeviceListViewModel&) = delete;
    DeviceListViewModel& operator=(const DeviceListViewModel&) = delete;

    // The connected registry pads, one per registry device, named with the registry name.
    const std::vector<ConnectedDevice>& devices() const { return devices_; }
    const PadLink& padLink() const { return padLink_; }
    // The pad being edited.
    const std::optional<ConnectedDevice>& selected() const { return selected_; }

    // Re-enumerates and republishes everything in one notification. The selection stays, as it
    // was stored, while its identity is still listed; otherwise it moves to the first listed pad,
    // or to nothing.
    void refresh();
    // Selects the given device, listed or not.
    void select(ConnectedDevice device);

    // The keyboards the registry knows, the first in list order of each registry device, renamed
    // after it.
    static std::vector<ConnectedDevice> collapse(const std::vector<ConnectedDevice>& raw);
    // usb as soon as one keyboard has a registry USB identity; else wireless with the reported
    // name of the first registry pad; else disconnected.
    static PadLink link(const std::vector<ConnectedDevice>& raw);

private:
    std::vector<ConnectedDevice> devices_;
    PadLink padLink_;
    std::optional<ConnectedDevice> selected_;
    std::shared_ptr<DeviceEnumerating> enumerator_;
    std::shared_ptr<HotplugWatching> hotplug_;
    Subscription hotplugSubscription_;
    // Declared last so it ends first; the hot-plug callback does nothing after that.
    Lifetime lifetime_;
};

}  // namespace quillbeam
