#pragma once

#include "QuillbeamPlatform/Registry.hpp"
#include "QuillbeamWispEngine/DebugLog.hpp"
#include "QuillbeamWispEngine/DeviceEnumerating.hpp"

#include <vector>

namespace quillbeam {

// Lists every HID keyboard and, whatever its usage, every HID device the built-in registry knows,
// one entry per identity, reading the registry afresh on each call.
class IOKitDeviceEnumerator final : public DeviceEnumerating {
public:
    explicit IOKitDeviceEnumerator(Registry& registry, DebugLog log = DebugLog{});

    [[nodiscard]] std::vector<ConnectedDevice> connectedKeyboards() override;

private:
    Registry& registry_;
    DebugLog log_;
};

}  // namespace quillbeam
