#include "QuillbeamWispCore/TryadProtocol.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quillbeam {
namespace {

const std::string kWorkedExample =
    R"({"o":"set","k":1,"m":"keyboard","e":"click","v":[{"t":"down","k":"Meta","c":91},{"t":"wait","ms":30},)"
    R"({"t":"down","k":"C","c":67},{"t":"wait","ms":30},{"t":"up","k":"C","c":67},{"t":"wait","ms":30},)"
    R"({"t":"up","k":"Meta","c":91}],"r":1,"s":"P"})";

TEST(TryadProtocolTest, WorkedExampleCommandText) {
    const auto macro = KeycodeMap::macro(Output::chord({Modifier::command}, Key("c")));
    ASSERT_TRUE(macro.has_value());
    const std::string text = TryadProtocol::writeKeyMacro(1, "P", "click", *macro, 1);
    EXPECT_EQ(text, kWorkedExample);
    EXPECT_EQ(text.size(), 241u);
}

TEST(TryadProtocolTest, EmptyMacroHasNothingBetweenTheBrackets) {
    EXPECT_EQ(TryadProtocol::writeKeyMacro(3, "R", "click", {}, 2),
              R"({"o":"set","k":3,"m":"keyboard","e":"click","v":[],"r":2,"s":"R"})");
}

TEST(TryadProtocolTest, ModeAndEventAreEscapedAsJsonStrings) {
    const std::string names[] = {
        R"(My "work" set)", R"(back\slash)", "tab\tand\nnewline", std::string("nul\0inside", 10),
        "\x01\x1f", "Schreibtisch \xC3\xBC \xE5\x86\x99", "\xF0\x9F\x8E\xB9", R"(","o":"get)", "",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        const std::string text =
            TryadProtocol::writeKeyMacro(2, name, name, {MacroEvent::down("A", 65), MacroEvent::up("A", 65)}, 1);
        const auto object = nlohmann::json::parse(text);
        ASSERT_TRUE(object.is_object());
        EXPECT_EQ(object.size(), 7u);
        EXPECT_EQ(object.at("o"), "set");
        EXPECT_EQ(object.at("s"), name);
        EXPECT_EQ(object.at("e"), name);
        EXPECT_EQ(object.at("v").size(), 2u);
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

TEST(TryadProtocolTest, InvalidUtf8InAModeStillGivesValidJson) {
    const std::string text = TryadProtocol::writeKeyMacro(1, "bad\xFF", "click", {}, 1);
    EXPECT_EQ(nlohmann::json::parse(text).at("s"), "bad\xEF\xBF\xBD");
}

TEST(TryadProtocolTest, ShortMessagesGoUnframed) {
    for (const std::size_t length : {0u, 1u, 26u, 63u}) {
        const std::string message(length, 'x');
        EXPECT_EQ(TryadProtocol::frame(message, 4), std::vector<std::string>{message}) << length;
    }
}

TEST(TryadProtocolTest, LongMessagesAreCutInto55ByteChunks) {
    const struct {
        std::size_t length;
        std::vector<std::size_t> chunks;
    } rows[] = {
        {64, {55, 9}},
        {110, {55, 55}},
        {111, {55, 55, 1}},
        {241, {55, 55, 55, 55, 21}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        std::string message;
        for (std::size_t i = 0; i < row.length; ++i) message += static_cast<char>('a' + i % 26);
        const auto frames = TryadProtocol::frame(message, 7);
        ASSERT_EQ(frames.size(), row.chunks.size());
        std::string joined;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::string prefix =
                "S7[" + std::to_string(i + 1) + "/" + std::to_string(frames.size()) + "]";
            ASSERT_EQ(frames[i].rfind(prefix, 0), 0u) << frames[i];
            EXPECT_EQ(frames[i].size() - prefix.size(), row.chunks[i]);
            joined += frames[i].substr(prefix.size());
        }
        EXPECT_EQ(joined, message);
    }
}

TEST(TryadProtocolTest, WorkedExampleFrames) {
    const auto frames = TryadProtocol::frame(kWorkedExample, 1);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], R"(S1[1/5]{"o":"set","k":1,"m":"keyboard","e":"click","v":[{"t":")");
    EXPECT_EQ(frames[1].substr(0, 11), "S1[2/5]down");
    EXPECT_EQ(frames[2].substr(0, 7), "S1[3/5]");
    EXPECT_EQ(frames[3].substr(0, 7), "S1[4/5]");
    EXPECT_EQ(frames[4], R"(S1[5/5]":91}],"r":1,"s":"P"})");
}

TEST(TryadProtocolTest, SequenceNumberKeepsAllItsDigits) {
    const auto frames = TryadProtocol::frame(std::string(64, 'x'), 12);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "S12[1/2]" + std::string(55, 'x'));
    EXPECT_EQ(frames[1], "S12[2/2]" + std::string(9, 'x'));
}

TEST(TryadProtocolTest, CharacterCutAtAChunkBoundaryBecomesReplacement) {
    // A two-byte character straddling bytes 54 and 55.
    const std::string message = std::string(54, 'a') + "\xC3\xBC" + std::string(10, 'b');
    const auto frames = TryadProtocol::frame(message, 1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "S1[1/2]" + std::string(54, 'a') + "\xEF\xBF\xBD");
    EXPECT_EQ(frames[1], "S1[2/2]\xEF\xBF\xBD" + std::string(10, 'b'));
    // A three-byte character cut after its second byte is one replaced piece, not two.
    const std::string wide = std::string(53, 'a') + "\xE5\x86\x99" + std::string(10, 'b');
    EXPECT_EQ(TryadProtocol::frame(wide, 1)[0], "S1[1/2]" + std::string(53, 'a') + "\xEF\xBF\xBD");
}

TEST(TryadProtocolTest, ABatchNumbersItsCommandsOneToNineAndAgain) {
    // Eleven long commands of two frames each and a short one: the tenth command is numbered 1 again.
    std::vector<std::string> commands;
    for (char c = 'a'; c < 'a' + 11; ++c) commands.push_back(std::string(64, c));
    commands.insert(commands.begin() + 1, "short");  // goes unprefixed, yet takes its number

    const auto frames = TryadProtocol::frames(commands);
    ASSERT_EQ(frames.size(), 23u);
    std::vector<std::string> heads;
    for (const auto& frame : frames) heads.push_back(frame.substr(0, frame.find(']') + 1));
    EXPECT_EQ(heads[0], "S1[1/2]");
    EXPECT_EQ(heads[1], "S1[2/2]");
    EXPECT_EQ(frames[2], "short");
    EXPECT_EQ(heads[3], "S3[1/2]");
    EXPECT_EQ(heads[16], "S9[2/2]");
    EXPECT_EQ(heads[17], "S1[1/2]");
    EXPECT_EQ(heads[22], "S3[2/2]");
    EXPECT_TRUE(TryadProtocol::frames({}).empty());
}

}  // namespace
}  // namespace quillbeam
