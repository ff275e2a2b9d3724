#include "QuillbeamWispCore/Output.hpp"
#include "QuillbeamWispCore/OutputEvents.hpp"

#include "QuillbeamWispCoreTests/DecodingExpectations.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

using testing::expectDecodingError;
using ErrorKind = DecodingError::Kind;
using EventKind = TapEvent::Kind;

const Key kConsumerUp("volume_increment", Key::Kind::consumerKeyCode);

TEST(OutputTest, JsonRoundTrips) {
    const struct {
        Output output;
        const char* json;
    } rows[] = {
        {Output::chord({Modifier::command}, Key("c")), R"({"chord":{"modifiers":["left_command"],"key":{"keyCode":"c"}}})"},
        {Output::chord({}, Key("button4", Key::Kind::pointingButton)),
         R"({"chord":{"modifiers":[],"key":{"keyCode":"button4","kind":"pointingButton"}}})"},
        {Output::sequence({Key("a"), Key("b")}), R"({"sequence":{"keys":[{"keyCode":"a"},{"keyCode":"b"}]}})"},
        {Output::sequence({}), R"({"sequence":{"keys":[]}})"},
        {Output::modifiers({Modifier::shift, Modifier::option}), R"({"modifiers":{"_0":["left_shift","left_option"]}})"},
        {Output::modifiers({}), R"({"modifiers":{"_0":[]}})"},
        {Output::modifiers({Modifier::rightShift, Modifier::rightShift}), R"({"modifiers":{"_0":["right_shift","right_shift"]}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(toJson(row.output), Json::parse(row.json));
        EXPECT_EQ(Output::fromJson(Json::parse(row.json)), row.output);
    }
}

TEST(OutputTest, ReadingIgnoresOtherMembers) {
    const struct {
        const char* json;
        Output output;
    } rows[] = {
        {R"({"chord":{"modifiers":[],"key":{"keyCode":"a"}},"note":1})", Output::chord({}, Key("a"))},
        {R"({"sequence":{"keys":[{"keyCode":"a"}],"extra":true}})", Output::sequence({Key("a")})},
        {R"({"modifiers":{"_0":["right_command"],"_1":[]}})", Output::modifiers({Modifier::rightCommand})},
        {R"({"Chord":{},"sequence":{"keys":[]}})", Output::sequence({})},
    };
    for (const auto& row : rows) EXPECT_EQ(Output::fromJson(Json::parse(row.json)), row.output) << row.json;
}

TEST(OutputTest, ReadErrors) {
    const std::string wrongCount = "Invalid number of keys found, expected one.";
    const struct {
        const char* json;
        testing::ExpectedDecodingError error;
    } rows[] = {
        {"{}", {ErrorKind::typeMismatch, "binding.output", wrongCount}},
        {R"({"note":1})", {ErrorKind::typeMismatch, "binding.output", wrongCount}},
        {R"({"chord":{"modifiers":[],"key":{"keyCode":"a"}},"sequence":{"keys":[]}})",
         {ErrorKind::typeMismatch, "binding.output", wrongCount}},
        {R"([])", {ErrorKind::typeMismatch, "binding.output"}},
        {R"({"modifiers":{"modifiers":["left_shift"]}})", {ErrorKind::keyNotFound, "binding.output.modifiers._0"}},
        {R"({"chord":{"key":{"keyCode":"a"}}})", {ErrorKind::keyNotFound, "binding.output.chord.modifiers"}},
        {R"({"chord":{"modifiers":[]}})", {ErrorKind::keyNotFound, "binding.output.chord.key"}},
        {R"({"chord":{"modifiers":[],"key":null}})", {ErrorKind::valueNotFound, "binding.output.chord.key"}},
        {R"({"chord":null})", {ErrorKind::typeMismatch, "binding.output.chord"}},
        {R"({"chord":{"modifiers":["left_hyper"],"key":{"keyCode":"a"}}})",
         {ErrorKind::dataCorrupted, "binding.output.chord.modifiers[0]"}},
        {R"({"chord":{"modifiers":"left_shift","key":{"keyCode":"a"}}})",
         {ErrorKind::typeMismatch, "binding.output.chord.modifiers"}},
        {R"({"sequence":{"keys":[{"keyCode":"a"},{"keyCode":1}]}})",
         {ErrorKind::typeMismatch, "binding.output.sequence.keys[1].keyCode"}},
        {R"({"sequence":{"keys":[{"keyCode":"a","kind":"media"}]}})",
         {ErrorKind::dataCorrupted, "binding.output.sequence.keys[0].kind"}},
    };
    for (const auto& row : rows) {
        expectDecodingError(row.json, row.error, [](const Json& j) { return Output::fromJson(j, "binding.output"); });
    }
}

TEST(OutputTest, EqualityFollowsCaseAndOrder) {
    EXPECT_NE(Output::chord({Modifier::command, Modifier::shift}, Key("z")),
              Output::chord({Modifier::shift, Modifier::command}, Key("z")));
    EXPECT_NE(Output::chord({}, Key("mute")), Output::chord({}, Key("mute", Key::Kind::consumerKeyCode)));
    EXPECT_NE(Output::modifiers({Modifier::shift}), Output::chord({Modifier::shift}, Key("")));
    EXPECT_NE(Output::sequence({}), Output::modifiers({}));
    EXPECT_EQ(Output::sequence({Key("a")}), Output::sequence({Key("a")}));
}

TEST(OutputTest, AccessorsFollowTheCase) {
    const Output chord = Output::chord({Modifier::control}, Key("c"));
    EXPECT_EQ(chord.kind(), Output::Kind::chord);
    ASSERT_NE(chord.asChord(), nullptr);
    EXPECT_EQ(chord.asChord()->key, Key("c"));
    EXPECT_EQ(chord.asSequence(), nullptr);
    EXPECT_EQ(chord.asModifiers(), nullptr);
    EXPECT_EQ(Output::sequence({}).kind(), Output::Kind::sequence);
    EXPECT_EQ(Output::modifiers({}).kind(), Output::Kind::modifiers);
}

TEST(OutputEventsTest, Expansion) {
    auto ev = [](EventKind kind, const char* name) { return TapEvent{0, kind, name}; };
    const struct {
        const char* what;
        Output output;
        std::vector<TapEvent> events;
    } rows[] = {
        {"chord releases modifiers in reverse",
         Output::chord({Modifier::command, Modifier::shift}, Key("z")),
         {ev(EventKind::keyDown, "left_command"), ev(EventKind::keyDown, "left_shift"), ev(EventKind::keyDown, "z"),
          ev(EventKind::keyUp, "z"), ev(EventKind::keyUp, "left_shift"), ev(EventKind::keyUp, "left_command")}},
        {"chord with a media key",
         Output::chord({Modifier::control}, kConsumerUp),
         {ev(EventKind::keyDown, "left_control"), ev(EventKind::consumerDown, "volume_increment"),
          ev(EventKind::consumerUp, "volume_increment"), ev(EventKind::keyUp, "left_control")}},
        {"chord without modifiers",
         Output::chord({}, Key("button3", Key::Kind::pointingButton)),
         {ev(EventKind::pointingDown, "button3"), ev(EventKind::pointingUp, "button3")}},
        {"unmappable key gives key events",
         Output::chord({}, Key("hid_x", Key::Kind::unmappable)),
         {ev(EventKind::keyDown, "hid_x"), ev(EventKind::keyUp, "hid_x")}},
        {"sequence keeps repeats",
         Output::sequence({Key("a"), Key("a")}),
         {ev(EventKind::keyDown, "a"), ev(EventKind::keyUp, "a"), ev(EventKind::keyDown, "a"), ev(EventKind::keyUp, "a")}},
        {"sequence of mixed kinds",
         Output::sequence({Key("right_option"), kConsumerUp}),
         {ev(EventKind::keyDown, "right_option"), ev(EventKind::keyUp, "right_option"),
          ev(EventKind::consumerDown, "volume_increment"), ev(EventKind::consumerUp, "volume_increment")}},
        {"empty sequence", Output::sequence({}), {}},
        {"modifiers pressed together",
         Output::modifiers({Modifier::rightShift, Modifier::option}),
         {ev(EventKind::keyDown, "right_shift"), ev(EventKind::keyDown, "left_option"), ev(EventKind::keyUp, "left_option"),
          ev(EventKind::keyUp, "right_shift")}},
        {"empty modifiers", Output::modifiers({}), {}},
    };
    for (const auto& row : rows) EXPECT_EQ(OutputEvents::events(row.output), row.events) << row.what;
}

}  // namespace
}  // namespace quillbeam
