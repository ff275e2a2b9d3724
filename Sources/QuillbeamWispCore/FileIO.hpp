#pragma once

// Whole-file reading and writing for the stores of the data directory.

#include "QuillbeamWispCore/JsonCoding.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace quillbeam {

// A file-system operation failed; carries the path it was about and the system's reason.
class FileError : public std::runtime_error {
public:
    FileError(std::filesystem::path path, std::error_code code, std::string_view operation);

    const std::filesystem::path& path() const noexcept { return path_; }
    std::error_code code() const noexcept { return code_; }

private:
    std::filesystem::path path_;
    std::error_code code_;
};

namespace file_io {

// The directory and every missing parent; an existing directory is fine.
void createDirectories(const std::filesystem::path& directory);

// Far above any real list; a larger file is unreadable.
inline constexpr std::size_t maxFileBytes = std::size_t{64} << 20;

// FileError's reason for a read that finds a symbolic link, FIFO, socket or device at its path.
std::error_code notARegularFile();

// Where a store's file really is: the path itself, unless it is a symbolic link (or a chain of
// them) whose final target is a regular file of at most maxBytes; then that target, so a read
// reads it and a save replaces it, and the link stays. A link to anything else (a directory,
// FIFO, device or socket, a loop, nothing) gives the path itself, which readFile refuses without
// opening it and setAside moves whole.
std::filesystem::path followLink(const std::filesystem::path& file, std::size_t maxBytes = maxFileBytes);

// The whole content of the regular file at the path, read up to maxBytes; absent only when
// nothing at all exists there (not even a dangling link). Anything else throws FileError: a
// directory, a symbolic link (never followed), a FIFO or device (never waited on), a file larger
// than maxBytes, no permission, I/O.
std::optional<std::string> readFile(const std::filesystem::path& file, std::size_t maxBytes = maxFileBytes);

// Replaces the file in one step: a reader sees the old content or the new one, whole. The bytes
// go to a temporary file in the same directory, which is synced and renamed over the target, and
// removed again when any step fails. Temporary files of this target that a killed save left
// behind are removed first; one that a running save still holds is left alone.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes);

// The stores' text form: indented, object keys sorted. Throws Json::type_error for a text that
// is not valid UTF-8.
std::string prettyJson(const Json& value);

// Moves the file (or whatever is at its path) to a new name in the same directory that replaces
// nothing: "profiles.json" becomes "profiles.unreadable-20250102T030405Z.json", or "...Z-2.json"
// and onwards when that name is taken. Returns the new path; throws FileError when it cannot.
std::filesystem::path setAside(const std::filesystem::path& file,
                               std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace file_io
}  // namespace quillbeam
