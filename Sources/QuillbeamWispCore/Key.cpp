#include "QuillbeamWispCore/Key.hpp"

#include <utility>

namespace quillbeam {

namespace {

struct KindRow {
    Key::Kind kind;
    std::string_view raw;
};

constexpr std::array<KindRow, 4> kKindRows{{
    {Key::Kind::keyCode, "keyCode"},
    {Key::Kind::consumerKeyCode, "consumerKeyCode"},
    {Key::Kind::pointingButton, "pointingButton"},
    {Key::Kind::unmappable, "unmappable"},
}};

struct ModifierRow {
    Modifier modifier;
    std::string_view raw;
    Modifier opposite;
    std::string_view symbol;
};

// In declaration order, so a row's index is its enumerator's value.
constexpr std::array<ModifierRow, 8> kModifierRows{{
    {Modifier::command, "left_command", Modifier::rightCommand, "\u2318"},
    {Modifier::shift, "left_shift", Modifier::rightShift, "\u21E7"},
    {Modifier::control, "left_control", Modifier::rightControl, "\u2303"},
    {Modifier::option, "left_option", Modifier::rightOption, "\u2325"},
    {Modifier::rightCommand, "right_command", Modifier::command, "\u2318R"},
    {Modifier::rightShift, "right_shift", Modifier::shift, "\u21E7R"},
    {Modifier::rightControl, "right_control", Modifier::control, "\u2303R"},
    {Modifier::rightOption, "right_option", Modifier::option, "\u2325R"},
}};

const ModifierRow& row(Modifier modifier) { return kModifierRows[static_cast<std::size_t>(modifier)]; }

[[noreturn]] void invalidValue(std::string_view type, std::string_view path, std::string_view raw) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                        "Cannot initialize " + std::string(type) + " from invalid String value " +
                            std::string(raw));
}

}  // namespace

Key::Key(std::string name, Kind kind) : keyCode(std::move(name)), kind(kind) {}

std::string_view rawValue(Key::Kind kind) { return kKindRows[static_cast<std::size_t>(kind)].raw; }

std::optional<Key::Kind> keyKindFromRaw(std::string_view raw) {
    for (const auto& r : kKindRows) {
        if (r.raw == raw) return r.kind;
    }
    return std::nullopt;
}

Json toJson(const Key& key) {
    Json result = Json::object();
    result["keyCode"] = key.keyCode;
    if (key.kind != Key::Kind::keyCode) result["kind"] = std::string(rawValue(key.kind));
    return result;
}

Key Key::fromJson(const Json& value, std::string_view path) {
    using namespace json_coding;
    requireObject(value, path);
    Key key(readString(requireMember(value, "keyCode", path), childPath(path, "keyCode")));
    if (const Json* kind = optionalMember(value, "kind")) {
        const std::string kindPath = childPath(path, "kind");
        const std::string raw = readString(*kind, kindPath);
        const auto parsed = keyKindFromRaw(raw);
        if (!parsed) invalidValue("Kind", kindPath, raw);
        key.kind = *parsed;
    }
    return key;
}

std::string_view rawValue(Modifier modifier) { return row(modifier).raw; }

std::optional<Modifier> modifierFromRaw(std::string_view raw) {
    for (const auto& r : kModifierRows) {
        if (r.raw == raw) return r.modifier;
    }
    return std::nullopt;
}

bool isLeft(Modifier modifier) { return modifier <= Modifier::option; }

Modifier oppositeSide(Modifier modifier) { return row(modifier).opposite; }

std::string_view symbol(Modifier modifier) { return row(modifier).symbol; }

const std::array<Modifier, 8>& allModifiers() {
    static constexpr std::array<Modifier, 8> all{Modifier::command,      Modifier::shift,
                                                 Modifier::control,      Modifier::option,
                                                 Modifier::rightCommand, Modifier::rightShift,
                                                 Modifier::rightControl, Modifier::rightOption};
    return all;
}

Json toJson(Modifier modifier) { return std::string(rawValue(modifier)); }

Modifier modifierFromJson(const Json& value, std::string_view path) {
    const std::string raw = json_coding::readString(value, path);
    const auto modifier = modifierFromRaw(raw);
    if (!modifier) invalidValue("Modifier", path, raw);
    return *modifier;
}

}  // namespace quillbeam
