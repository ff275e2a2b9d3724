#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quillbeam {

// ---- the registry and its notifications ----

namespace {

class SimIterator final : public RegistryIterator {
public:
    explicit SimIterator(std::vector<RegistryEntryId> initial) : pending_(initial.begin(), initial.end()) {}

    std::optional<RegistryEntryId> next() override {
        if (pending_.empty()) {
            armed_ = true;
            return std::nullopt;
        }
        const RegistryEntryId entry = pending_.front();
        pending_.pop_front();
        return entry;
    }

    // Queues the entry; answers whether the registration should notify now.
    bool add(RegistryEntryId entry) {
        pending_.push_back(entry);
        const bool wasArmed = armed_;
        armed_ = false;
        return wasArmed;
    }

private:
    std::deque<RegistryEntryId> pending_;
    bool armed_ = false;
};

struct Registration {
    RegistryNotification kind;
    std::string className;
    std::weak_ptr<SimIterator> iterator;
    NotificationPort::Callback callback;
};

}  // namespace

struct SimWorld::PortState {
    std::vector<std::shared_ptr<Registration>> registrations;
};

class SimNotificationPort final : public NotificationPort {
public:
    SimNotificationPort(SimWorld& world, std::shared_ptr<SimWorld::PortState> state)
        : world_(&world), worldAlive_(world.alive_.token()), state_(std::move(state)) {}

    std::shared_ptr<RegistryIterator> addMatchingNotification(RegistryNotification kind,
                                                              std::string className,
                                                              Callback callback) override {
        if (!worldAlive_.alive()) {
            return nullptr;
        }
        auto iterator = std::make_shared<SimIterator>(
            kind == RegistryNotification::firstMatch ? world_->matchingServices(className)
                                                     : std::vector<RegistryEntryId>{});
        state_->registrations.push_back(std::make_shared<Registration>(
            Registration{kind, std::move(className), iterator, std::move(callback)}));
        return iterator;
    }

private:
    SimWorld* world_;
    LifetimeToken worldAlive_;
    std::shared_ptr<SimWorld::PortState> state_;
};

SimWorld::SimWorld(EventLoop& loop) : loop_(loop), background_(manualBackground_) {}

SimWorld::SimWorld(EventLoop& loop, BackgroundWork& background) : loop_(loop), background_(background) {}

SimWorld::~SimWorld() = default;

Platform SimWorld::platform() {
    return Platform{loop_, *this, *this, *this, *this, defaults_, *this, background_};
}

RegistryEntryId SimWorld::addEntry(std::string className, PropertyMap properties,
                                   std::optional<RegistryEntryId> parent) {
    RegistryEntryId id = 0;
    {
        std::lock_guard lock(registryMutex_);
        id = nextEntryId_++;
        entries_.emplace(id, Entry{className, std::move(properties), parent, {}});
        if (parent) {
            entries_.at(*parent).children.push_back(id);
        }
    }
    notify(RegistryNotification::firstMatch, className, id);
    return id;
}

void SimWorld::removeSubtree(RegistryEntryId top) {
    std::vector<std::pair<RegistryEntryId, std::string>> removed;
    {
        std::lock_guard lock(registryMutex_);
        if (!entries_.contains(top)) {
            return;
        }
        std::vector<RegistryEntryId> doomed{top};
        collectDescendants(top, doomed);
        if (const auto parentId = entries_.at(top).parent) {
            auto& siblings = entries_.at(*parentId).children;
            std::erase(siblings, top);
        }
        for (const RegistryEntryId id : doomed) {
            removed.emplace_back(id, entries_.at(id).className);
        }
        for (const RegistryEntryId id : doomed) {
            entries_.erase(id);
        }
    }
    for (const auto& [id, className] : removed) {
        notify(RegistryNotification::terminate, className, id);
    }
}

void SimWorld::notify(RegistryNotification kind, const std::string& className, RegistryEntryId entry) {
    std::erase_if(ports_, [](const auto& port) { return port.expired(); });
    for (const auto& weakPort : ports_) {
        const auto port = weakPort.lock();
        for (const auto& registration : port->registrations) {
            const auto iterator = registration->iterator.lock();
            if (!iterator || registration->kind != kind || registration->className != className) {
                continue;
            }
            if (iterator->add(entry)) {
                loop_.post([weakRegistration = std::weak_ptr<Registration>(registration)] {
                    const auto live = weakRegistration.lock();
                    if (!live) {
                        return;  // the port is gone
                    }
                    if (const auto liveIterator = live->iterator.lock(); liveIterator && live->callback) {
                        live->callback(*liveIterator);
                    }
                });
            }
        }
    }
}

void SimWorld::collectDescendants(RegistryEntryId entry, std::vector<RegistryEntryId>& out) const {
    for (const RegistryEntryId child : entries_.at(entry).children) {
        out.push_back(child);
        collectDescendants(child, out);
    }
}

std::vector<RegistryEntryId> SimWorld::matchingServices(std::string_view className) const {
    std::lock_guard lock(registryMutex_);
    std::vector<RegistryEntryId> found;
    for (const auto& [id, entry] : entries_) {
        if (entry.className == className) {
            found.push_back(id);
        }
    }
    return found;
}

std::optional<std::string> SimWorld::className(RegistryEntryId entry) const {
    std::lock_guard lock(registryMutex_);
    const auto found = entries_.find(entry);
    return found == entries_.end() ? std::nullopt : std::optional(found->second.className);
}

std::optional<std::int64_t> SimWorld::integerProperty(RegistryEntryId entry, std::string_view key) const {
    std::lock_guard lock(registryMutex_);
    const auto found = entries_.find(entry);
    return found == entries_.end() ? std::nullopt : quillbeam::integerProperty(found->second.properties, key);
}

std::optional<std::string> SimWorld::textProperty(RegistryEntryId entry, std::string_view key) const {
    std::lock_guard lock(registryMutex_);
    const auto found = entries_.find(entry);
    return found == entries_.end() ? std::nullopt : quillbeam::textProperty(found->second.properties, key);
}

std::optional<RegistryEntryId> SimWorld::parent(RegistryEntryId entry) const {
    std::lock_guard lock(registryMutex_);
    const auto found = entries_.find(entry);
    return found == entries_.end() ? std::nullopt : found->second.parent;
}

std::optional<std::vector<RegistryEntryId>> SimWorld::descendants(RegistryEntryId entry) const {
    std::lock_guard lock(registryMutex_);
    if (!entries_.contains(entry)) {
        return std::nullopt;
    }
    std::vector<RegistryEntryId> found;
    collectDescendants(entry, found);
    return found;
}

std::unique_ptr<NotificationPort> SimWorld::createNotificationPort() {
    if (portCreationFails_) {
        return nullptr;
    }
    auto state = std::make_shared<PortState>();
    ports_.push_back(state);
    return std::make_unique<SimNotificationPort>(*this, std::move(state));
}

// ---- devices ----

SimInterfaceSpec SimInterfaceSpec::keyboard() {
    return {{{HidPage::genericDesktop, 6}}};
}

SimInterfaceSpec SimInterfaceSpec::mouse() {
    return {{{HidPage::genericDesktop, 2}}};
}

SimInterfaceSpec SimInterfaceSpec::consumerControl() {
    return {{{HidPage::consumer, 1}}};
}

SimInterfaceSpec SimInterfaceSpec::digitizer() {
    return {{{HidPage::digitizer, 1}}};
}

SimDeviceSpec SimDeviceSpec::keyboard(std::string product, std::int64_t vendorId, std::int64_t productId) {
    return {std::move(product), vendorId, productId, SimTransport::usb, {SimInterfaceSpec::keyboard()}, {}};
}

SimDeviceSpec SimDeviceSpec::mouse(std::string product, std::int64_t vendorId, std::int64_t productId) {
    return {std::move(product), vendorId, productId, SimTransport::usb, {SimInterfaceSpec::mouse()}, {}};
}

SimDeviceSpec SimDeviceSpec::consumerControl(std::string product, std::int64_t vendorId,
                                             std::int64_t productId) {
    return {std::move(product), vendorId, productId, SimTransport::usb,
            {SimInterfaceSpec::consumerControl()}, {}};
}

namespace {

std::vector<SimInterfaceSpec> padInterfaces() {
    return {SimInterfaceSpec::keyboard(), SimInterfaceSpec::consumerControl(), SimInterfaceSpec::mouse()};
}

}  // namespace

SimDeviceSpec SimDeviceSpec::tryadUsb(std::string product) {
    return {std::move(product), 19530, 16725, SimTransport::usb, padInterfaces(), {}};
}

SimDeviceSpec SimDeviceSpec::tryadBluetooth(std::int64_t vendorId, std::int64_t productId,
                                            std::string product) {
    return {std::move(product), vendorId, productId, SimTransport::bluetooth, padInterfaces(), {}};
}

SimDeviceId SimWorld::plug(const SimDeviceSpec& spec) {
    if (spec.interfaces.empty() ||
        std::ranges::any_of(spec.interfaces, [](const auto& interface) { return interface.usagePairs.empty(); })) {
        throw std::invalid_argument("a simulated device needs interfaces with at least one usage each");
    }
    const bool usb = spec.transport == SimTransport::usb;
    PropertyMap physical;
    if (usb) {
        if (spec.vendorId) {
            physical.emplace(RegistryKey::usbVendorId, *spec.vendorId);
        }
        if (spec.productId) {
            physical.emplace(RegistryKey::usbProductId, *spec.productId);
        }
    }
    const SimDeviceId top = addEntry(usb ? "IOUSBHostDevice" : "IOBluetoothDevice", physical, std::nullopt);

    PluggedDevice plugged;
    for (const auto& interface : spec.interfaces) {
        PropertyMap properties;
        if (spec.vendorId) {
            properties.emplace(HidKey::vendorId, *spec.vendorId);
        }
        if (spec.productId) {
            properties.emplace(HidKey::productId, *spec.productId);
        }
        if (spec.product) {
            properties.emplace(HidKey::product, *spec.product);
        }
        properties.emplace(HidKey::primaryUsagePage, interface.usagePairs.front().usagePage);
        properties.emplace(HidKey::primaryUsage, interface.usagePairs.front().usage);
        properties.emplace(HidKey::transport, usb ? "USB" : "Bluetooth");
        for (const auto& [key, value] : spec.extraProperties) {
            properties.insert_or_assign(key, value);
        }
        // Known to the HID layer before the first-match notification can be delivered.
        const RegistryEntryId hidEntry = addEntry(std::string(RegistryClass::hidDevice), properties, top);
        const RegistryEntryId driverInterface = addEntry("IOHIDInterface", {}, hidEntry);
        const RegistryEntryId sender = addEntry("IOHIDEventDriver", {}, driverInterface);
        plugged.interfaces.push_back(
            {hidEntry, sender, std::make_shared<HidDevice>(hidEntry, std::move(properties), interface.usagePairs)});
    }
    devices_.emplace(top, std::move(plugged));
    return top;
}

void SimWorld::unplug(SimDeviceId device) {
    if (devices_.erase(device) == 0) {
        return;
    }
    heldModifiers_.erase(device);
    removeSubtree(device);
}

bool SimWorld::isPlugged(SimDeviceId device) const {
    return devices_.contains(device);
}

const SimWorld::PluggedDevice& SimWorld::pluggedDevice(SimDeviceId device) const {
    const auto found = devices_.find(device);
    if (found == devices_.end()) {
        throw std::invalid_argument("not a plugged simulated device");
    }
    return found->second;
}

std::vector<RegistryEntryId> SimWorld::hidEntries(SimDeviceId device) const {
    std::vector<RegistryEntryId> ids;
    for (const auto& interface : pluggedDevice(device).interfaces) {
        ids.push_back(interface.hidEntry);
    }
    return ids;
}

std::vector<RegistryEntryId> SimWorld::senderIds(SimDeviceId device) const {
    std::vector<RegistryEntryId> ids;
    for (const auto& interface : pluggedDevice(device).interfaces) {
        ids.push_back(interface.sender);
    }
    return ids;
}

HidDeviceRef SimWorld::hidDevice(SimDeviceId device, std::size_t interfaceIndex) const {
    return pluggedDevice(device).interfaces.at(interfaceIndex).device;
}

// ---- serial ports ----

RegistryEntryId SimWorld::addSerialPort(std::string calloutPath, std::optional<std::int64_t> usbVendorId,
                                        std::size_t levelsBelowUsbDevice) {
    if (levelsBelowUsbDevice == 0) {
        throw std::invalid_argument("a serial port sits at least one level below its USB device");
    }
    PropertyMap usbProperties;
    if (usbVendorId) {
        usbProperties.emplace(RegistryKey::usbVendorId, *usbVendorId);
    }
    RegistryEntryId above = addEntry("IOUSBHostDevice", std::move(usbProperties), std::nullopt);
    for (std::size_t level = 1; level < levelsBelowUsbDevice; ++level) {
        above = addEntry("IOUSBHostInterface", {}, above);
    }
    PropertyMap portProperties;
    portProperties.emplace(RegistryKey::calloutDevice, std::move(calloutPath));
    return addEntry(std::string(RegistryClass::serialClient), std::move(portProperties), above);
}

void SimWorld::removeSerialPort(RegistryEntryId port) {
    std::optional<RegistryEntryId> top;
    for (auto entry = std::optional(port); entry; entry = parent(*entry)) {
        top = entry;
        if (!className(*entry)) {
            return;
        }
    }
    removeSubtree(*top);
}

// ---- permissions ----

bool SimWorld::isAccessibilityTrusted(AccessibilityPrompt prompt) {
    if (prompt == AccessibilityPrompt::promptIfNotTrusted) {
        ++promptRequests_;
    }
    return accessibilityGranted_;
}

void SimWorld::setInputMonitoringGranted(bool granted) {
    listenAccess_ = granted ? ListenEventAccess::granted : ListenEventAccess::denied;
}

}  // namespace quillbeam
