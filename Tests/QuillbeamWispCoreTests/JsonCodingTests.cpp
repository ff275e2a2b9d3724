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

TEST(JsonCodingTest, NumbersBeyondADoubleAreCorruptData) {
    // nlohmann reports these as out_of_range, not as a parse error.
    for (const char* text : {"1e400", "-1e400", "[1, 2e999]", R"({"fromKeyId": 1E+400})"}) {
        EXPECT_EQ(kindOf([&] { json_coding::parse(text); }), Kind::dataCorrupted) << text;
    }
    EXPECT_EQ(json_coding::parse("1e308").get<double>(), 1e308);
}

TEST(JsonCodingTest, BoundedParseRefusesDeeperNesting) {
    const auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<std::size_t>(depth), open) + std::string(static_cast<std::size_t>(depth), close);
    };
    EXPECT_EQ(json_coding::parseNestedAtMost(nested(8, '[', ']'), 8), Json::parse(nested(8, '[', ']')));
    EXPECT_EQ(json_coding::parseNestedAtMost(nested(9, '[', ']'), 8), std::nullopt);
    EXPECT_EQ(json_coding::parseNestedAtMost(R"({"a":{"b":[{}]}})", 4), Json::parse(R"({"a":{"b":[{}]}})"));
    EXPECT_EQ(json_coding::parseNestedAtMost(R"({"a":{"b":[{}]}})", 3), std::nullopt);
    EXPECT_EQ(json_coding::parseNestedAtMost("[[1],[2],[3]]", 2), Json::parse("[[1],[2],[3]]"));
    EXPECT_EQ(json_coding::parseNestedAtMost("\"flat\"", 0), Json("flat"));
    // Far deeper than any stack would take in recursion.
    EXPECT_EQ(json_coding::parseNestedAtMost(nested(200000, '[', ']'), 64), std::nullopt);
    for (const char* text : {"", "{", "1e400", "[1] [2]"}) {
        EXPECT_EQ(json_coding::parseNestedAtMost(text, 64), std::nullopt) << text;
    }
}

TEST(JsonCodingTest, HugeUnsignedIsNotAWholeNumberInRange) {
    const Json big = Json::parse("18446744073709551615");
    EXPECT_EQ(kindOf([&] { json_coding::readInt(big, ""); }), Kind::typeMismatch);
}

}  // namespace
}  // namespace quillbeam
