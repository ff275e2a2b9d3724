#pragma once

// Shared reading and writing rules for the JSON forms of the core's values.
// Every reader throws DecodingError; writers produce nlohmann::json values that the stores
// print with sorted keys (nlohmann's default object type keeps keys sorted).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

using Json = nlohmann::json;

class DecodingError : public std::runtime_error {
public:
    enum class Kind {
        typeMismatch,   // a value has the wrong JSON type
        keyNotFound,    // a required member is missing
        valueNotFound,  // a required member is null
        dataCorrupted,  // the text is not JSON, or a value is not one of the allowed ones
    };

    DecodingError(Kind kind, std::string path, const std::string& description);

    Kind kind() const noexcept { return kind_; }
    // Dotted coding path of the offending value ("" for the top level).
    const std::string& path() const noexcept { return path_; }
    const std::string& description() const noexcept { return description_; }

private:
    Kind kind_;
    std::string path_;
    std::string description_;
};

namespace json_coding {

std::string childPath(std::string_view parent, std::string_view member);
std::string childPath(std::string_view parent, std::size_t index);

// The value must be an object; its members are then read with the helpers below.
const Json& requireObject(const Json& value, std::string_view path);
const Json& requireArray(const Json& value, std::string_view path);

// A required member: missing is keyNotFound, null is valueNotFound.
const Json& requireMember(const Json& object, std::string_view name, std::string_view path);
// An optional member: absent or null gives nullptr.
const Json* optionalMember(const Json& object, std::string_view name);

std::string readString(const Json& value, std::string_view path);
bool readBool(const Json& value, std::string_view path);
// Whole numbers only; a fraction or an out-of-range number is a type mismatch.
long long readInt(const Json& value, std::string_view path);
// readInt narrowed to T; a number outside T's range is a type mismatch.
template <typename T>
T readIntAs(const Json& value, std::string_view path);

// Reads every element of an array as T::fromJson(element, elementPath).
template <typename T>
std::vector<T> readList(const Json& value, std::string_view path) {
    return readArray(value, path, [](const Json& v, std::string_view p) { return T::fromJson(v, p); });
}

// A required member holding a whole number that fits an int.
int readIntMember(const Json& object, std::string_view member, std::string_view path);

// Reads every element of an array with read(element, elementPath).
template <typename Read>
auto readArray(const Json& value, std::string_view path, Read&& read)
    -> std::vector<decltype(read(value, std::string_view{}))> {
    requireArray(value, path);
    std::vector<decltype(read(value, std::string_view{}))> result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) result.push_back(read(value[i], childPath(path, i)));
    return result;
}

// Writes every element of a list with toJson.
template <typename List>
Json writeArray(const List& list) {
    Json result = Json::array();
    for (const auto& element : list) result.push_back(toJson(element));
    return result;
}

// Parses a whole text; anything that is not one JSON value is dataCorrupted.
Json parse(std::string_view text);

// One JSON value whose arrays and objects nest at most maxDepth deep (a flat value is 0 deep, [1]
// is 1); absent for a text that is not one value or nests deeper. Nothing is thrown for the text.
std::optional<Json> parseNestedAtMost(std::string_view text, int maxDepth);

[[noreturn]] void throwOutOfRange(const Json& value, std::string_view path);

template <typename T>
T readIntAs(const Json& value, std::string_view path) {
    const long long n = readInt(value, path);
    if (n < static_cast<long long>(std::numeric_limits<T>::min()) ||
        n > static_cast<long long>(std::numeric_limits<T>::max())) {
        throwOutOfRange(value, path);
    }
    return static_cast<T>(n);
}

}  // namespace json_coding
}  // namespace quillbeam
