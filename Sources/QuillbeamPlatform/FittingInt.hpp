#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace quillbeam {

// Registry properties and event fields are 64-bit, the ids and codes read from them are ints. A
// value that does not fit is absent: never the int its low bits happen to make.
inline std::optional<int> fittingInt(std::int64_t value) {
    if (!std::in_range<int>(value)) return std::nullopt;
    return static_cast<int>(value);
}

inline std::optional<int> fittingInt(std::optional<std::int64_t> value) {
    return value ? fittingInt(*value) : std::nullopt;
}

}  // namespace quillbeam
