#include "QuillbeamWispCore/Key.hpp"

#include "QuillbeamWispCoreTests/DecodingExpectations.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quillbeam {
namespace {

using testing::expectDecodingError;
using ErrorKind = DecodingError::Kind;

TEST(KeyKindTest, StoredTextsMatchExactly) {
    const struct {
        Key::Kind kind;
        const char* raw;
    } rows[] = {
        {Key::Kind::keyCode, "keyCode"},
        {Key::Kind::consumerKeyCode, "consumerKeyCode"},
        {Key::Kind::pointingButton, "pointingButton"},
        {Key::Kind::unmappable, "unmappable"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(rawValue(row.kind), row.raw);
        EXPECT_EQ(keyKindFromRaw(row.raw), row.kind);
    }
    for (const char* raw : {"KeyCode", "keycode", " keyCode", "", "pointing"}) {
        EXPECT_EQ(keyKindFromRaw(raw), std::nullopt) << raw;
    }
}

TEST(ModifierTest, RawTextSideOppositeAndSymbol) {
    const struct {
        Modifier modifier;
        const char* raw;
        bool left;
        Modifier opposite;
        const char* symbol;
    } rows[] = {
        {Modifier::command, "left_command", true, Modifier::rightCommand, "\u2318"},
        {Modifier::shift, "left_shift", true, Modifier::rightShift, "\u21E7"},
        {Modifier::control, "left_control", true, Modifier::rightControl, "\u2303"},
        {Modifier::option, "left_option", true, Modifier::rightOption, "\u2325"},
        {Modifier::rightCommand, "right_command", false, Modifier::command, "\u2318R"},
        {Modifier::rightShift, "right_shift", false, Modifier::shift, "\u21E7R"},
        {Modifier::rightControl, "right_control", false, Modifier::control, "\u2303R"},
        {Modifier::rightOption, "right_option", false, Modifier::option, "\u2325R"},
    };
    ASSERT_EQ(allModifiers().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allModifiers()[i], row.modifier);  // declaration order
        EXPECT_EQ(rawValue(row.modifier), row.raw);
        EXPECT_EQ(modifierFromRaw(row.raw), row.modifier);
        EXPECT_EQ(isLeft(row.modifier), row.left);
        EXPECT_EQ(oppositeSide(row.modifier), row.opposite);
        EXPECT_EQ(symbol(row.modifier), row.symbol);
        EXPECT_EQ(toJson(row.modifier), Json(row.raw));
        EXPECT_EQ(modifierFromJson(Json(row.raw)), row.modifier);
    }
    for (const char* raw : {"command", "Left_command", "left_command ", "rightCommand", ""}) {
        EXPECT_EQ(modifierFromRaw(raw), std::nullopt) << raw;
    }
}

TEST(ModifierTest, ReadingRejectsOtherTextsAndTypes) {
    auto read = [](const Json& j) { return modifierFromJson(j, "m"); };
    expectDecodingError(R"("left_hyper")", {ErrorKind::dataCorrupted, "m"}, read);
    expectDecodingError("3", {ErrorKind::typeMismatch, "m"}, read);
}

TEST(KeyTest, SameNameWithAnotherKindIsAnotherKey) {
    const Key a("mute");
    const Key b("mute", Key::Kind::consumerKeyCode);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Key("mute", Key::Kind::keyCode));
    const std::unordered_set<Key> set{a, b, Key("mute")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(std::hash<Key>{}(a), std::hash<Key>{}(b));
}

TEST(KeyTest, WritesKindOnlyWhenNotKeyCode) {
    const struct {
        Key key;
        const char* json;
    } rows[] = {
        {Key("a"), R"({"keyCode":"a"})"},
        {Key("volume_increment", Key::Kind::consumerKeyCode), R"({"keyCode":"volume_increment","kind":"consumerKeyCode"})"},
        {Key("button4", Key::Kind::pointingButton), R"({"keyCode":"button4","kind":"pointingButton"})"},
        {Key("hid_0x07_0x68", Key::Kind::unmappable), R"({"keyCode":"hid_0x07_0x68","kind":"unmappable"})"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(toJson(row.key), Json::parse(row.json)) << row.json;
        EXPECT_EQ(Key::fromJson(Json::parse(row.json)), row.key) << row.json;
    }
}

TEST(KeyTest, ReadsOptionalKindAndIgnoresOtherMembers) {
    const struct {
        const char* json;
        Key key;
    } rows[] = {
        {R"({"keyCode":"a","kind":null})", Key("a")},
        {R"({"keyCode":"a","kind":"keyCode"})", Key("a")},
        {R"({"keyCode":"a","note":[1,2]})", Key("a")},
        {R"({"keyCode":"","kind":"unmappable"})", Key("", Key::Kind::unmappable)},
    };
    for (const auto& row : rows) EXPECT_EQ(Key::fromJson(Json::parse(row.json)), row.key) << row.json;
}

TEST(KeyTest, ReadErrorsNameTheMember) {
    auto read = [](const Json& j) { return Key::fromJson(j, "key"); };
    expectDecodingError(R"({"kind":"keyCode"})", {ErrorKind::keyNotFound, "key.keyCode"}, read);
    expectDecodingError(R"({"keyCode":null})", {ErrorKind::valueNotFound, "key.keyCode"}, read);
    expectDecodingError(R"({"keyCode":4})", {ErrorKind::typeMismatch, "key.keyCode"}, read);
    expectDecodingError(R"({"keyCode":"a","kind":"media"})", {ErrorKind::dataCorrupted, "key.kind"}, read);
    expectDecodingError(R"({"keyCode":"a","kind":1})", {ErrorKind::typeMismatch, "key.kind"}, read);
    expectDecodingError(R"("a")", {ErrorKind::typeMismatch, "key"}, read);
}

}  // namespace
}  // namespace quillbeam
