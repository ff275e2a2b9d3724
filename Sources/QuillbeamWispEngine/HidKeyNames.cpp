#include "QuillbeamWispEngine/HidKeyNames.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace quillbeam {
namespace {

constexpr std::int64_t firstModifierUsage = 0xE0;
constexpr std::int64_t lastModifierUsage = 0xE7;

// Keyboard page usages 40 to 44, and the eight modifiers from 0xE0.
constexpr std::array<std::string_view, 5> editingKeys{"return_or_enter", "escape", "delete_or_backspace", "tab",
                                                      "spacebar"};
constexpr std::array<std::string_view, 8> modifierKeys{"left_control",  "left_shift",  "left_option",
                                                       "left_command",  "right_control", "right_shift",
                                                       "right_option", "right_command"};

std::optional<std::string> keyboardName(std::int64_t usage) {
    if (usage >= 4 && usage <= 29) return std::string(1, static_cast<char>('a' + (usage - 4)));
    if (usage >= 30 && usage <= 38) return std::string(1, static_cast<char>('1' + (usage - 30)));
    if (usage == 39) return "0";
    if (usage >= 40 && usage <= 44) return std::string(editingKeys[static_cast<std::size_t>(usage - 40)]);
    if (usage >= firstModifierUsage && usage <= lastModifierUsage) {
        return std::string(modifierKeys[static_cast<std::size_t>(usage - firstModifierUsage)]);
    }
    return std::nullopt;
}

// Next and previous track (0xB5, 0xB6) reach the event tap under the names of fast forward and
// rewind, so a pad key learnt from either is named what the tap will call it.
std::optional<std::string> consumerName(std::int64_t usage) {
    switch (usage) {
        case 0xB3:
        case 0xB5: return "fast_forward";
        case 0xB4:
        case 0xB6: return "rewind";
        case 0xCD: return "play_or_pause";
        case 0xE2: return "mute";
        case 0xE9: return "volume_increment";
        case 0xEA: return "volume_decrement";
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<Key> keyForHidUsage(std::int64_t page, std::int64_t usage) {
    switch (page) {
        case HidPage::keyboard:
            if (auto name = keyboardName(usage)) return Key(std::move(*name), Key::Kind::keyCode);
            return std::nullopt;
        case HidPage::button:
            if (usage >= 1 && usage <= 3) return Key("button" + std::to_string(usage), Key::Kind::pointingButton);
            return std::nullopt;
        case HidPage::consumer:
            if (auto name = consumerName(usage)) return Key(std::move(*name), Key::Kind::consumerKeyCode);
            return std::nullopt;
        case HidPage::digitizer: return Key("digitizer_" + std::to_string(usage), Key::Kind::unmappable);
        default: return std::nullopt;
    }
}


std::optional<HidUsagePair> hidUsageForKey(const Key& key) {
    const auto names = [&key](std::int64_t page, std::int64_t usage) {
        const auto named = keyForHidUsage(page, usage);
        return named && *named == key;
    };
    for (std::int64_t usage = 4; usage <= 44; ++usage) {
        if (names(HidPage::keyboard, usage)) return HidUsagePair{HidPage::keyboard, usage};
    }
    for (std::int64_t usage = firstModifierUsage; usage <= lastModifierUsage; ++usage) {
        if (names(HidPage::keyboard, usage)) return HidUsagePair{HidPage::keyboard, usage};
    }
    for (const std::int64_t usage : {0xB3, 0xB4, 0xCD, 0xE2, 0xE9, 0xEA}) {
        if (names(HidPage::consumer, usage)) return HidUsagePair{HidPage::consumer, usage};
    }
    for (std::int64_t usage = 1; usage <= 3; ++usage) {
        if (names(HidPage::button, usage)) return HidUsagePair{HidPage::button, usage};
    }
    return std::nullopt;
}

}  // namespace quillbeam
