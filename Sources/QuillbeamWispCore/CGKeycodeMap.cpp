#include "QuillbeamWispCore/CGKeycodeMap.hpp"

#include <charconv>

namespace quillbeam::CGKeycodeMap {

namespace {

template <typename Map>
std::optional<typename Map::mapped_type> find(const Map& map, const typename Map::key_type& key) {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

template <typename Value>
std::optional<Value> find(const NameTable<Value>& table, std::string_view name) {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

template <typename Value>
std::unordered_map<Value, std::string> inverted(const NameTable<Value>& table) {
    std::unordered_map<Value, std::string> result;
    for (const auto& [name, value] : table) result.emplace(value, name);
    return result;
}

constexpr std::string_view kButtonPrefix = "button";
constexpr int kButtonCount = 32;

}  // namespace

const NameTable<int>& keyTable() {
    static const NameTable<int> table{
        // letters
        {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7}, {"c", 8},
        {"v", 9}, {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17},
        {"o", 31}, {"u", 32}, {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40}, {"n", 45},
        {"m", 46},
        // digits
        {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 23}, {"6", 22}, {"7", 26}, {"8", 28},
        {"9", 25}, {"0", 29},
        // symbols
        {"equal_sign", 24}, {"hyphen", 27}, {"close_bracket", 30}, {"open_bracket", 33}, {"quote", 39},
        {"semicolon", 41}, {"backslash", 42}, {"comma", 43}, {"slash", 44}, {"period", 47},
        {"grave_accent_and_tilde", 50},
        // editing
        {"return_or_enter", 36}, {"tab", 48}, {"spacebar", 49}, {"delete_or_backspace", 51},
        {"escape", 53},
        // function keys
        {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98},
        {"f8", 100}, {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111},
        // arrows
        {"left_arrow", 123}, {"right_arrow", 124}, {"down_arrow", 125}, {"up_arrow", 126},
    };
    return table;
}

const NameTable<ModifierBits>& modifierTable() {
    static const NameTable<ModifierBits> table{
        {"left_command", {0x100000, 0x8, 55}},  {"right_command", {0x100000, 0x10, 54}},
        {"left_shift", {0x20000, 0x2, 56}},     {"right_shift", {0x20000, 0x4, 60}},
        {"left_control", {0x40000, 0x1, 59}},   {"right_control", {0x40000, 0x2000, 62}},
        {"left_option", {0x80000, 0x20, 58}},   {"right_option", {0x80000, 0x40, 61}},
    };
    return table;
}

const NameTable<std::int32_t>& consumerTable() {
    static const NameTable<std::int32_t> table{
        {"volume_increment", 0}, {"volume_decrement", 1}, {"mute", 7},
        {"play_or_pause", 16},   {"fast_forward", 19},    {"rewind", 20},
    };
    return table;
}

const std::unordered_map<int, std::string>& nameByKeyCode() {
    static const std::unordered_map<int, std::string> table = [] {
        auto result = inverted(keyTable());
        for (const auto& [name, bits] : modifierTable()) result.emplace(bits.keyCode, name);
        return result;
    }();
    return table;
}

// The desktop delivers next and previous track as key types 17 and 18, which have no name of
// their own: they read as fast forward and rewind, which are still posted as 19 and 20.
constexpr std::int32_t nextTrackKeyType = 17;
constexpr std::int32_t previousTrackKeyType = 18;

const std::unordered_map<std::int32_t, std::string>& consumerByAux() {
    static const std::unordered_map<std::int32_t, std::string> table = [] {
        auto result = inverted(consumerTable());
        result.emplace(nextTrackKeyType, "fast_forward");
        result.emplace(previousTrackKeyType, "rewind");
        return result;
    }();
    return table;
}

std::optional<int> keyCode(std::string_view name) {
    if (auto code = find(keyTable(), name)) return code;
    if (auto bits = find(modifierTable(), name)) return bits->keyCode;
    return std::nullopt;
}

std::optional<std::string> name(int keyCode) { return find(nameByKeyCode(), keyCode); }

std::optional<ModifierBits> modifier(std::string_view name) { return find(modifierTable(), name); }

std::optional<std::int32_t> auxKey(std::string_view consumerName) { return find(consumerTable(), consumerName); }

std::optional<std::string> consumerName(std::int32_t auxKey) { return find(consumerByAux(), auxKey); }

std::optional<int> buttonNumber(std::string_view pointingName) {
    if (!pointingName.starts_with(kButtonPrefix)) return std::nullopt;
    std::string_view digits = pointingName.substr(kButtonPrefix.size());
    // from_chars takes a "-" but no "+"; after a "+" a digit must follow, so "+-1" stays invalid.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    }
    std::int64_t number = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, number);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    if (number < 1 || number > kButtonCount) return std::nullopt;
    return static_cast<int>(number - 1);
}

std::uint64_t movedSideBits(std::uint64_t flags, std::string_view from, std::string_view to) {
    const auto source = modifier(from);
    const auto target = modifier(to);
    return source && target ? movedSideBits(flags, *source, *target) : flags;
}

std::optional<std::string> pointingName(int buttonNumber) {
    if (buttonNumber < 0 || buttonNumber >= kButtonCount) return std::nullopt;
    return std::string(kButtonPrefix) + std::to_string(buttonNumber + 1);
}

}  // namespace quillbeam::CGKeycodeMap
