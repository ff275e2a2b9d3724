#pragma once

#include "QuillbeamWispCore/Device.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quillbeam {

// A keyboard connected right now, as the registry lists it.
struct ConnectedDevice {
    std::string name;            // the name shown
    std::string enumeratedName;  // the name the device reported, trimmed
    int vendorId = 0;
    int productId = 0;

    // An absent enumerated name means the same as `name`.
    ConnectedDevice(std::string name, int vendorId, int productId,
                    std::optional<std::string> enumeratedName = std::nullopt);

    // "<vendor id>:<product id>" in decimal.
    [[nodiscard]] std::string id() const;

    // The registry's layout for this identity and reported name, else max(keyCount, 1) keys in one
    // row with ids from 1 and no signatures yet.
    [[nodiscard]] WispDevice asWispDevice(int keyCount) const;

    bool operator==(const ConnectedDevice&) const = default;
};

class DeviceEnumerating {
public:
    virtual ~DeviceEnumerating() = default;
    // Sorted by name; synchronous; never fails.
    [[nodiscard]] virtual std::vector<ConnectedDevice> connectedKeyboards() = 0;
};

class StubDeviceEnumerator final : public DeviceEnumerating {
public:
    explicit StubDeviceEnumerator(std::vector<ConnectedDevice> devices) : devices(std::move(devices)) {}
    [[nodiscard]] std::vector<ConnectedDevice> connectedKeyboards() override { return devices; }

    std::vector<ConnectedDevice> devices;
};

}  // namespace quillbeam
