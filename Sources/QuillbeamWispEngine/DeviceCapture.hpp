#pragma once

// The two readings of a capture: a pad key's signature, and the action a user typed on another
// keyboard.

#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/Output.hpp"
#include "QuillbeamWispEngine/KeyCapturing.hpp"

#include <optional>
#include <vector>

namespace quillbeam {

struct CaptureInterpreter {
    CaptureInterpreter() = delete;

    // The keys the given device pressed, in order, and whether any two of them were held together.
    static KeySignature signature(const std::vector<DeviceKeyEvent>& events, int vendorId, int productId);

    // The action typed on every device but the given one.
    static std::optional<Output> output(const std::vector<DeviceKeyEvent>& events, int excludingVendorId,
                                        int productId);
};

}  // namespace quillbeam
