#pragma once

// The built-in registry of managed keypads: their modes and, per mode, the HID identities they show
// up under with the factory layout of each.

#include "QuillbeamWispCore/Device.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

struct DeviceIdentity {
    int vendorId = 0;
    int productId = 0;
    bool operator==(const DeviceIdentity&) const = default;
};

}  // namespace quillbeam

template <>
struct std::hash<quillbeam::DeviceIdentity> {
    std::size_t operator()(const quillbeam::DeviceIdentity& identity) const noexcept {
        const std::size_t h = std::hash<int>{}(identity.vendorId);
        return h ^ (std::hash<int>{}(identity.productId) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

namespace quillbeam {

struct KnownTransport {
    DeviceIdentity identity;
    KeyLayout layout;
    bool isUSB = false;  // the cable, as opposed to a Bluetooth pairing
    bool operator==(const KnownTransport&) const = default;
};

struct KnownMode {
    std::string id;  // "P", "M", "R"
    std::vector<KnownTransport> transports;

    std::vector<DeviceIdentity> identities() const;
    bool operator==(const KnownMode&) const = default;
};

struct KnownDevice {
    std::string name;
    std::vector<KnownMode> modes;

    // The members without "mode" in their name speak of mode "P" only (else the first mode).
    const std::vector<KnownTransport>& transports() const;
    std::vector<DeviceIdentity> identities() const;
    bool matches(int vendorId, int productId) const;
    std::optional<KnownTransport> transport(int vendorId, int productId) const;
    // Exact, case-sensitive match of the mode id.
    std::optional<KnownMode> mode(std::string_view profileName) const;

    bool operator==(const KnownDevice&) const = default;
};

namespace KnownDevices {

struct Resolution {
    KnownDevice device;
    std::optional<std::string> modeId;
    bool operator==(const Resolution&) const = default;
};

const std::vector<KnownDevice>& all();

// By the mode-"P" identities only.
std::optional<KnownDevice> known(int vendorId, int productId);
std::optional<KnownDevice> knownAcrossModes(int vendorId, int productId);
std::optional<KeyLayout> layout(int vendorId, int productId);
bool isKnown(int vendorId, int productId);
// Places a device in a mode by its identity, else by a name "<device>-<mode id>" (ASCII case ignored).
std::optional<Resolution> resolve(int vendorId, int productId, std::string_view name);
std::optional<KeyLayout> layout(int vendorId, int productId, std::string_view name);
// The known device's identities; the given pair alone when the device is unknown.
std::vector<DeviceIdentity> identities(int vendorId, int productId);
std::vector<KnownTransport> transports(int vendorId, int productId);

// Keys 1 to 3 send "c", "v", "x" as a chord with the named modifier.
KeyLayout copyPasteCutPad(std::string_view modifier);
KeyLayout emptyThreeKeyLayout();

}  // namespace KnownDevices
}  // namespace quillbeam
