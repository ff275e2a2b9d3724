#pragma once

// The one vocabulary of key names ("a", "spacebar", "left_command", "volume_increment", "button1")
// and the two small types that carry it.

#include "QuillbeamWispCore/JsonCoding.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillbeam {

struct Key {
    enum class Kind { keyCode, consumerKeyCode, pointingButton, unmappable };

    // The key's name from the vocabulary, never a platform number.
    std::string keyCode;
    Kind kind = Kind::keyCode;

    Key() = default;
    Key(std::string name, Kind kind = Kind::keyCode);

    bool operator==(const Key&) const = default;

    // {"keyCode": name} plus "kind" unless the kind is keyCode.
    static Key fromJson(const Json& value, std::string_view path = {});
};

std::string_view rawValue(Key::Kind kind);
std::optional<Key::Kind> keyKindFromRaw(std::string_view raw);

Json toJson(const Key& key);

enum class Modifier { command, shift, control, option, rightCommand, rightShift, rightControl, rightOption };

std::string_view rawValue(Modifier modifier);  // "left_command" ... "right_option"
std::optional<Modifier> modifierFromRaw(std::string_view raw);
bool isLeft(Modifier modifier);
Modifier oppositeSide(Modifier modifier);
// Display glyph in UTF-8; the right-hand ones carry a trailing "R".
std::string_view symbol(Modifier modifier);
// All eight, in declaration order.
const std::array<Modifier, 8>& allModifiers();

// Coded as its raw text.
Json toJson(Modifier modifier);
Modifier modifierFromJson(const Json& value, std::string_view path = {});

}  // namespace quillbeam

template <>
struct std::hash<quillbeam::Key> {
    std::size_t operator()(const quillbeam::Key& key) const noexcept {
        const std::size_t h = std::hash<std::string>{}(key.keyCode);
        return h ^ (static_cast<std::size_t>(key.kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
