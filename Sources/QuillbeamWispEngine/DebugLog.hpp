#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quillbeam {

// The engine's debug log: one line per message, "[<date> +0000] <message>", appended to a file.
// The log holds the names of keys typed on every keyboard while a capture runs, and its default
// place is a directory every user can write, so the file is only ever appended to when it is a
// regular file of our own reached without a symbolic link; anything else is left alone. Writing
// never fails loudly: a line that cannot be written is dropped.
class DebugLog {
public:
    using WallClock = std::chrono::system_clock;
    using Clock = std::function<WallClock::time_point()>;

    static constexpr std::string_view defaultPath{"/tmp/quillbeamwisp.log"};

    explicit DebugLog(std::string path = std::string(defaultPath), Clock clock = &WallClock::now);

    void write(std::string_view message) const;

    [[nodiscard]] const std::string& path() const { return path_; }

    // The date as the platform describes it by default, in UTC: "2026-12-18 18:34:05 +0000".
    [[nodiscard]] static std::string describe(WallClock::time_point when);
    [[nodiscard]] static std::string line(WallClock::time_point when, std::string_view message);

private:
    std::string path_;
    Clock clock_;
};

}  // namespace quillbeam
