#pragma once

#include "QuillbeamPlatform/Events.hpp"
#include "QuillbeamPlatform/Hid.hpp"

#include <cstdint>
#include <optional>

namespace quillbeam {

// What the simulated desktop makes of HID usages, as the real one does.

// Keyboard page usage to virtual key code: letters, digits, the punctuation keys, return, escape,
// backspace, tab, space, F1 to F12, the arrows and the eight modifiers (0xE0 to 0xE7).
std::optional<std::uint16_t> simVirtualKeyCode(std::int64_t keyboardUsage);

struct SimModifierBits {
    EventFlags generic = 0;
    EventFlags device = 0;
};

// The flag bits of a modifier usage (0xE0 to 0xE7).
std::optional<SimModifierBits> simModifierBits(std::int64_t keyboardUsage);

// Consumer page usage to media key type: volume up 0xE9 -> 0, down 0xEA -> 1, mute 0xE2 -> 7,
// play/pause 0xCD -> 16, next track 0xB5 -> 17, previous track 0xB6 -> 18, fast forward 0xB3 -> 19,
// rewind 0xB4 -> 20.
std::optional<std::int32_t> simMediaKeyType(std::int64_t consumerUsage);

// The keyboard usage the pad's firmware presses for one of its key codes (the Windows virtual-key
// codes its macros carry): letters 65 to 90, digits 48 to 57, space, enter, tab, escape,
// backspace, the arrows 37 to 40, and the modifiers, generic (16 shift, 17 control, 18 alt, 91
// meta, all left-hand) and sided (160 to 165, 92 right meta).
std::optional<HidUsagePair> simFirmwareKeyUsage(std::int64_t firmwareCode);

}  // namespace quillbeam
