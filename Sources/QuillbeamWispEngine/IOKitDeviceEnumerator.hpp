#pragma once

#include "QuillbeamPlatform/Registry.hpp"
#include "QuillbeamWispEngine/DebugLog.hpp"
#include "QuillbeamWispEngine/DeviceEnumerating.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quillbeam {

// Lists every HID keyboard and, whatever its usage, every HID device the built-in registry knows,
// one entry per identity, reading the registry afresh on each call. The list is sorted by name,
// letter case ignored, in the collation of the given locale ("de", "sv_SE"); without one, in that
// of the user's locale as the environment names it, and in the root collation under C or POSIX.
class IOKitDeviceEnumerator final : public DeviceEnumerating {
public:
    explicit IOKitDeviceEnumerator(Registry& registry, DebugLog log = DebugLog{},
                                   std::optional<std::string> collationLocale = std::nullopt);

    [[nodiscard]] std::vector<ConnectedDevice> connectedKeyboards() override;

private:
    Registry& registry_;
    DebugLog log_;
    std::optional<std::string> collationLocale_;
};

}  // namespace quillbeam
