#pragma once

#include "QuillbeamPlatform/Properties.hpp"
#include "QuillbeamPlatform/Registry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

// Property keys of HID devices (also the properties of their "IOHIDDevice" registry entries).
namespace HidKey {
inline constexpr std::string_view vendorId{"VendorID"};                  // integer
inline constexpr std::string_view productId{"ProductID"};                // integer
inline constexpr std::string_view product{"Product"};                    // text: the name it reports
inline constexpr std::string_view primaryUsagePage{"PrimaryUsagePage"};  // integer
inline constexpr std::string_view primaryUsage{"PrimaryUsage"};          // integer
inline constexpr std::string_view transport{"Transport"};                // text: "USB" or "Bluetooth"
}  // namespace HidKey

// HID usage pages the engine reads.
namespace HidPage {
inline constexpr std::int64_t genericDesktop = 1;  // usages: 2 mouse, 6 keyboard
inline constexpr std::int64_t keyboard = 7;
inline constexpr std::int64_t button = 9;
inline constexpr std::int64_t consumer = 12;  // usage 1: consumer control
inline constexpr std::int64_t digitizer = 13;
}  // namespace HidPage

struct HidUsagePair {
    std::int64_t usagePage = 0;
    std::int64_t usage = 0;

    bool operator==(const HidUsagePair&) const = default;
};

// One HID device (one HID interface of a physical device) as the HID layer shows it.
class HidDevice {
public:
    HidDevice(std::optional<RegistryEntryId> service, PropertyMap properties,
              std::vector<HidUsagePair> usagePairs);

    // Absent when the key is missing or holds the other type.
    [[nodiscard]] std::optional<std::int64_t> integerProperty(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> textProperty(std::string_view key) const;
    [[nodiscard]] const PropertyMap& properties() const { return properties_; }
    // Every usage the device presents, its primary usage first.
    [[nodiscard]] const std::vector<HidUsagePair>& usagePairs() const { return usagePairs_; }
    // Its "IOHIDDevice" registry entry; absent when it has none.
    [[nodiscard]] std::optional<RegistryEntryId> service() const { return service_; }

private:
    std::optional<RegistryEntryId> service_;
    PropertyMap properties_;
    std::vector<HidUsagePair> usagePairs_;
};

using HidDeviceRef = std::shared_ptr<const HidDevice>;

// One matching dictionary: a device matches when it agrees with every key the dictionary holds; an
// empty dictionary matches every device. vendorId, productId, primaryUsagePage and primaryUsage
// compare with the integer properties of the same names; deviceUsagePage and deviceUsage match when
// one of the device's usage pairs has the given page and (when given) usage.
struct HidMatching {
    std::optional<std::int64_t> vendorId{};
    std::optional<std::int64_t> productId{};
    std::optional<std::int64_t> primaryUsagePage{};
    std::optional<std::int64_t> primaryUsage{};
    std::optional<std::int64_t> deviceUsagePage{};
    std::optional<std::int64_t> deviceUsage{};

    [[nodiscard]] bool matches(const HidDevice& device) const;
    bool operator==(const HidMatching&) const = default;
};

// One input value: an element of a device changed. Keys and buttons report 1 when pressed and 0
// when released.
struct HidValue {
    std::int64_t usagePage = 0;
    std::int64_t usage = 0;
    std::int64_t integerValue = 0;
    HidDeviceRef device;
};

// Signed 32-bit return codes of HID calls; 0 is success.
using HidReturn = std::int32_t;
inline constexpr HidReturn hidSuccess = 0;

// A HID manager: a view of the devices its matching takes. Input values reach the callback on the
// main loop only while the manager is scheduled and open (and the process may listen to input).
// After close() or unscheduleFromEventLoop(), or once the manager is destroyed, no callback comes.
//
// Inside its own input callback a backend must allow the callback to close, unschedule or
// re-register that manager (its closure is not destroyed while it runs), and to create, close or
// destroy other managers; a manager so closed or destroyed gets no more of the current value. It
// need not allow destroying the manager whose callback is running: an owner that is done with
// its manager there lets it go on a later turn of the loop.
class HidManager {
public:
    using InputValueCallback = std::function<void(const HidValue& value)>;

    virtual ~HidManager() = default;

    // Replaces the matching with one dictionary, or with several (a device matches when any of
    // them takes it; an empty list takes none). Until matching is set, the manager takes no device.
    virtual void setDeviceMatching(HidMatching matching) = 0;
    virtual void setDeviceMatchingMultiple(std::vector<HidMatching> matchings) = 0;

    // Replaces the callback; an empty function removes it.
    virtual void registerInputValueCallback(InputValueCallback callback) = 0;

    // Attach to and detach from the main loop.
    virtual void scheduleWithEventLoop() = 0;
    virtual void unscheduleFromEventLoop() = 0;

    // Opens the matching devices without seizing them. Answers hidSuccess or a failure code.
    virtual HidReturn open() = 0;
    virtual HidReturn close() = 0;

    // The connected devices the matching takes, in registry order; absent while no matching is
    // set. Needs neither open nor schedule.
    [[nodiscard]] virtual std::optional<std::vector<HidDeviceRef>> copyDevices() const = 0;
};

class HidSystem {
public:
    virtual ~HidSystem() = default;
    // A new manager with no matching, no callback, not scheduled, not open. Main thread.
    virtual std::unique_ptr<HidManager> createManager() = 0;
};

}  // namespace quillbeam
