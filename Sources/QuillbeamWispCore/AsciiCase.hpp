#pragma once

// Letter-case folding for the names devices report. Only ASCII letters fold: device and mode
// names are ASCII, and a locale-aware comparison would make lookups depend on the user's locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace quillbeam::ascii_case {

constexpr char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string folded(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](char c) { return folded(c); });
    return result;
}

inline bool equal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return folded(x) == folded(y); });
}

// Byte order after folding; equal names compare equivalent, so a stable sort keeps their order.
inline bool less(std::string_view a, std::string_view b) {
    return std::ranges::lexicographical_compare(a, b, [](char x, char y) {
        return static_cast<unsigned char>(folded(x)) < static_cast<unsigned char>(folded(y));
    });
}

}  // namespace quillbeam::ascii_case
