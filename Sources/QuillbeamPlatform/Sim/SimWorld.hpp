#pragma once

#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamPlatform/Events.hpp"
#include "QuillbeamPlatform/Hid.hpp"
#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamPlatform/ManualBackgroundWork.hpp"
#include "QuillbeamPlatform/Permissions.hpp"
#include "QuillbeamPlatform/Platform.hpp"
#include "QuillbeamPlatform/PreferredLanguages.hpp"
#include "QuillbeamPlatform/Registry.hpp"
#include "QuillbeamPlatform/UserDefaults.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {

// One HID interface of a simulated device: the usages it presents, its primary usage first.
struct SimInterfaceSpec {
    std::vector<HidUsagePair> usagePairs;

    static SimInterfaceSpec keyboard();         // page 1 usage 6
    static SimInterfaceSpec mouse();            // page 1 usage 2
    static SimInterfaceSpec consumerControl();  // page 12 usage 1
    static SimInterfaceSpec digitizer();        // page 13 usage 1
};

enum class SimTransport { usb, bluetooth };

// A physical device to plug. Absent ids or name leave the property out.
struct SimDeviceSpec {
    std::optional<std::string> product;
    std::optional<std::int64_t> vendorId;
    std::optional<std::int64_t> productId;
    SimTransport transport = SimTransport::usb;
    std::vector<SimInterfaceSpec> interfaces;
    // Added to every interface's properties, replacing the standard ones of the same key (a text
    // "VendorID", say).
    PropertyMap extraProperties;

    static SimDeviceSpec keyboard(std::string product = "Sim Keyboard", std::int64_t vendorId = 0x0A01,
                                  std::int64_t productId = 0x0001);
    static SimDeviceSpec mouse(std::string product = "Sim Mouse", std::int64_t vendorId = 0x0A01,
                               std::int64_t productId = 0x0002);
    static SimDeviceSpec consumerControl(std::string product = "Sim Media Remote",
                                         std::int64_t vendorId = 0x0A01, std::int64_t productId = 0x0003);
    // The pad on its cable: 19530/16725 over USB, with keyboard, consumer and mouse interfaces.
    static SimDeviceSpec tryadUsb(std::string product = "Tryad");
    // The pad paired over Bluetooth (also 1452/556 and 1452/544), with the same three interfaces.
    static SimDeviceSpec tryadBluetooth(std::int64_t vendorId = 1256, std::int64_t productId = 28705,
                                        std::string product = "Tryad-P");
};

// Usages to press.
namespace SimUsage {
constexpr HidUsagePair key(std::int64_t usage) { return {HidPage::keyboard, usage}; }
constexpr HidUsagePair letter(char lowerCase) { return key(0x04 + (lowerCase - 'a')); }
constexpr HidUsagePair button(std::int64_t number) { return {HidPage::button, number}; }  // 1 left
constexpr HidUsagePair consumer(std::int64_t usage) { return {HidPage::consumer, usage}; }
constexpr HidUsagePair digitizer(std::int64_t usage) { return {HidPage::digitizer, usage}; }

inline constexpr HidUsagePair returnKey = key(0x28);
inline constexpr HidUsagePair escape = key(0x29);
inline constexpr HidUsagePair f1 = key(0x3A);
inline constexpr HidUsagePair leftControl = key(0xE0);
inline constexpr HidUsagePair leftShift = key(0xE1);
inline constexpr HidUsagePair leftOption = key(0xE2);
inline constexpr HidUsagePair leftCommand = key(0xE3);
inline constexpr HidUsagePair rightControl = key(0xE4);
inline constexpr HidUsagePair rightShift = key(0xE5);
inline constexpr HidUsagePair rightOption = key(0xE6);
inline constexpr HidUsagePair rightCommand = key(0xE7);
inline constexpr HidUsagePair volumeUp = consumer(0xE9);
inline constexpr HidUsagePair volumeDown = consumer(0xEA);
inline constexpr HidUsagePair mute = consumer(0xE2);
inline constexpr HidUsagePair playPause = consumer(0xCD);
inline constexpr HidUsagePair fastForward = consumer(0xB3);
inline constexpr HidUsagePair rewind = consumer(0xB4);
}  // namespace SimUsage

// The physical device a plug made: the id of its top registry entry.
using SimDeviceId = RegistryEntryId;

enum class TapDisableReason { timeout, userInput };

// A simulated desktop behind every platform interface, for tests. Main thread only, except the
// registry reads, which any thread may make.
//
// Registry tree of one plugged device: a physical entry ("IOUSBHostDevice" with "idVendor" and
// "idProduct", or "IOBluetoothDevice"), and under it per HID interface an "IOHIDDevice" entry
// (the HID properties) -> "IOHIDInterface" -> "IOHIDEventDriver", the service whose id the
// interface's session events carry in field 87. Entry ids lie above 2^32.
//
// A press or release runs synchronously on the calling thread: first the input value reaches every
// manager that is scheduled, open and takes the interface (none while Input Monitoring is not
// granted), then the session event (if the usage makes one) passes the enabled taps head first and
// is recorded as delivered unless a tap swallowed it. Events posted while the stream is busy (from
// a tap callback, say) queue behind the current event and take the same road once it is through.
//
// Notifications are posted to the loop; run it to deliver them.
class SimWorld final : public Registry,
                       public HidSystem,
                       public EventSystem,
                       public Permissions,
                       public PreferredLanguages {
public:
    // The code a HID open answers when the system refuses it.
    static constexpr HidReturn notPermitted = static_cast<HidReturn>(0xE00002E2u);

    // Background work of its own that runs only when the test says (manualBackground()), or the
    // given service, which outlives the world.
    explicit SimWorld(EventLoop& loop);
    SimWorld(EventLoop& loop, BackgroundWork& background);
    ~SimWorld() override;

    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    [[nodiscard]] Platform platform();
    [[nodiscard]] EventLoop& loop() { return loop_; }
    [[nodiscard]] InMemoryUserDefaults& defaults() { return defaults_; }
    [[nodiscard]] BackgroundWork& background() { return background_; }
    [[nodiscard]] ManualBackgroundWork& manualBackground() { return manualBackground_; }

    // Devices.
    SimDeviceId plug(const SimDeviceSpec& spec);
    void unplug(SimDeviceId device);  // fires terminate notifications; unknown ids are ignored
    [[nodiscard]] bool isPlugged(SimDeviceId device) const;
    // Per interface, in order: the "IOHIDDevice" entries, the sender ids, the HID devices.
    [[nodiscard]] std::vector<RegistryEntryId> hidEntries(SimDeviceId device) const;
    [[nodiscard]] std::vector<RegistryEntryId> senderIds(SimDeviceId device) const;
    [[nodiscard]] HidDeviceRef hidDevice(SimDeviceId device, std::size_t interfaceIndex) const;

    // Keys. Without an interface index the key goes out through the interface that fits its page
    // (keyboard page: the keyboard interface, buttons: the mouse, consumer page: the consumer
    // control, digitizer page: the digitizer), else through the first. Unknown devices throw
    // std::invalid_argument.
    void press(SimDeviceId device, HidUsagePair key);
    void release(SimDeviceId device, HidUsagePair key);
    void pressAndRelease(SimDeviceId device, HidUsagePair key);
    void press(SimDeviceId device, std::size_t interfaceIndex, HidUsagePair key);
    void release(SimDeviceId device, std::size_t interfaceIndex, HidUsagePair key);
    void setPointerLocation(Point location) { pointer_ = location; }

    // What reached the applications, in order.
    [[nodiscard]] const std::vector<Event>& delivered() const { return delivered_; }
    std::vector<Event> takeDelivered();
    // Called with each event as it reaches the applications; one listener.
    void setOnDelivered(std::function<void(const Event&)> listener) { onDelivered_ = std::move(listener); }
    [[nodiscard]] std::size_t tapCount() const;
    // Disables every installed tap as the system does; each gets the notification with its next
    // event.
    void disableTaps(TapDisableReason reason);

    // Switches; both permissions start granted.
    void setAccessibilityGranted(bool granted) { accessibilityGranted_ = granted; }
    void setListenEventAccess(ListenEventAccess access) { listenAccess_ = access; }
    void setInputMonitoringGranted(bool granted);
    void failNextManagerOpens(int count, HidReturn code);
    void failNextEventCreations(int count) { failingEventCreations_ = count; }
    void setNotificationPortCreationFails(bool fails) { portCreationFails_ = fails; }
    void setPreferredLanguages(std::vector<std::string> languages) { languages_ = std::move(languages); }
    [[nodiscard]] int accessibilityPromptRequests() const { return promptRequests_; }
    [[nodiscard]] std::size_t openManagerCount() const;
    [[nodiscard]] std::size_t scheduledManagerCount() const;
    // Managers destroyed from inside their own input callback, which Hid.hpp forbids.
    [[nodiscard]] std::size_t managersDestroyedInTheirCallback() const { return managersDestroyedInTheirCallback_; }

    // Serial ports: an "IOSerialBSDClient" entry with the "IOCalloutDevice" path, `levelsBelowUsbDevice`
    // (at least 1) steps below an "IOUSBHostDevice" entry carrying "idVendor" when a vendor id is
    // given. Answers the serial client's id; removing it removes the USB device entry with it.
    RegistryEntryId addSerialPort(std::string calloutPath, std::optional<std::int64_t> usbVendorId,
                                  std::size_t levelsBelowUsbDevice = 2);
    void removeSerialPort(RegistryEntryId port);

    // Registry.
    [[nodiscard]] std::vector<RegistryEntryId> matchingServices(std::string_view className) const override;
    [[nodiscard]] std::optional<std::string> className(RegistryEntryId entry) const override;
    [[nodiscard]] std::optional<std::int64_t> integerProperty(RegistryEntryId entry,
                                                              std::string_view key) const override;
    [[nodiscard]] std::optional<std::string> textProperty(RegistryEntryId entry,
                                                          std::string_view key) const override;
    [[nodiscard]] std::optional<RegistryEntryId> parent(RegistryEntryId entry) const override;
    [[nodiscard]] std::optional<std::vector<RegistryEntryId>> descendants(RegistryEntryId entry) const override;
    std::unique_ptr<NotificationPort> createNotificationPort() override;

    // HID.
    std::unique_ptr<HidManager> createManager() override;

    // Events.
    std::optional<Event> createKeyboardEvent(std::uint16_t virtualKeyCode, bool keyDown) override;
    std::optional<Event> createMouseEvent(EventType type, Point location, std::uint32_t button) override;
    std::optional<Event> createSystemDefinedEvent(Point location, EventFlags flags, std::int16_t subtype,
                                                  std::int64_t data1, std::int64_t data2) override;
    [[nodiscard]] std::optional<Point> pointerLocation() override { return pointer_; }
    std::unique_ptr<EventTap> createSessionTap(TapPlacement placement, EventMask mask,
                                               EventTap::Callback callback) override;
    void postAtHidLevel(const Event& event) override;

    // Permissions.
    bool isAccessibilityTrusted(AccessibilityPrompt prompt) override;
    ListenEventAccess checkListenEventAccess() override { return listenAccess_; }

    // Preferred languages.
    [[nodiscard]] std::vector<std::string> preferredLanguages() const override { return languages_; }

    struct ManagerState;
    struct PortState;
    struct TapState;

private:
    friend class SimHidManager;
    friend class SimNotificationPort;

    struct Entry {
        std::string className;
        PropertyMap properties;
        std::optional<RegistryEntryId> parent;
        std::vector<RegistryEntryId> children;
    };
    struct SimInterface {
        RegistryEntryId hidEntry = 0;
        RegistryEntryId sender = 0;
        HidDeviceRef device;
    };
    struct PluggedDevice {
        std::vector<SimInterface> interfaces;
    };

    RegistryEntryId addEntry(std::string className, PropertyMap properties,
                             std::optional<RegistryEntryId> parent);
    void removeSubtree(RegistryEntryId top);
    void notify(RegistryNotification kind, const std::string& className, RegistryEntryId entry);
    void collectDescendants(RegistryEntryId entry, std::vector<RegistryEntryId>& out) const;

    const PluggedDevice& pluggedDevice(SimDeviceId device) const;
    std::size_t routeFor(const PluggedDevice& device, std::int64_t usagePage) const;
    void input(SimDeviceId device, std::optional<std::size_t> interfaceIndex, HidUsagePair key, bool down);
    void deliverHidValue(const HidDeviceRef& device, HidUsagePair key, bool down);
    std::optional<Event> sessionEventFor(SimDeviceId device, RegistryEntryId sender, HidUsagePair key,
                                         bool down);
    [[nodiscard]] EventFlags heldModifierFlags() const;
    void enterStream(Event event);
    void passTaps(Event event);
    bool consumeEventCreationFailure();
    std::vector<HidDeviceRef> devicesTakenBy(const ManagerState& manager) const;
    HidReturn openManager(ManagerState& manager);

    EventLoop& loop_;
    Lifetime alive_;  // handed-out objects watch it
    InMemoryUserDefaults defaults_;
    ManualBackgroundWork manualBackground_;
    BackgroundWork& background_;

    mutable std::mutex registryMutex_;
    std::map<RegistryEntryId, Entry> entries_;
    RegistryEntryId nextEntryId_ = 0x100000A00;
    std::vector<std::weak_ptr<PortState>> ports_;

    std::map<SimDeviceId, PluggedDevice> devices_;
    std::map<SimDeviceId, std::set<std::int64_t>> heldModifiers_;
    std::vector<std::weak_ptr<ManagerState>> managers_;
    std::vector<std::weak_ptr<TapState>> taps_;  // head first
    std::deque<Event> streamQueue_;
    bool dispatching_ = false;
    std::vector<Event> delivered_;
    std::function<void(const Event&)> onDelivered_;
    Point pointer_{};

    bool accessibilityGranted_ = true;
    ListenEventAccess listenAccess_ = ListenEventAccess::granted;
    int failingOpens_ = 0;
    HidReturn failingOpenCode_ = 0;
    int failingEventCreations_ = 0;
    bool portCreationFails_ = false;
    int promptRequests_ = 0;
    std::size_t managersDestroyedInTheirCallback_ = 0;
    std::vector<std::string> languages_{"en-US"};
};

}  // namespace quillbeam
