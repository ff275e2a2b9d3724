#include "QuillbeamWispCore/Profile.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

const char* kCopyProfile = R"({
  "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
  "mappings": [
    {"fromKeyId": 1, "label": "Copy", "output": {"chord": {"key": {"keyCode": "c"}, "modifiers": ["left_command"]}}},
    {"fromKeyId": 2, "label": null, "extra": true, "output": {"sequence": {"keys": [{"keyCode": "mute", "kind": "consumerKeyCode"}]}}}
  ],
  "name": "P"
})";

TEST(ProfileTest, ReadsTheStoredFormAndWritesItBackCanonically) {
    const Profile p = Profile::fromJson(Json::parse(kCopyProfile));
    EXPECT_EQ(p.id.uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(p.name, "P");
    ASSERT_EQ(p.mappings.size(), 2u);
    EXPECT_EQ(p.mappings[0], (KeyMapping{1, Output::chord({Modifier::command}, Key("c")), "Copy"}));
    EXPECT_EQ(p.mappings[1].label, std::nullopt);

    const Json written = toJson(p);
    EXPECT_EQ(written.at("id"), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(written.at("mappings")[1].contains("label"));
    EXPECT_FALSE(written.at("mappings")[1].contains("extra"));
    EXPECT_EQ(Profile::fromJson(written), p);
}

TEST(ProfileTest, ListRoundTripKeepsOrderAndDuplicateKeys) {
    Profile a{Uuid::random(), "P", {{1, Output::sequence({Key("a")}), std::nullopt}, {1, Output::modifiers({}), "twice"}}};
    Profile b{Uuid::random(), "legacy \"quoted\"", {}};
    const std::vector<Profile> list{a, b};
    EXPECT_EQ(profilesFromJson(Json::parse(toJson(list).dump(2))), list);
}

TEST(ProfileTest, MalformedProfilesFailWithTheirKind) {
    using Kind = DecodingError::Kind;
    struct Case {
        const char* json;
        Kind kind;
    } cases[] = {
        {R"({"id":"not-a-uuid","mappings":[],"name":"P"})", Kind::dataCorrupted},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"P"})", Kind::keyNotFound},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","mappings":{},"name":"P"})", Kind::typeMismatch},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","mappings":[{"fromKeyId":"1","output":{"modifiers":{"_0":[]}}}],"name":"P"})", Kind::typeMismatch},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","mappings":[{"fromKeyId":1,"output":{}}],"name":"P"})", Kind::typeMismatch},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","mappings":[],"name":7})", Kind::typeMismatch},
        {R"([])", Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        try {
            Profile::fromJson(Json::parse(c.json));
            ADD_FAILURE() << "read: " << c.json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.json << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace quillbeam
