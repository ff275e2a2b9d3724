#include "QuillbeamWispApp/Shell/LoginItem.hpp"

#include "QuillbeamWispApp/Shell/SystemLog.hpp"
#include "QuillbeamWispCore/FileIO.hpp"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace quillbeam {
namespace {

// The characters that make an Exec argument need quotes.
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
// Inside quotes, these take a backslash.
constexpr std::string_view escapedInQuotes = "\"`$\\";

std::string quotedArgument(std::string_view argument) {
    std::string out;
    const bool quote = argument.empty() || argument.find_first_of(reservedCharacters) != std::string_view::npos;
    if (quote) out += '"';
    for (const char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && escapedInQuotes.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

// The escapes every string value of a desktop entry goes through, applied after the quoting.
std::string escapedStringValue(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
        }
    }
    return out;
}

}  // namespace

std::string desktopExecValue(std::string_view program) { return escapedStringValue(quotedArgument(program)); }

AutostartEntry::AutostartEntry(std::filesystem::path directory, std::filesystem::path executable)
    : directory_(std::move(directory)), file_(directory_ / fileName), executable_(std::move(executable)) {}

std::string AutostartEntry::contents(const std::filesystem::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillbeam\n"
           "Exec=" +
           desktopExecValue(executable.string()) + "\n";
}

void AutostartEntry::registerItem() {
    if (!executable_.is_absolute()) {
        throw std::invalid_argument("the program's path is not absolute: " + executable_.string());
    }
    file_io::createDirectories(directory_);
    file_io::writeAtomically(file_, contents(executable_));
}

void AutostartEntry::unregisterItem() {
    // unlink, not remove: a directory standing at the entry's name is not ours to delete.
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
        throw FileError(file_, std::error_code(errno, std::system_category()), "remove");
    }
}

void setLoginItem(bool enabled, LoginItem& item, SystemLog& log) {
    try {
        if (enabled) {
            item.registerItem();
        } else {
            item.unregisterItem();
        }
    } catch (const std::exception& error) {
        log.write(std::string(enabled ? "login item register failed: " : "login item unregister failed: ") +
                  error.what());
    }
}

}  // namespace quillbeam
