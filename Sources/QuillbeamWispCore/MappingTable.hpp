#pragma once

// What the remapper applies to the events of each managed HID identity, compiled from mapping sets.

#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/Output.hpp"
#include "QuillbeamWispCore/Profile.hpp"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace quillbeam {

struct MappingTable {
    // Keys that arrive held together fire the output once all of them are down.
    struct ChordTrigger {
        std::set<std::string> members;  // at least two names
        Output output;
        bool operator==(const ChordTrigger&) const = default;
    };

    // What the press of one key does: fire an action, or eat the key's events (the trailing codes of a
    // signature that sends several keys one after another).
    class SingleAction {
    public:
        struct Fire {
            Output output;
            bool operator==(const Fire&) const = default;
        };
        struct Swallow {
            bool operator==(const Swallow&) const = default;
        };
        enum class Kind { fire, swallow };  // the variant's alternatives, in order

        SingleAction(Fire fire) : value_(std::move(fire)) {}
        SingleAction(Swallow swallow) : value_(swallow) {}
        static SingleAction fire(Output output) { return Fire{std::move(output)}; }
        static SingleAction swallow() { return Swallow{}; }

        Kind kind() const { return static_cast<Kind>(value_.index()); }
        // The fired action; null for a swallow.
        const Output* output() const {
            const auto* fire = std::get_if<Fire>(&value_);
            return fire ? &fire->output : nullptr;
        }

        bool operator==(const SingleAction&) const = default;

    private:
        std::variant<Fire, Swallow> value_;
    };

    struct CompiledIdentity {
        // The first chord whose members are all held fires, so the order is kept.
        std::vector<ChordTrigger> chords;
        std::map<std::string, SingleAction> singles;
        // An event's name to the name that replaces it.
        std::map<std::string, std::string> normalization;

        bool isEmpty() const { return chords.empty() && singles.empty() && normalization.empty(); }
        bool operator==(const CompiledIdentity&) const = default;
    };

    std::unordered_map<DeviceIdentity, CompiledIdentity> identities;

    bool operator==(const MappingTable&) const = default;

    static MappingTable empty() { return {}; }

    // Later sets add to what earlier ones left for the same identity. Never fails: unusable
    // signatures, unknown key ids and empty profiles are skipped.
    static MappingTable compile(const std::vector<MappingSet>& sets);
};

}  // namespace quillbeam
