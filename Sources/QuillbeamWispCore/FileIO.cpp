#include "QuillbeamWispCore/FileIO.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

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
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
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

class FileErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "quillbeam.file"; }
    std::string message(int) const override { return "Not a regular file"; }
};

// Only a regular file is read; a directory keeps the system's own reason.
void requireRegular(const fs::path& file, const struct stat& info, std::size_t maxBytes) {
    if (S_ISDIR(info.st_mode)) fail(file, "read", std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode)) fail(file, "read", file_io::notARegularFile());
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
        fail(file, "read", std::make_error_code(std::errc::file_too_large));
    }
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

constexpr std::size_t kSuffixDigits = 16;

std::string temporaryPrefix(const fs::path& file) { return "." + file.filename().string() + ".tmp-"; }

bool isTemporaryOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kSuffixDigits || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the path still names the open file: a cleaner may have removed it in between.
bool stillAt(const fs::path& path, int fd) {
    struct stat named {}, open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && sameFile(named, open);
}

// Every save holds an exclusive lock on its temporary file until the rename, and the kernel drops
// the lock when the process dies. So a temporary file of this target's pattern that can be locked
// is a leftover of a save that was killed, and nobody else will ever take it away.
void removeStaleTemporaries(const fs::path& file) {
    const std::string prefix = temporaryPrefix(file);
    const fs::path directory = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code code;
    for (fs::directory_iterator it(directory, code), end; !code && it != end; it.increment(code)) {
        const fs::path& candidate = it->path();
        if (!isTemporaryOf(candidate.filename().string(), prefix)) continue;
        // Never follows a link, never waits on a FIFO, never takes a device as the controlling terminal.
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        FileDescriptor descriptor(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) continue;  // a living save holds it
        if (stillAt(candidate, fd)) ::unlink(candidate.c_str());
    }
}

// Straight from the kernel: std::random_device may open a device file without close-on-exec, and
// throws when it cannot.
unsigned long long randomSuffix(int attempt) {
    unsigned long long value = 0;
    if (::getentropy(&value, sizeof value) == 0) return value;
    // No entropy to be had: still different per process and attempt, and the exclusive create
    // refuses a name that is taken anyway.
    const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    return now ^ (static_cast<unsigned long long>(::getpid()) << 40) ^ static_cast<unsigned long long>(attempt);
}

struct Temporary {
    fs::path path;
    FileDescriptor descriptor;
};

// A fresh temporary file beside the target, created exclusively so no other file is reused, and
// locked for as long as the descriptor stays open.
Temporary createTemporary(const fs::path& file) {
    char suffix[kSuffixDigits + 1];
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::snprintf(suffix, sizeof suffix, "%016llx", randomSuffix(attempt));
        fs::path candidate = file;
        candidate.replace_filename(temporaryPrefix(file) + suffix);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) fail(candidate, "create");
            continue;
        }
        Temporary temporary{candidate, FileDescriptor(fd)};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A cleaner took it between the creation and the lock, and removes it now. A file
            // system without locks leaves it unlocked: no cleaner can take it either.
            if (errno == EWOULDBLOCK) continue;
        } else if (!stillAt(candidate, fd)) {
            continue;  // the cleaner was quicker still
        }
        return temporary;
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

std::error_code notARegularFile() {
    static const FileErrorCategory category;
    return {1, category};
}

fs::path followLink(const fs::path& file, std::size_t maxBytes) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
    // Resolves every link of the way; a loop or a missing target ends it.
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (resolved == nullptr) return file;
    fs::path target(resolved);
    std::free(resolved);
    // Looked at, never opened: a FIFO would wait for a writer, a device could act.
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > maxBytes) {
        return file;
    }
    return target;
}

std::optional<std::string> readFile(const fs::path& file, std::size_t maxBytes) {
    // Looked at before opening: opening a FIFO waits for a writer, opening a device can act on it.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        const std::error_code code = lastError();
        if (code.value() == ENOENT || code.value() == ENOTDIR) return std::nullopt;
        fail(file, "read", code);
    }
    requireRegular(file, info, maxBytes);
    // Whatever replaced it since is still neither followed nor waited on, and is checked again.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) fail(file, "read");
    FileDescriptor descriptor(fd);
    if (::fstat(fd, &info) != 0) fail(file, "read");
    requireRegular(file, info, maxBytes);

    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(file, "read");
        }
        if (content.size() + static_cast<std::size_t>(count) > maxBytes) {
            fail(file, "read", std::make_error_code(std::errc::file_too_large));  // it grew meanwhile
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

void writeAtomically(const fs::path& file, std::string_view bytes) {
    removeStaleTemporaries(file);
    auto [temporary, descriptor] = createTemporary(file);
    const int fd = descriptor.get();
    try {
        writeAll(fd, bytes, temporary);
        if (::fsync(fd) != 0) fail(temporary, "sync");
        // The lock belongs to the open file description, so a duplicate keeps it past the checked
        // close until the file has its final name. Without one the window is only the rename's.
        const FileDescriptor lockHolder(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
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
