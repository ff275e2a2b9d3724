#include "QuillbeamPlatform/Sim/SimKeyTables.hpp"

#include <array>
#include <utility>

namespace quillbeam {

namespace {

constexpr std::array<std::pair<std::int64_t, std::uint16_t>, 76> virtualKeys{{
    // a to z
    {0x04, 0},  {0x05, 11}, {0x06, 8},  {0x07, 2},  {0x08, 14}, {0x09, 3},  {0x0A, 5},
    {0x0B, 4},  {0x0C, 34}, {0x0D, 38}, {0x0E, 40}, {0x0F, 37}, {0x10, 46}, {0x11, 45},
    {0x12, 31}, {0x13, 35}, {0x14, 12}, {0x15, 15}, {0x16, 1},  {0x17, 17}, {0x18, 32},
    {0x19, 9},  {0x1A, 13}, {0x1B, 7},  {0x1C, 16}, {0x1D, 6},
    // 1 to 9, 0
    {0x1E, 18}, {0x1F, 19}, {0x20, 20}, {0x21, 21}, {0x22, 23}, {0x23, 22}, {0x24, 26},
    {0x25, 28}, {0x26, 25}, {0x27, 29},
    // return, escape, backspace, tab, space
    {0x28, 36}, {0x29, 53}, {0x2A, 51}, {0x2B, 48}, {0x2C, 49},
    // - = [ ] \ ; ' ` , . /
    {0x2D, 27}, {0x2E, 24}, {0x2F, 33}, {0x30, 30}, {0x31, 42}, {0x33, 41}, {0x34, 39},
    {0x35, 50}, {0x36, 43}, {0x37, 47}, {0x38, 44},
    // F1 to F12
    {0x3A, 122}, {0x3B, 120}, {0x3C, 99}, {0x3D, 118}, {0x3E, 96}, {0x3F, 97}, {0x40, 98},
    {0x41, 100}, {0x42, 101}, {0x43, 109}, {0x44, 103}, {0x45, 111},
    // right, left, down, up
    {0x4F, 124}, {0x50, 123}, {0x51, 125}, {0x52, 126},
    // left control, shift, option, command; right control, shift, option, command
    {0xE0, 59}, {0xE1, 56}, {0xE2, 58}, {0xE3, 55}, {0xE4, 62}, {0xE5, 60}, {0xE6, 61},
    {0xE7, 54},
}};

constexpr std::array<SimModifierBits, 8> modifierBits{{
    {0x40000, 0x1},     // left control
    {0x20000, 0x2},     // left shift
    {0x80000, 0x20},    // left option
    {0x100000, 0x8},    // left command
    {0x40000, 0x2000},  // right control
    {0x20000, 0x4},     // right shift
    {0x80000, 0x40},    // right option
    {0x100000, 0x10},   // right command
}};

constexpr std::array<std::pair<std::int64_t, std::int32_t>, 8> mediaKeyTypes{{
    {0xE9, 0}, {0xEA, 1}, {0xE2, 7}, {0xCD, 16}, {0xB5, 17}, {0xB6, 18}, {0xB3, 19}, {0xB4, 20},
}};

template <typename Table>
auto lookUp(const Table& table, std::int64_t usage)
    -> std::optional<typename Table::value_type::second_type> {
    for (const auto& [from, to] : table) {
        if (from == usage) {
            return to;
        }
    }
    return std::nullopt;
}

constexpr std::array<std::pair<std::int64_t, std::int64_t>, 19> firmwareOthers{{
    {32, 0x2C}, {13, 0x28}, {9, 0x2B}, {27, 0x29}, {8, 0x2A},
    // left, up, right, down
    {37, 0x50}, {38, 0x52}, {39, 0x4F}, {40, 0x51},
    // shift, control, alt, meta: generic ones play the left key
    {16, 0xE1}, {17, 0xE0}, {18, 0xE2}, {91, 0xE3},
    {160, 0xE1}, {161, 0xE5}, {162, 0xE0}, {163, 0xE4}, {164, 0xE2}, {165, 0xE6},
}};
constexpr std::int64_t firmwareRightMeta = 92;

}  // namespace

std::optional<HidUsagePair> simFirmwareKeyUsage(std::int64_t firmwareCode) {
    if (firmwareCode >= 'A' && firmwareCode <= 'Z') return HidUsagePair{HidPage::keyboard, 0x04 + (firmwareCode - 'A')};
    if (firmwareCode == '0') return HidUsagePair{HidPage::keyboard, 0x27};
    if (firmwareCode >= '1' && firmwareCode <= '9') return HidUsagePair{HidPage::keyboard, 0x1E + (firmwareCode - '1')};
    if (firmwareCode == firmwareRightMeta) return HidUsagePair{HidPage::keyboard, 0xE7};
    if (const auto usage = lookUp(firmwareOthers, firmwareCode)) return HidUsagePair{HidPage::keyboard, *usage};
    return std::nullopt;
}

std::optional<std::uint16_t> simVirtualKeyCode(std::int64_t keyboardUsage) {
    return lookUp(virtualKeys, keyboardUsage);
}

std::optional<SimModifierBits> simModifierBits(std::int64_t keyboardUsage) {
    if (keyboardUsage < 0xE0 || keyboardUsage > 0xE7) {
        return std::nullopt;
    }
    return modifierBits[static_cast<std::size_t>(keyboardUsage - 0xE0)];
}

std::optional<std::int32_t> simMediaKeyType(std::int64_t consumerUsage) {
    return lookUp(mediaKeyTypes, consumerUsage);
}

}  // namespace quillbeam
