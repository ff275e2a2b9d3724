#pragma once

#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamPlatform/Hid.hpp"
#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamWispEngine/DebugLog.hpp"
#include "QuillbeamWispEngine/KeyCapturing.hpp"
#include "QuillbeamWispEngine/HidListening.hpp"

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

namespace quillbeam {

// Records the key, media-key and mouse-button transitions of every keyboard, mouse and consumer
// control, each with its sender's identity, until the keys have been quiet for the settle interval
// after the last release, or the maximum duration is over.
//
// One capture at a time: a new capture first ends the running one, and destruction ends a running
// capture too, always with its completion called once. Each capture's delayed work (its timeout,
// open retries and settle timer) acts on that capture only.
class IOKitKeyCapturer final : public KeyCapturing {
public:
    static constexpr std::chrono::milliseconds settleInterval{500};
    static constexpr std::chrono::milliseconds openRetryInterval{150};
    // Opening is retried for at most this long (or the capture's duration, when shorter).
    static constexpr std::chrono::seconds openWindow{5};

    IOKitKeyCapturer(EventLoop& loop, HidSystem& hid, DebugLog log = DebugLog{});
    ~IOKitKeyCapturer() override;

    IOKitKeyCapturer(const IOKitKeyCapturer&) = delete;
    IOKitKeyCapturer& operator=(const IOKitKeyCapturer&) = delete;

    void capture(Duration maxDuration, Completion completion) override;

    // The transitions of the running capture, or of the last one until the next begins.
    [[nodiscard]] const std::vector<DeviceKeyEvent>& events() const { return events_; }
    [[nodiscard]] bool isCapturing() const { return !done_; }

    // Appends a line to the debug log at its usual place.
    static void debugLog(std::string_view message);

private:
    void attemptOpen(int attempt, EventLoop::TimePoint deadline);
    void handle(const HidValue& value);
    void finish();
    // Ends captures until none runs.
    void finishAll();
    // `work` runs after `delay` only while the capture that scheduled it still runs.
    TaskHandle later(Duration delay, std::function<void()> work);

    EventLoop& loop_;
    HidSystem& hid_;
    DebugLog log_;

    std::unique_ptr<HidListening> manager_;
    std::vector<DeviceKeyEvent> events_;
    EventLoop::TimePoint start_{};
    Completion completion_;
    bool done_ = true;
    bool started_ = false;  // an event was accepted
    int held_ = 0;
    TaskHandle settleWork_;
    TaskHandle timeout_;
    TaskHandle retry_;
    // Renewed as each capture ends: its delayed work does nothing after that.
    Lifetime run_;
};

}  // namespace quillbeam
