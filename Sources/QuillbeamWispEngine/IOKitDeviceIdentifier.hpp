#pragma once

#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamPlatform/Hid.hpp"
#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamWispEngine/DeviceIdentifying.hpp"
#include "QuillbeamWispEngine/HidListening.hpp"

#include <memory>

namespace quillbeam {

// Listens to every keyboard until one sends a key down, and answers on the next turn of the loop
// (its manager cannot go inside its own callback). One identification at a time: a new call first
// ends the running one with no result, and so does the identifier's destruction.
class IOKitDeviceIdentifier final : public DeviceIdentifying {
public:
    IOKitDeviceIdentifier(EventLoop& loop, HidSystem& hid);
    ~IOKitDeviceIdentifier() override;

    IOKitDeviceIdentifier(const IOKitDeviceIdentifier&) = delete;
    IOKitDeviceIdentifier& operator=(const IOKitDeviceIdentifier&) = delete;

    void identifyNextKeyDevice(Duration timeout, Completion completion) override;

    [[nodiscard]] bool isIdentifying() const { return !finished_; }

private:
    void handle(const HidValue& value);
    void finish(std::optional<IdentifiedDevice> result);
    // Ends identifications until none runs.
    void finishAll();

    EventLoop& loop_;
    HidSystem& hid_;
    std::unique_ptr<HidListening> manager_;
    Completion completion_;
    bool finished_ = true;
    bool heard_ = false;  // a key down came; the answer waits for the next turn
    // Renewed as each identification ends; its timeout does nothing after that.
    Lifetime run_;
    TaskHandle timeout_;
};

}  // namespace quillbeam
