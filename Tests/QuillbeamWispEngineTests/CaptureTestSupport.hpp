#pragma once

#include "QuillbeamWispEngine/DebugLog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillbeam::testing {

// A fresh directory removed with everything in it at the end of the test.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbeam-capture-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// 2026-12-18 18:34:05 UTC.
inline DebugLog::WallClock::time_point fixedDate() {
    return DebugLog::WallClock::time_point{std::chrono::seconds{1797618845}};
}
inline constexpr const char* fixedDatePrefix = "[2026-12-18 18:34:05 +0000] ";

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The messages of a log written at fixedDate(), each line's date prefix checked and cut off.
inline std::vector<std::string> loggedMessages(const std::filesystem::path& path) {
    std::vector<std::string> messages;
    std::istringstream lines(readText(path));
    const std::string prefix = fixedDatePrefix;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.substr(0, prefix.size()), prefix) << line;
        messages.push_back(line.substr(std::min(prefix.size(), line.size())));
    }
    return messages;
}

// A log in its own temporary directory with a clock that never moves.
struct TestLog {
    TemporaryDirectory directory;
    std::filesystem::path path = directory.path() / "quillbeamwisp.log";
    DebugLog log{path.string(), [] { return fixedDate(); }};

    [[nodiscard]] std::vector<std::string> messages() const { return loggedMessages(path); }
};

}  // namespace quillbeam::testing
