#include "QuillbeamPlatform/UserDefaults.hpp"

#include "QuillbeamPlatform/VariantLookup.hpp"

#include <utility>

namespace quillbeam {

InMemoryUserDefaults::InMemoryUserDefaults(std::map<std::string, Value, std::less<>> values)
    : values_(std::move(values)) {}

std::optional<std::string> InMemoryUserDefaults::text(std::string_view key) const {
    return alternativeAt<std::string>(values_, key);
}

std::optional<bool> InMemoryUserDefaults::boolean(std::string_view key) const {
    return alternativeAt<bool>(values_, key);
}

void InMemoryUserDefaults::setText(std::string_view key, std::string value) {
    store(key, Value(std::move(value)));
}

void InMemoryUserDefaults::setBoolean(std::string_view key, bool value) {
    store(key, Value(value));
}

void InMemoryUserDefaults::store(std::string_view key, Value value) {
    values_.insert_or_assign(std::string(key), value);
    writes_.push_back(Write{std::string(key), std::move(value)});
}

}  // namespace quillbeam
