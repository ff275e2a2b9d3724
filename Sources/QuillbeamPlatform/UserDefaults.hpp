#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillbeam {

// The user's defaults: text and Boolean values by key. Main thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // Absent when never written or when the stored value is of the other type.
    [[nodiscard]] virtual std::optional<std::string> text(std::string_view key) const = 0;
    [[nodiscard]] virtual std::optional<bool> boolean(std::string_view key) const = 0;

    virtual void setText(std::string_view key, std::string value) = 0;
    virtual void setBoolean(std::string_view key, bool value) = 0;
};

// Defaults kept in memory, which also remember every write for tests to inspect.
class InMemoryUserDefaults final : public UserDefaults {
public:
    using Value = std::variant<std::string, bool>;
    struct Write {
        std::string key;
        Value value;

        bool operator==(const Write&) const = default;
    };

    InMemoryUserDefaults() = default;
    // Starts with these values, without counting them as writes.
    explicit InMemoryUserDefaults(std::map<std::string, Value, std::less<>> values);

    [[nodiscard]] std::optional<std::string> text(std::string_view key) const override;
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const override;
    void setText(std::string_view key, std::string value) override;
    void setBoolean(std::string_view key, bool value) override;

    // The current values, by key.
    [[nodiscard]] const std::map<std::string, Value, std::less<>>& values() const { return values_; }
    // Every write in order, repeats of the same value included.
    [[nodiscard]] const std::vector<Write>& writes() const { return writes_; }

private:
    void store(std::string_view key, Value value);

    std::map<std::string, Value, std::less<>> values_;
    std::vector<Write> writes_;
};

}  // namespace quillbeam
