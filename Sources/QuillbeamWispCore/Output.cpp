#include "QuillbeamWispCore/Output.hpp"

#include <array>
#include <utility>

namespace quillbeam {

namespace {

constexpr std::array<std::string_view, 3> kCaseNames{"chord", "sequence", "modifiers"};
constexpr std::string_view kUnlabelled = "_0";

std::vector<Modifier> readModifiers(const Json& object, std::string_view member, std::string_view path) {
    using namespace json_coding;
    return readArray(requireMember(object, member, path), childPath(path, member),
                     [](const Json& v, std::string_view p) { return modifierFromJson(v, p); });
}

}  // namespace

Output Output::chord(std::vector<Modifier> modifiers, Key key) {
    return Output(Chord{std::move(modifiers), std::move(key)});
}

Output Output::sequence(std::vector<Key> keys) { return Output(Sequence{std::move(keys)}); }

Output Output::modifiers(std::vector<Modifier> modifiers) { return Output(Modifiers{std::move(modifiers)}); }

Json toJson(const Output& output) {
    Json payload = Json::object();
    if (const auto* chord = output.asChord()) {
        payload["modifiers"] = json_coding::writeArray(chord->modifiers);
        payload["key"] = toJson(chord->key);
    } else if (const auto* sequence = output.asSequence()) {
        payload["keys"] = json_coding::writeArray(sequence->keys);
    } else if (const auto* modifiers = output.asModifiers()) {
        payload[std::string(kUnlabelled)] = json_coding::writeArray(modifiers->modifiers);
    }
    Json result = Json::object();
    result[std::string(kCaseNames[static_cast<std::size_t>(output.kind())])] = std::move(payload);
    return result;
}

Output Output::fromJson(const Json& value, std::string_view path) {
    using namespace json_coding;
    requireObject(value, path);
    std::size_t found = 0;
    std::size_t caseIndex = 0;
    for (std::size_t i = 0; i < kCaseNames.size(); ++i) {
        if (value.contains(kCaseNames[i])) {
            ++found;
            caseIndex = i;
        }
    }
    if (found != 1) {
        throw DecodingError(DecodingError::Kind::typeMismatch, std::string(path),
                            "Invalid number of keys found, expected one.");
    }
    const std::string innerPath = childPath(path, kCaseNames[caseIndex]);
    const Json& inner = requireObject(value.at(std::string(kCaseNames[caseIndex])), innerPath);
    switch (static_cast<Kind>(caseIndex)) {
        case Kind::chord: {
            auto modifiers = readModifiers(inner, "modifiers", innerPath);
            Key key = Key::fromJson(requireMember(inner, "key", innerPath), childPath(innerPath, "key"));
            return chord(std::move(modifiers), std::move(key));
        }
        case Kind::sequence:
            return sequence(readArray(requireMember(inner, "keys", innerPath), childPath(innerPath, "keys"),
                                      [](const Json& v, std::string_view p) { return Key::fromJson(v, p); }));
        case Kind::modifiers:
            return modifiers(readModifiers(inner, kUnlabelled, innerPath));
    }
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path), "Unknown action.");
}

}  // namespace quillbeam
