#include "QuillbeamWispCore/JsonCoding.hpp"

#include <cmath>
#include <limits>

namespace quillbeam {

DecodingError::DecodingError(Kind kind, std::string path, const std::string& description)
    : std::runtime_error(path.empty() ? description : path + ": " + description),
      kind_(kind),
      path_(std::move(path)),
      description_(description) {}

namespace json_coding {

std::string childPath(std::string_view parent, std::string_view member) {
    if (parent.empty()) return std::string(member);
    return std::string(parent) + "." + std::string(member);
}

std::string childPath(std::string_view parent, std::size_t index) {
    return std::string(parent) + "[" + std::to_string(index) + "]";
}

namespace {
[[noreturn]] void mismatch(std::string_view path, const char* expected, const Json& value) {
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string(path),
                        std::string("Expected ") + expected + " but found " + value.type_name() + ".");
}
}  // namespace

const Json& requireObject(const Json& value, std::string_view path) {
    if (!value.is_object()) mismatch(path, "an object", value);
    return value;
}

const Json& requireArray(const Json& value, std::string_view path) {
    if (!value.is_array()) mismatch(path, "an array", value);
    return value;
}

const Json& requireMember(const Json& object, std::string_view name, std::string_view path) {
    auto it = object.find(name);
    if (it == object.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, childPath(path, name),
                            "No value associated with key \"" + std::string(name) + "\".");
    }
    if (it->is_null()) {
        throw DecodingError(DecodingError::Kind::valueNotFound, childPath(path, name),
                            "Expected a value but found null.");
    }
    return *it;
}

const Json* optionalMember(const Json& object, std::string_view name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string readString(const Json& value, std::string_view path) {
    if (!value.is_string()) mismatch(path, "a string", value);
    return value.get<std::string>();
}

bool readBool(const Json& value, std::string_view path) {
    if (!value.is_boolean()) mismatch(path, "a Boolean", value);
    return value.get<bool>();
}

long long readInt(const Json& value, std::string_view path) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            mismatch(path, "a whole number in range", value);
        }
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        // A float that holds a whole number (1.0) still reads, as the platform's decoder does.
        double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
            return static_cast<long long>(d);
        }
    }
    mismatch(path, "a whole number", value);
}

void throwOutOfRange(const Json& value, std::string_view path) {
    mismatch(path, "a whole number in range", value);
}

int readIntMember(const Json& object, std::string_view member, std::string_view path) {
    return readIntAs<int>(requireMember(object, member, path), childPath(path, member));
}

Json parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // Not only parse_error: a number beyond a double (1e400) is out_of_range.
        throw DecodingError(DecodingError::Kind::dataCorrupted, "",
                            std::string("The given data was not valid JSON. ") + e.what());
    }
}

std::optional<Json> parseNestedAtMost(std::string_view text, int maxDepth) {
    // The parser itself does not recurse; a deeper part is dropped as soon as it opens, so it
    // costs neither stack nor memory, and then the whole text is refused.
    bool tooDeep = false;
    const Json::parser_callback_t limit = [&](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= maxDepth) tooDeep = true;
        return !tooDeep;
    };
    Json value = Json::parse(text.begin(), text.end(), limit, false);
    if (tooDeep || value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace json_coding
}  // namespace quillbeam
