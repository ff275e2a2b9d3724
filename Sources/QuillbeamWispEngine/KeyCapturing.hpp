#pragma once

// Key capture straight from the HID layer, as the application asks for it.

#include "QuillbeamWispCore/RecordingClassifier.hpp"

#include <chrono>
#include <functional>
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

}  // namespace quillbeam
