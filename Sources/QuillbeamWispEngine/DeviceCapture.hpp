#pragma once

// Key capture straight from the HID layer, and the two readings of a capture: a pad key's
// signature, and the action a user typed on another keyboard.

#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/Output.hpp"
#include "QuillbeamWispCore/RecordingClassifier.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillbeam {

// One captured transition with the identity of the device that sent it; -1 for an id the device
// does not report.
struct DeviceKeyEvent {
    KeyEvent event;
    int vendorId = -1;
    int productId = -1;

    bool operator==(const DeviceKeyEvent&) const = default;
};

class KeyCapturing {
public:
    using Duration = std::chrono::steady_clock::duration;
    using Completion = std::function<void(std::vector<DeviceKeyEvent>)>;

    virtual ~KeyCapturing() = default;
    // Records for at most `maxDuration`. The completion is called exactly once, on the main loop,
    // with the transitions in arrival order (possibly none).
    virtual void capture(Duration maxDuration, Completion completion) = 0;
};

// Answers its events before returning, whatever the duration.
class StubKeyCapturer final : public KeyCapturing {
public:
    explicit StubKeyCapturer(std::vector<DeviceKeyEvent> events) : events(std::move(events)) {}
    void capture(Duration /*maxDuration*/, Completion completion) override { completion(events); }

    std::vector<DeviceKeyEvent> events;
};

struct CaptureInterpreter {
    CaptureInterpreter() = delete;

    // The keys the given device pressed, in order, and whether any two of them were held together.
    static KeySignature signature(const std::vector<DeviceKeyEvent>& events, int vendorId, int productId);

    // The action typed on every device but the given one.
    static std::optional<Output> output(const std::vector<DeviceKeyEvent>& events, int excludingVendorId,
                                        int productId);
};

}  // namespace quillbeam
