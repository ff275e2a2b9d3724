#pragma once

// The action bound to a pad key: a chord, a sequence of keys, or modifiers alone.

#include "QuillbeamWispCore/JsonCoding.hpp"
#include "QuillbeamWispCore/Key.hpp"

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillbeam {

class Output {
public:
    // Hold the modifiers, tap the key, release the modifiers.
    struct Chord {
        std::vector<Modifier> modifiers;
        Key key;
        bool operator==(const Chord&) const = default;
    };
    // Tap each key in turn.
    struct Sequence {
        std::vector<Key> keys;
        bool operator==(const Sequence&) const = default;
    };
    // Press the modifiers together and release them.
    struct Modifiers {
        std::vector<Modifier> modifiers;
        bool operator==(const Modifiers&) const = default;
    };

    using Value = std::variant<Chord, Sequence, Modifiers>;
    enum class Kind { chord, sequence, modifiers };  // the variant's alternatives, in order

    Output(Chord chord) : value_(std::move(chord)) {}
    Output(Sequence sequence) : value_(std::move(sequence)) {}
    Output(Modifiers modifiers) : value_(std::move(modifiers)) {}

    static Output chord(std::vector<Modifier> modifiers, Key key);
    static Output sequence(std::vector<Key> keys);
    static Output modifiers(std::vector<Modifier> modifiers);

    const Value& value() const { return value_; }
    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Chord* asChord() const { return std::get_if<Chord>(&value_); }
    const Sequence* asSequence() const { return std::get_if<Sequence>(&value_); }
    const Modifiers* asModifiers() const { return std::get_if<Modifiers>(&value_); }

    bool operator==(const Output&) const = default;

    // One member named after the case ("chord", "sequence", "modifiers") holding the payload;
    // the unlabelled modifier list of a modifiers action sits under "_0".
    static Output fromJson(const Json& value, std::string_view path = {});

private:
    Value value_;
};

Json toJson(const Output& output);

}  // namespace quillbeam
