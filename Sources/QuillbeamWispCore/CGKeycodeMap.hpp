#pragma once

// Constant tables between key names and the desktop's virtual key codes, event-flag masks,
// media-key types and mouse-button numbers. Every lookup is one hash probe in a table built once,
// so the event-tap callback can afford them on every event.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillbeam {

// Lets the name tables be probed with a string_view without building a std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

template <typename Value>
using NameTable = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

namespace CGKeycodeMap {

struct ModifierBits {
    std::uint64_t generic = 0;  // device-independent flag (command, shift, control, alternate)
    std::uint64_t device = 0;   // device-dependent bit telling the left key from the right one
    int keyCode = 0;            // virtual key code of the modifier key
    bool operator==(const ModifierBits&) const = default;
};

const NameTable<int>& keyTable();
const NameTable<ModifierBits>& modifierTable();
const NameTable<std::int32_t>& consumerTable();
const std::unordered_map<int, std::string>& nameByKeyCode();
// The consumer table inverted, plus the next and previous track key types read as "fast_forward"
// and "rewind": what the tap names a media key. Posting goes through consumerTable() alone.
const std::unordered_map<std::int32_t, std::string>& consumerByAux();

// The key table's code, else a modifier's key code.
std::optional<int> keyCode(std::string_view name);
std::optional<std::string> name(int keyCode);
std::optional<ModifierBits> modifier(std::string_view name);
// Flags of an event of the modifier `from` given to the modifier `to`: its side bit moves to the
// other's when it is set; the generic bits stay. Unchanged unless both are modifiers.
std::uint64_t movedSideBits(std::uint64_t flags, std::string_view from, std::string_view to);
// The same for modifiers already looked up; inline, as the tap asks it for every normalised event.
inline std::uint64_t movedSideBits(std::uint64_t flags, const ModifierBits& from, const ModifierBits& to) {
    return (flags & from.device) == 0 ? flags : (flags & ~from.device) | to.device;
}
std::optional<std::int32_t> auxKey(std::string_view consumerName);
std::optional<std::string> consumerName(std::int32_t auxKey);
// "button1" ... "button32" to the desktop's 0-based button numbers and back.
std::optional<int> buttonNumber(std::string_view pointingName);
std::optional<std::string> pointingName(int buttonNumber);

}  // namespace CGKeycodeMap
}  // namespace quillbeam
