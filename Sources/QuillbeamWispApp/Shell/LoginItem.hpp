#pragma once

// The application as its own login item: on this desktop, a freedesktop autostart entry that runs
// this executable when the user logs in.

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbeam {

class SystemLog;

// Both operations throw an exception whose what() says why, when the desktop refuses. Main thread.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

// "quillbeam.desktop" in the autostart directory. Registering writes the whole entry in one step
// (after creating the directory and its parents), also when one is there already; unregistering
// removes it, and an entry that is not there counts as removed.
class AutostartEntry final : public LoginItem {
public:
    static constexpr std::string_view fileName = "quillbeam.desktop";

    // `executable` is the absolute path the entry runs.
    AutostartEntry(std::filesystem::path directory, std::filesystem::path executable);

    void registerItem() override;
    void unregisterItem() override;

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }
    // The entry's text for `executable`.
    [[nodiscard]] static std::string contents(const std::filesystem::path& executable);

private:
    std::filesystem::path directory_;
    std::filesystem::path file_;
    std::filesystem::path executable_;
};

// The Exec value of a desktop entry that runs `program` without arguments: in double quotes when it
// holds a reserved character (inside them '"', '`', '$' and '\' escaped with a backslash), each '%'
// doubled, and then the escapes of a desktop entry's string values applied ('\' as "\\", newline,
// tab and carriage return as "\n", "\t", "\r").
std::string desktopExecValue(std::string_view program);

// Registers or unregisters the item. A failure is written to the system log as one line, "login item
// register failed: " or "login item unregister failed: " followed by the error's text, and is
// otherwise ignored: the setting keeps the user's choice.
void setLoginItem(bool enabled, LoginItem& item, SystemLog& log);

}  // namespace quillbeam
