#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace quillbeam {

struct IdentifiedDevice {
    std::string name;
    int vendorId = 0;
    int productId = 0;

    bool operator==(const IdentifiedDevice&) const = default;
};

// Finds out which keyboard sends the next key press.
class DeviceIdentifying {
public:
    using Duration = std::chrono::steady_clock::duration;
    using Completion = std::function<void(std::optional<IdentifiedDevice>)>;

    virtual ~DeviceIdentifying() = default;
    // Returns at once; the completion is called once, on the main loop, with no result when no key
    // went down within `timeout`.
    virtual void identifyNextKeyDevice(Duration timeout, Completion completion) = 0;
};

class StubDeviceIdentifier final : public DeviceIdentifying {
public:
    explicit StubDeviceIdentifier(std::optional<IdentifiedDevice> result) : result(std::move(result)) {}
    void identifyNextKeyDevice(Duration /*timeout*/, Completion completion) override { completion(result); }

    std::optional<IdentifiedDevice> result;
};

}  // namespace quillbeam
