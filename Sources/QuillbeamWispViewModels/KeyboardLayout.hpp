#pragma once

// The on-screen keyboard of the shortcut picker and the one legend of a key name, shared by the
// picker, the action pills and the keycaps of the pad drawing.

#include "QuillbeamWispCore/Key.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillbeam {

struct KeyDef {
    // What clicking the key does.
    class Role {
    public:
        // An ordinary key; it becomes the base key of the composed action.
        struct Base {
            Key key;
            bool operator==(const Base&) const = default;
        };
        // A modifier key; clicking toggles it in the picker's modifier list.
        struct ModifierKey {
            Modifier modifier;
            bool operator==(const ModifierKey&) const = default;
        };
        // A gap that only takes room.
        struct Spacer {
            bool operator==(const Spacer&) const = default;
        };

        using Value = std::variant<Base, ModifierKey, Spacer>;
        enum class Kind { base, modifier, spacer };  // the variant's alternatives, in order

        Role(Base base) : value_(std::move(base)) {}
        Role(ModifierKey modifier) : value_(modifier) {}
        Role(Spacer spacer) : value_(spacer) {}

        static Role base(Key key);
        static Role modifier(Modifier modifier);
        static Role spacer();

        const Value& value() const { return value_; }
        Kind kind() const { return static_cast<Kind>(value_.index()); }
        const Base* asBase() const { return std::get_if<Base>(&value_); }
        const ModifierKey* asModifier() const { return std::get_if<ModifierKey>(&value_); }

        bool operator==(const Role&) const = default;

    private:
        Value value_;
    };

    // The key's name for a base key, "mod-" and the modifier's name for a modifier,
    // "spacer-" and two characters for a gap; unique within the keyboard.
    std::string id;
    std::string label;  // empty for a gap
    double width = 1.0;  // in key units
    Role role = Role::spacer();

    bool operator==(const KeyDef&) const = default;
};

namespace KeyboardLayout {

// Six rows, top first, each left to right; built once and shared.
const std::vector<std::vector<KeyDef>>& rows();

// The legend of a key name: the keyboard's label of a base key with that name, else a name of one
// user-perceived character in upper case, else the name itself.
std::string displayLabel(std::string_view keyCode);

}  // namespace KeyboardLayout
}  // namespace quillbeam
