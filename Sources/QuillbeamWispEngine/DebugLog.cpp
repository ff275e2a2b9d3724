#include "QuillbeamWispEngine/DebugLog.hpp"

#include <cerrno>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeam {
namespace {

// Closes the descriptor on every path.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Only a regular file of this user with no second name: a file someone else planted, a device, a
// pipe, or a hard link to a file elsewhere is never written to.
bool isOwnPlainFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
           status.st_nlink == 1;
}

}  // namespace

DebugLog::DebugLog(std::string path, Clock clock) : path_(std::move(path)), clock_(std::move(clock)) {}

std::string DebugLog::describe(WallClock::time_point when) {
    const std::time_t seconds = WallClock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text, length);
}

std::string DebugLog::line(WallClock::time_point when, std::string_view message) {
    std::string text = "[" + describe(when) + "] ";
    text.append(message);
    text.push_back('\n');
    return text;
}

void DebugLog::write(std::string_view message) const {
    const std::string text = line(clock_(), message);
    // O_NONBLOCK keeps a planted pipe from hanging the main thread in open(); it changes nothing
    // for a regular file.
    const Descriptor file(
        ::open(path_.c_str(), O_CREAT | O_APPEND | O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (file.get() < 0 || !isOwnPlainFile(file.get())) {
        return;
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(file.get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace quillbeam
