#include "QuillbeamWispCore/CGKeycodeMap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace quillbeam {
namespace {

namespace map = CGKeycodeMap;

std::string show(const std::optional<int>& v) { return v ? std::to_string(*v) : "absent"; }
std::string show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "absent"; }
std::string show(const std::optional<map::ModifierBits>& v) {
    if (!v) return "absent";
    std::ostringstream out;
    out << std::hex << "generic=0x" << v->generic << " device=0x" << v->device << std::dec << " key=" << v->keyCode;
    return out.str();
}
std::string show(std::size_t n) { return std::to_string(n); }

TEST(CGKeycodeMapTest, Lookups) {
    const struct {
        const char* what;
        std::function<std::string()> actual;
        const char* expected;
    } rows[] = {
        {"keyCode a", [] { return show(map::keyCode("a")); }, "0"},
        {"keyCode A", [] { return show(map::keyCode("A")); }, "absent"},
        {"keyCode ' a'", [] { return show(map::keyCode(" a")); }, "absent"},
        {"keyCode empty", [] { return show(map::keyCode("")); }, "absent"},
        {"keyCode 6", [] { return show(map::keyCode("6")); }, "22"},
        {"keyCode grave", [] { return show(map::keyCode("grave_accent_and_tilde")); }, "50"},
        {"keyCode f1", [] { return show(map::keyCode("f1")); }, "122"},
        {"keyCode f13", [] { return show(map::keyCode("f13")); }, "absent"},
        {"keyCode up_arrow", [] { return show(map::keyCode("up_arrow")); }, "126"},
        {"keyCode left_shift (modifier table)", [] { return show(map::keyCode("left_shift")); }, "56"},
        {"keyCode right_option (modifier table)", [] { return show(map::keyCode("right_option")); }, "61"},
        {"keyCode media key", [] { return show(map::keyCode("volume_increment")); }, "absent"},
        {"keyCode button", [] { return show(map::keyCode("button1")); }, "absent"},
        {"name 0", [] { return show(map::name(0)); }, "\"a\""},
        {"name 49", [] { return show(map::name(49)); }, "\"spacebar\""},
        {"name 10", [] { return show(map::name(10)); }, "absent"},
        {"name 52", [] { return show(map::name(52)); }, "absent"},
        {"name 63", [] { return show(map::name(63)); }, "absent"},
        {"name -1", [] { return show(map::name(-1)); }, "absent"},
        {"name 54", [] { return show(map::name(54)); }, "\"right_command\""},
        {"name 62", [] { return show(map::name(62)); }, "\"right_control\""},
        {"modifier a", [] { return show(map::modifier("a")); }, "absent"},
        {"modifier command", [] { return show(map::modifier("command")); }, "absent"},
        {"modifier left_command", [] { return show(map::modifier("left_command")); }, "generic=0x100000 device=0x8 key=55"},
        {"modifier right_control", [] { return show(map::modifier("right_control")); }, "generic=0x40000 device=0x2000 key=62"},
        {"modifier left_option", [] { return show(map::modifier("left_option")); }, "generic=0x80000 device=0x20 key=58"},
        {"modifier right_shift", [] { return show(map::modifier("right_shift")); }, "generic=0x20000 device=0x4 key=60"},
        {"auxKey fast_forward", [] { return show(map::auxKey("fast_forward")); }, "19"},
        {"auxKey rewind", [] { return show(map::auxKey("rewind")); }, "20"},
        {"auxKey mute", [] { return show(map::auxKey("mute")); }, "7"},
        {"auxKey Mute", [] { return show(map::auxKey("Mute")); }, "absent"},
        {"auxKey a", [] { return show(map::auxKey("a")); }, "absent"},
        {"consumerName 0", [] { return show(map::consumerName(0)); }, "\"volume_increment\""},
        {"consumerName 16", [] { return show(map::consumerName(16)); }, "\"play_or_pause\""},
        {"consumerName 20", [] { return show(map::consumerName(20)); }, "\"rewind\""},
        {"consumerName 17 (next track)", [] { return show(map::consumerName(17)); }, "\"fast_forward\""},
        {"consumerName 18 (previous track)", [] { return show(map::consumerName(18)); }, "\"rewind\""},
        {"consumerName 19", [] { return show(map::consumerName(19)); }, "\"fast_forward\""},
        {"consumerName 21", [] { return show(map::consumerName(21)); }, "absent"},
        {"pointingName 0", [] { return show(map::pointingName(0)); }, "\"button1\""},
        {"pointingName 31", [] { return show(map::pointingName(31)); }, "\"button32\""},
        {"pointingName 32", [] { return show(map::pointingName(32)); }, "absent"},
        {"pointingName -1", [] { return show(map::pointingName(-1)); }, "absent"},
        {"keyTable rows", [] { return show(map::keyTable().size()); }, "68"},
        {"modifierTable rows", [] { return show(map::modifierTable().size()); }, "8"},
        {"consumerTable rows", [] { return show(map::consumerTable().size()); }, "6"},
        {"nameByKeyCode rows", [] { return show(map::nameByKeyCode().size()); }, "76"},
        {"consumerByAux rows", [] { return show(map::consumerByAux().size()); }, "8"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.actual(), row.expected) << row.what;
}

// Every row comes back through its inverse, so no two rows share a code and nothing is shadowed.
TEST(CGKeycodeMapTest, EveryRowRoundTripsThroughItsInverse) {
    for (const auto& [name, code] : map::keyTable()) {
        EXPECT_EQ(map::name(code), name) << name;
        EXPECT_EQ(map::keyCode(name), code) << name;
        EXPECT_FALSE(map::modifier(name)) << name;
    }
    for (const auto& [name, bits] : map::modifierTable()) {
        EXPECT_EQ(map::name(bits.keyCode), name) << name;
        EXPECT_EQ(map::keyCode(name), bits.keyCode) << name;
    }
    for (const auto& [name, aux] : map::consumerTable()) {
        EXPECT_EQ(map::consumerName(aux), name) << name;
    }
    for (int button = 0; button < 32; ++button) {
        EXPECT_EQ(map::buttonNumber(*map::pointingName(button)), button) << button;
    }
}

TEST(CGKeycodeMapTest, PointingNameParsing) {
    const struct {
        const char* name;
        std::optional<int> number;
    } rows[] = {
        {"button1", 0},
        {"button32", 31},
        {"button01", 0},
        {"button+3", 2},
        {"button0000000000000000000000000032", 31},
        {"button", std::nullopt},
        {"button0", std::nullopt},
        {"button33", std::nullopt},
        {"button-1", std::nullopt},
        {"button-0", std::nullopt},
        {"Button1", std::nullopt},
        {"button 1", std::nullopt},
        {"button1 ", std::nullopt},
        {" button1", std::nullopt},
        {"button1x", std::nullopt},
        {"button+", std::nullopt},
        {"button-", std::nullopt},
        {"button++3", std::nullopt},
        {"button+-3", std::nullopt},
        {"button-+3", std::nullopt},
        {"button9223372036854775807", std::nullopt},
        {"button9223372036854775808", std::nullopt},
        {"button-9223372036854775809", std::nullopt},
        {"button1.0", std::nullopt},
        {"button0x1", std::nullopt},
        {"btn1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(map::buttonNumber(row.name), row.number) << '"' << row.name << '"';
}

}  // namespace
}  // namespace quillbeam
