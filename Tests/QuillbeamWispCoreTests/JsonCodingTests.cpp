#include "QuillbeamWispCore/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

using Kind = DecodingError::Kind;

template <typename F>
Kind kindOf(F&& f) {
    try {
        f();
    } catch (const DecodingError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no DecodingError thrown";
    return Kind::dataCorrupted;
}

TEST(JsonCodingTest, MembersTellMissingFromNullFromWrongType) {
    const Json obj = Json::parse(R"({"name":"x","gone":null,"n":3,"f":1.5,"whole":2.0})");
    EXPECT_EQ(json_coding::readString(json_coding::requireMember(obj, "name", ""), "name"), "x");
    EXPECT_EQ(kindOf([&] { json_coding::requireMember(obj, "absent", ""); }), Kind::keyNotFound);
    EXPECT_EQ(kindOf([&] { json_coding::requireMember(obj, "gone", ""); }), Kind::valueNotFound);
    EXPECT_EQ(json_coding::optionalMember(obj, "gone"), nullptr);
    EXPECT_EQ(json_coding::optionalMember(obj, "absent"), nullptr);
    EXPECT_EQ(kindOf([&] { json_coding::readString(obj.at("n"), "n"); }), Kind::typeMismatch);
    EXPECT_EQ(json_coding::readInt(obj.at("n"), "n"), 3);
    EXPECT_EQ(json_coding::readInt(obj.at("whole"), "whole"), 2);
    EXPECT_EQ(kindOf([&] { json_coding::readInt(obj.at("f"), "f"); }), Kind::typeMismatch);
}

TEST(JsonCodingTest, ErrorsCarryTheCodingPath) {
    const Json obj = Json::parse(R"({"outer":{"list":[1,"two"]}})");
    try {
        const auto& list = obj.at("outer").at("list");
        json_coding::readInt(list[1], json_coding::childPath(json_coding::childPath("outer", "list"), 1));
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.path(), "outer.list[1]");
    }
}

TEST(JsonCodingTest, ParseRejectsWhatIsNotOneJsonValue) {
    for (const char* text : {"", "{", "[1,2", "{} {}", "nul"}) {
        EXPECT_EQ(kindOf([&] { json_coding::parse(text); }), Kind::dataCorrupted) << text;
    }
    EXPECT_EQ(json_coding::parse(" [1] ").size(), 1u);
}

TEST(JsonCodingTest, HugeUnsignedIsNotAWholeNumberInRange) {
    const Json big = Json::parse("18446744073709551615");
    EXPECT_EQ(kindOf([&] { json_coding::readInt(big, ""); }), Kind::typeMismatch);
}

}  // namespace
}  // namespace quillbeam
