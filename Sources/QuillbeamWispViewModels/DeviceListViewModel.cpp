#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"

#include "QuillbeamWispCore/KnownDevices.hpp"

#include <algorithm>
#include <set>

namespace quillbeam {

namespace {

std::optional<KnownDevices::Resolution> resolve(const ConnectedDevice& device) {
    return KnownDevices::resolve(device.vendorId, device.productId, device.name);
}

}  // namespace

DeviceListViewModel::DeviceListViewModel(std::shared_ptr<DeviceEnumerating> enumerator,
                                         std::shared_ptr<HotplugWatching> hotplug)
    : enumerator_(std::move(enumerator)), hotplug_(std::move(hotplug)) {
    refresh();
    if (!hotplug_) return;
    hotplugSubscription_ = hotplug_->subscribe([this, owner = lifetime_.token()] {
        if (owner.alive()) refresh();
    });
    hotplug_->start();
}

void DeviceListViewModel::refresh() {
    const auto scope = notificationScope();
    const std::vector<ConnectedDevice> raw = enumerator_->connectedKeyboards();
    publish(devices_, collapse(raw));
    publish(padLink_, link(raw));

    const bool stillListed = selected_ && std::ranges::any_of(devices_, [&](const ConnectedDevice& device) {
                                 return device.id() == selected_->id();
                             });
    if (stillListed) return;
    publish(selected_, devices_.empty() ? std::nullopt : std::optional<ConnectedDevice>(devices_.front()));
}

void DeviceListViewModel::select(ConnectedDevice device) { publish(selected_, std::move(device)); }

std::vector<ConnectedDevice> DeviceListViewModel::collapse(const std::vector<ConnectedDevice>& raw) {
    std::vector<ConnectedDevice> pads;
    std::set<std::string, std::less<>> taken;
    for (const ConnectedDevice& device : raw) {
        const auto resolved = resolve(device);
        if (!resolved || !taken.insert(resolved->device.name).second) continue;
        pads.emplace_back(resolved->device.name, device.vendorId, device.productId, device.enumeratedName);
    }
    return pads;
}

PadLink DeviceListViewModel::link(const std::vector<ConnectedDevice>& raw) {
    std::optional<std::string> wirelessName;
    for (const ConnectedDevice& device : raw) {
        const auto resolved = resolve(device);
        if (!resolved) continue;
        const KnownTransport* match = nullptr;
        for (const KnownMode& mode : resolved->device.modes) {
            const auto found = std::ranges::find(mode.transports, DeviceIdentity{device.vendorId, device.productId},
                                                 &KnownTransport::identity);
            if (found != mode.transports.end()) {
                match = &*found;
                break;
            }
        }
        if (match && match->isUSB) return PadLink::usb();
        if (!wirelessName) wirelessName = device.enumeratedName;
    }
    return wirelessName ? PadLink::wireless(*wirelessName) : PadLink::disconnected();
}

}  // namespace quillbeam
