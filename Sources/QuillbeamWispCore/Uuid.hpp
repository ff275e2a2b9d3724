#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillbeam {

// A 128-bit identifier, written as 36-character hyphenated text with upper-case hex digits.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A random (version 4) identifier.
    static Uuid random();
    // Accepts the hyphenated 8-4-4-4-12 form in either letter case; anything else is absent.
    static std::optional<Uuid> parse(std::string_view text);

    std::string uuidString() const;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

}  // namespace quillbeam

template <>
struct std::hash<quillbeam::Uuid> {
    std::size_t operator()(const quillbeam::Uuid& u) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : u.bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
