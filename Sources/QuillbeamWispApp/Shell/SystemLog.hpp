#pragma once

// The system log, for the few failures that have nowhere else to go (a login item the desktop
// refused). Main thread.

#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

class SystemLog {
public:
    virtual ~SystemLog() = default;
    // One line of plain text; it is never read as a format.
    virtual void write(std::string_view line) = 0;
};

// The desktop's syslog, under the program's name, at warning level.
class Syslog final : public SystemLog {
public:
    void write(std::string_view line) override;
};

// Keeps every line, for tests to read.
class RecordingSystemLog final : public SystemLog {
public:
    void write(std::string_view line) override { lines_.emplace_back(line); }
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace quillbeam
