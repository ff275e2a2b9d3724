#pragma once

// Scripted stand-ins for the wizard's services: a capturer whose captures the test ends on a
// manual loop, a keyboard list the test edits, a signature store in memory and an engine that
// records what it was asked.

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispEngine/DeviceCapture.hpp"
#include "QuillbeamWispEngine/DeviceEnumerating.hpp"
#include "QuillbeamWispEngine/RemapEngine.hpp"

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam::testing::discovery {

struct PauseCall {
    bool ignored = false;
    int vendorId = 0;
    int productId = 0;
    DeviceKind kind = DeviceKind::keyboard;
    bool operator==(const PauseCall&) const = default;
};

class RecordingEngine final : public RemapEngine {
public:
    void apply(const MappingSet&) override {}
    void applyAll(const std::vector<MappingSet>&) override {}
    EngineStatus status(const std::string&) override { return {}; }
    void setDeviceIgnored(bool ignored, int vendorId, int productId) override {
        setDeviceIgnored(ignored, vendorId, productId, DeviceKind::keyboard);
    }
    void setDeviceIgnored(bool ignored, int vendorId, int productId, DeviceKind kind) override {
        calls.push_back({ignored, vendorId, productId, kind});
        if (failingKinds.contains(kind)) throw EngineError::lintFailed("refused");
    }
    bool isDeviceReleased(const std::string&) noexcept override { return false; }

    std::vector<PauseCall> calls;
    std::set<DeviceKind> failingKinds;
};

// Every kind in order, paused or resumed, for one identity.
inline std::vector<PauseCall> allKinds(bool ignored, int vendorId, int productId) {
    std::vector<PauseCall> calls;
    for (const DeviceKind kind : allDeviceKinds) calls.push_back({ignored, vendorId, productId, kind});
    return calls;
}

// Like the HID capturer: one capture at a time, a new one first ends the running one with what it
// gathered, and releasing the capturer ends a running capture too.
class ScriptedCapturer final : public KeyCapturing {
public:
    explicit ScriptedCapturer(ManualEventLoop& loop) : loop_(loop) {}
    ~ScriptedCapturer() override { endNow({}); }

    void capture(Duration maxDuration, Completion completion) override {
        endNow(gathered);
        requested.push_back(maxDuration);
        if (onStart) onStart();
        running_ = std::move(completion);
    }

    bool running() const { return static_cast<bool>(running_); }

    // Ends the running capture with these events; the completion arrives through the loop.
    void finish(std::vector<DeviceKeyEvent> events) {
        loop_.post([completion = std::exchange(running_, nullptr), events = std::move(events)] {
            if (completion) completion(events);
        });
        loop_.runUntilIdle();
    }

    std::vector<Duration> requested;
    std::function<void()> onStart;
    // What a running capture has seen so far, handed over when a new capture ends it.
    std::vector<DeviceKeyEvent> gathered;

private:
    void endNow(std::vector<DeviceKeyEvent> events) {
        if (auto completion = std::exchange(running_, nullptr)) completion(std::move(events));
    }

    ManualEventLoop& loop_;
    Completion running_;
};

class ListedKeyboards final : public DeviceEnumerating {
public:
    std::vector<ConnectedDevice> connectedKeyboards() override {
        ++listings;
        return keyboards;
    }

    std::vector<ConnectedDevice> keyboards;
    int listings = 0;
};

class MemorySignatureStore final : public SignaturePersisting {
public:
    std::vector<StoredDeviceSignatures> load() override {
        ++loads;
        return records;
    }
    void save(const std::vector<StoredDeviceSignatures>& list) override {
        ++saves;
        if (failure) throw std::runtime_error(*failure);
        records = list;
    }

    std::vector<StoredDeviceSignatures> records;
    int loads = 0;
    int saves = 0;
    // Set: every save throws with this text and stores nothing.
    std::optional<std::string> failure;
};

// One press and release of each key, in turn, from one device.
inline std::vector<DeviceKeyEvent> presses(const std::vector<Key>& keys, int vendorId, int productId) {
    std::vector<DeviceKeyEvent> events;
    for (const Key& key : keys) {
        events.push_back({KeyEvent{key, KeyEvent::Phase::down}, vendorId, productId});
        events.push_back({KeyEvent{key, KeyEvent::Phase::up}, vendorId, productId});
    }
    return events;
}

// Every key held down together, then released.
inline std::vector<DeviceKeyEvent> chord(const std::vector<Key>& keys, int vendorId, int productId) {
    std::vector<DeviceKeyEvent> events;
    for (const Key& key : keys) events.push_back({KeyEvent{key, KeyEvent::Phase::down}, vendorId, productId});
    for (const Key& key : keys) events.push_back({KeyEvent{key, KeyEvent::Phase::up}, vendorId, productId});
    return events;
}

}  // namespace quillbeam::testing::discovery
