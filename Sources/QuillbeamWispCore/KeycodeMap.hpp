#pragma once

// The pad's firmware speaks its own key names and the Windows virtual-key codes. This turns an
// action into the firmware's macro steps; only the keys of the table can be written into the pad.

#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispCore/Key.hpp"
#include "QuillbeamWispCore/Output.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillbeam {

// One step of a pad macro: press a key, release it, or pause.
class MacroEvent {
public:
    struct Down {
        std::string k;  // firmware name
        int c = 0;      // firmware code
        bool operator==(const Down&) const = default;
    };
    struct Up {
        std::string k;
        int c = 0;
        bool operator==(const Up&) const = default;
    };
    struct Wait {
        int ms = 0;
        bool operator==(const Wait&) const = default;
    };

    using Value = std::variant<Down, Up, Wait>;

    MacroEvent(Down down) : value_(std::move(down)) {}
    MacroEvent(Up up) : value_(std::move(up)) {}
    MacroEvent(Wait wait) : value_(wait) {}

    static MacroEvent down(std::string k, int c) { return Down{std::move(k), c}; }
    static MacroEvent up(std::string k, int c) { return Up{std::move(k), c}; }
    static MacroEvent wait(int ms) { return Wait{ms}; }

    const Value& value() const { return value_; }

    bool operator==(const MacroEvent&) const = default;

    // Compact JSON object: {"t":"down","k":"C","c":67}, {"t":"up",...} or {"t":"wait","ms":30}.
    std::string json() const;

private:
    Value value_;
};

// A key as the firmware names it.
struct FirmwareKey {
    std::string name;
    int code = 0;
    bool operator==(const FirmwareKey&) const = default;
};

// Writes text as one JSON string literal with the standard escaping (quotes, backslashes and
// control characters escaped, other characters kept as UTF-8; invalid UTF-8 becomes U+FFFD).
std::string jsonStringLiteral(std::string_view text);

namespace KeycodeMap {

// The 45 keys the pad can produce, by key name.
const NameTable<FirmwareKey>& table();

// Used inside chords and actions of several modifiers ("Meta", "Shift", "Control", "Alt").
FirmwareKey genericKey(Modifier modifier);
// Used when an action is exactly one modifier ("MetaLeft", "ShiftRight", ...).
FirmwareKey sidedKey(Modifier modifier);

// Absent unless the key is a keyboard key with a row in the table.
std::optional<FirmwareKey> firmwareKey(const Key& key);

// The steps that play the action on the pad; absent when it holds a key the pad cannot produce.
std::optional<std::vector<MacroEvent>> macro(const Output& output);

// Modifiers held in order, each regular key tapped, modifiers released in reverse order,
// with one 30 ms wait between every two steps.
std::vector<MacroEvent> comboMacro(const std::vector<Modifier>& mods, const std::vector<FirmwareKey>& regulars);

}  // namespace KeycodeMap
}  // namespace quillbeam
