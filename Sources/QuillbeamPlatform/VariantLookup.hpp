#pragma once

#include <optional>
#include <string_view>
#include <variant>

namespace quillbeam {

// The value under `key` in a map of variants when it holds a T; absent otherwise.
template <typename T, typename Map>
std::optional<T> alternativeAt(const Map& values, std::string_view key) {
    const auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    if (const T* value = std::get_if<T>(&found->second)) {
        return *value;
    }
    return std::nullopt;
}

}  // namespace quillbeam
