#pragma once

#include <cstdint>
#include <string>

namespace quillbeam {

// One key transition of one sender.
struct TapEvent {
    // Presses at even positions: isDown() reads the low bit.
    enum class Kind { keyDown, keyUp, consumerDown, consumerUp, pointingDown, pointingUp };

    // Registry entry id of the sending HID service; 0 for synthetic events.
    std::int64_t senderId = 0;
    Kind kind = Kind::keyDown;
    std::string name;
    // The event's modifier flags as it was received, so that a held event is replayed with them;
    // 0 for synthetic events, which build theirs up from their own modifiers.
    std::uint64_t flags = 0;

    static constexpr bool isDown(Kind kind) { return (static_cast<unsigned>(kind) & 1U) == 0; }
    bool isDown() const { return isDown(kind); }

    bool operator==(const TapEvent&) const = default;
};

}  // namespace quillbeam
