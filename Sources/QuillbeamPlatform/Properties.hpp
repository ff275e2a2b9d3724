#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillbeam {

// A property of a registry entry or HID device: an integer or a text.
using PropertyValue = std::variant<std::int64_t, std::string>;
using PropertyMap = std::map<std::string, PropertyValue, std::less<>>;

// Reads of one property; absent when the key is missing or holds the other type.
std::optional<std::int64_t> integerProperty(const PropertyMap& properties, std::string_view key);
std::optional<std::string> textProperty(const PropertyMap& properties, std::string_view key);

}  // namespace quillbeam
