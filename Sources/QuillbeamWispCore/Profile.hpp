#pragma once

#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/JsonCoding.hpp"
#include "QuillbeamWispCore/Output.hpp"
#include "QuillbeamWispCore/Uuid.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

// One binding of a pad key; lists identify it by fromKeyId.
struct KeyMapping {
    int fromKeyId = 0;
    Output output = Output::modifiers({});
    std::optional<std::string> label;

    bool operator==(const KeyMapping&) const = default;

    static KeyMapping fromJson(const Json& json, std::string_view path = {});
};

// The bindings of one hardware mode, named by its mode id.
struct Profile {
    Uuid id;
    std::string name;
    std::vector<KeyMapping> mappings;

    bool operator==(const Profile&) const = default;

    static Profile fromJson(const Json& json, std::string_view path = {});
};

// What the remap engine applies: bindings for one device description. Never stored.
struct MappingSet {
    WispDevice device;
    Profile profile;
    // The pad plays these bindings from its firmware; only modifier sides get normalised.
    bool portable = false;

    bool operator==(const MappingSet&) const = default;
};

Json toJson(const KeyMapping& mapping);
Json toJson(const Profile& profile);

// The top-level form of "profiles.json": an array of profile objects in list order.
Json toJson(const std::vector<Profile>& profiles);
std::vector<Profile> profilesFromJson(const Json& json, std::string_view path = {});

}  // namespace quillbeam
