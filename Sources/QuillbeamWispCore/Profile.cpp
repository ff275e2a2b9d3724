#include "QuillbeamWispCore/Profile.hpp"

namespace quillbeam {

using namespace json_coding;

KeyMapping KeyMapping::fromJson(const Json& json, std::string_view path) {
    requireObject(json, path);
    KeyMapping m;
    m.fromKeyId = readIntMember(json, "fromKeyId", path);
    m.output = Output::fromJson(requireMember(json, "output", path), childPath(path, "output"));
    if (const Json* label = optionalMember(json, "label")) {
        m.label = readString(*label, childPath(path, "label"));
    }
    return m;
}

Profile Profile::fromJson(const Json& json, std::string_view path) {
    requireObject(json, path);
    Profile p;
    const auto idPath = childPath(path, "id");
    const std::string idText = readString(requireMember(json, "id", path), idPath);
    auto id = Uuid::parse(idText);
    if (!id) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, idPath,
                            "Attempted to decode UUID from invalid UUID string.");
    }
    p.id = *id;
    p.name = readString(requireMember(json, "name", path), childPath(path, "name"));
    const auto mappingsPath = childPath(path, "mappings");
    p.mappings = readList<KeyMapping>(requireMember(json, "mappings", path), mappingsPath);
    return p;
}

Json toJson(const KeyMapping& mapping) {
    Json json = Json::object();
    json["fromKeyId"] = mapping.fromKeyId;
    json["output"] = toJson(mapping.output);
    if (mapping.label) json["label"] = *mapping.label;
    return json;
}

Json toJson(const Profile& profile) {
    Json json = Json::object();
    json["id"] = profile.id.uuidString();
    json["name"] = profile.name;
    json["mappings"] = writeArray(profile.mappings);
    return json;
}

Json toJson(const std::vector<Profile>& profiles) {
    return writeArray(profiles);
}

std::vector<Profile> profilesFromJson(const Json& json, std::string_view path) {
    return readList<Profile>(json, path);
}

}  // namespace quillbeam
