#pragma once

#include "QuillbeamWispCore/Profile.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillbeam {

struct EngineStatus {
    bool accessibilityGranted = false;
    bool inputMonitoringGranted = false;
    // At least one sending HID service is resolved for the devices of the installed table.
    bool wispGrabbed = false;

    bool operator==(const EngineStatus&) const = default;
};

// The kind of HID device a pause names.
enum class DeviceKind { keyboard, consumer, pointing };

inline constexpr std::array<DeviceKind, 3> allDeviceKinds{DeviceKind::keyboard, DeviceKind::consumer,
                                                          DeviceKind::pointing};

class EngineError : public std::runtime_error {
public:
    enum class Kind { lintFailed };

    static EngineError lintFailed(std::string message) { return EngineError(Kind::lintFailed, std::move(message)); }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

    bool operator==(const EngineError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

private:
    EngineError(Kind kind, std::string message)
        : std::runtime_error(message), kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

// What the application asks of the run-time remapper. Operations that may fail throw EngineError.
class RemapEngine {
public:
    virtual ~RemapEngine() = default;

    virtual void apply(const MappingSet& set) = 0;
    virtual void applyAll(const std::vector<MappingSet>& sets) = 0;
    virtual EngineStatus status(const std::string& wispDeviceName) = 0;
    virtual void setDeviceIgnored(bool ignored, int vendorId, int productId) = 0;
    // By default the kind makes no difference.
    virtual void setDeviceIgnored(bool ignored, int vendorId, int productId, DeviceKind kind) {
        (void)kind;
        setDeviceIgnored(ignored, vendorId, productId);
    }
    virtual bool isDeviceReleased(const std::string& name) noexcept = 0;
};

}  // namespace quillbeam
