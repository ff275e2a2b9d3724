#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

// The 64-bit id of a registry entry. Event field 87 carries the id of the sending HID service as a
// signed 64-bit integer with the same bit pattern.
using RegistryEntryId = std::uint64_t;

// Class names and property keys of the entries the engine looks for.
namespace RegistryClass {
inline constexpr std::string_view hidDevice{"IOHIDDevice"};
inline constexpr std::string_view serialClient{"IOSerialBSDClient"};
}  // namespace RegistryClass

namespace RegistryKey {
inline constexpr std::string_view calloutDevice{"IOCalloutDevice"};  // text: the serial port's path
inline constexpr std::string_view usbVendorId{"idVendor"};           // integer, on USB device entries
inline constexpr std::string_view usbProductId{"idProduct"};         // integer, on USB device entries
}  // namespace RegistryKey

// The pending entries of one notification registration. Taking entries until next() answers
// absent (draining) arms the registration: a registration notifies only while armed, and each
// notification disarms it until it is drained again.
class RegistryIterator {
public:
    virtual ~RegistryIterator() = default;
    virtual std::optional<RegistryEntryId> next() = 0;
};

enum class RegistryNotification {
    firstMatch,  // an entry of the class appeared; the iterator starts with the entries already there
    terminate,   // an entry of the class went away; the iterator starts empty
};

// Delivers registry notifications on the main event loop. Destroying the port ends every
// registration made on it; no callback comes after that.
class NotificationPort {
public:
    using Callback = std::function<void(RegistryIterator& iterator)>;

    virtual ~NotificationPort() = default;

    // Registers for entries of exactly `className`. Answers the registration's iterator (drain it to
    // arm the registration; dropping it ends the registration), or nothing when registration fails.
    // The callback gets the same iterator on the main loop each time the armed registration fires.
    virtual std::shared_ptr<RegistryIterator> addMatchingNotification(RegistryNotification kind,
                                                                      std::string className,
                                                                      Callback callback) = 0;
};

// The device registry: a tree of entries, each with an id, a class name and properties. Reads are
// safe from any thread; an entry that is gone reads as absent everywhere.
class Registry {
public:
    virtual ~Registry() = default;

    // The entries of exactly this class, in registry order; empty when none (or the search fails).
    [[nodiscard]] virtual std::vector<RegistryEntryId> matchingServices(std::string_view className) const = 0;

    [[nodiscard]] virtual std::optional<std::string> className(RegistryEntryId entry) const = 0;
    // Absent when the entry or the key is missing, or the property is of the other type.
    [[nodiscard]] virtual std::optional<std::int64_t> integerProperty(RegistryEntryId entry,
                                                                      std::string_view key) const = 0;
    [[nodiscard]] virtual std::optional<std::string> textProperty(RegistryEntryId entry,
                                                                  std::string_view key) const = 0;
    // Absent for a top entry or an entry that is gone.
    [[nodiscard]] virtual std::optional<RegistryEntryId> parent(RegistryEntryId entry) const = 0;
    // Every entry below `entry`, recursively, depth first, without `entry` itself; absent when the
    // iteration cannot be created (the entry is gone).
    [[nodiscard]] virtual std::optional<std::vector<RegistryEntryId>> descendants(RegistryEntryId entry) const = 0;

    // Main thread. Answers nothing when the port cannot be created.
    virtual std::unique_ptr<NotificationPort> createNotificationPort() = 0;
};

}  // namespace quillbeam
