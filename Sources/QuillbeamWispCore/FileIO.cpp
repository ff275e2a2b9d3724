#include "QuillbeamWispCore/FileIO.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>

namespace quillbeam {

namespace fs = std::filesystem;

namespace {

std::string describe(const fs::path& path, const std::error_code& code, std::string_view operation) {
    return "Could not " + std::string(operation) + " \"" + path.string() + "\": " + code.message();
}

std::error_code lastError() { return {errno, std::system_category()}; }

[[noreturn]] void fail(const fs::path& path, std::string_view operation, std::error_code code = lastError()) {
    throw FileError(path, code, operation);
}

// Closes on every path out of a read or write.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a late write error, so the writer checks it.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool nothingAt(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(path, "write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A fresh temporary file beside the target, created exclusively so no other file is reused.
std::pair<fs::path, int> createTemporary(const fs::path& file) {
    std::random_device random;
    std::uniform_int_distribution<unsigned long long> digits;
    char suffix[17];
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::snprintf(suffix, sizeof suffix, "%016llx", digits(random));
        fs::path candidate = file;
        candidate.replace_filename("." + file.filename().string() + ".tmp-" + suffix);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {candidate, fd};
        if (errno != EEXIST) fail(candidate, "create");
    }
    fail(file, "create a temporary file for", std::make_error_code(std::errc::file_exists));
}

void syncDirectory(const fs::path& directory) {
    // Makes the rename itself durable; a failure here leaves a complete file either way.
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// 0 when moved, else the errno; EEXIST when the target is taken. Never replaces the target.
int renameWithoutReplacing(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // File systems without the flag: a hard link also refuses to replace.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    // Should the old name stay, the content still lives under the new one.
    ::unlink(from.c_str());
    return 0;
}

std::string utcStamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace

FileError::FileError(fs::path path, std::error_code code, std::string_view operation)
    : std::runtime_error(describe(path, code, operation)), path_(std::move(path)), code_(code) {}

namespace file_io {

void createDirectories(const fs::path& directory) {
    std::error_code code;
    fs::create_directories(directory, code);
    if (code) fail(directory, "create the directory", code);
    // An existing non-directory gives no error from create_directories on every library.
    if (!fs::is_directory(directory, code)) {
        fail(directory, "create the directory", std::make_error_code(std::errc::not_a_directory));
    }
}

std::optional<std::string> readFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::error_code code = lastError();
        if ((code.value() == ENOENT || code.value() == ENOTDIR) && nothingAt(file)) return std::nullopt;
        fail(file, "read", code);
    }
    FileDescriptor descriptor(fd);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(file, "read");
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

void writeAtomically(const fs::path& file, std::string_view bytes) {
    auto [temporary, fd] = createTemporary(file);
    FileDescriptor descriptor(fd);
    try {
        writeAll(fd, bytes, temporary);
        if (::fsync(fd) != 0) fail(temporary, "sync");
        if (descriptor.close() != 0) fail(temporary, "close");
        if (::rename(temporary.c_str(), file.c_str()) != 0) fail(file, "replace");
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncDirectory(file.parent_path());
}

std::string prettyJson(const Json& value) {
    // nlohmann's default object keeps its keys sorted, so dumping is enough.
    return value.dump(2) + "\n";
}

fs::path setAside(const fs::path& file, std::chrono::system_clock::time_point now) {
    const std::string base = file.stem().string() + ".unreadable-" + utcStamp(now);
    const std::string extension = file.extension().string();
    for (int n = 1; n <= 1000; ++n) {
        fs::path candidate = file;
        candidate.replace_filename(base + (n == 1 ? "" : "-" + std::to_string(n)) + extension);
        const int error = renameWithoutReplacing(file, candidate);
        if (error == 0) return candidate;
        if (error != EEXIST) fail(file, "set aside", {error, std::system_category()});
    }
    fail(file, "set aside", std::make_error_code(std::errc::file_exists));
}

}  // namespace file_io
}  // namespace quillbeam
