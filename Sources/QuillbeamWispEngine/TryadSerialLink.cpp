#include "QuillbeamWispEngine/TryadSerialLink.hpp"

#include "QuillbeamPlatform/FittingInt.hpp"
#include "QuillbeamWispCore/JsonCoding.hpp"
#include "QuillbeamWispCore/TryadProtocol.hpp"
#include "QuillbeamWispCore/Utf8.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace quillbeam {
namespace {

constexpr std::size_t kMaxEntriesForVendorId = 12;
constexpr std::size_t kReadChunk = 512;

std::string systemMessage(int error) { return std::generic_category().message(error); }

std::chrono::nanoseconds fromSeconds(double seconds) {
    // Far beyond any real wait, and well inside what nanoseconds can hold.
    constexpr double kLongest = 1e9;
    if (!(seconds > 0)) return std::chrono::nanoseconds::zero();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds < kLongest ? seconds : kLongest));
}

// The pause between empty reads, cut short when the pad's reply arrives: the reply is read at once
// instead of up to a pause later. A hung-up or failing port reports itself ready at once, so then
// the whole pause is slept, as before, rather than spinning on it until the deadline.
void awaitInput(int fd, std::chrono::nanoseconds pause) {
    if (pause <= std::chrono::nanoseconds::zero()) return;
    const auto started = std::chrono::steady_clock::now();
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(pause).count();
    const int ready = ::poll(&entry, 1, static_cast<int>(milliseconds));
    if (ready > 0 && (entry.revents & POLLIN) != 0) return;
    const auto left = pause - (std::chrono::steady_clock::now() - started);
    if (left > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(left);
}

}  // namespace

// ---- TryadSerialLink ----

TryadSerialLink::TryadSerialLink(const Registry& registry, Timing timing) : registry_(registry), timing_(timing) {}

std::optional<std::string> TryadSerialLink::discoverPort() {
    for (const RegistryEntryId service : registry_.matchingServices(RegistryClass::serialClient)) {
        const auto path = registry_.textProperty(service, RegistryKey::calloutDevice);
        if (!path || path->find("usbmodem") == std::string::npos) continue;
        if (usbVendorId(service) == TryadLink::usbVendorId) return path;
    }
    return std::nullopt;
}

std::optional<std::int64_t> TryadSerialLink::usbVendorId(RegistryEntryId service) const {
    std::optional<RegistryEntryId> entry = service;
    for (std::size_t examined = 0; entry && examined < kMaxEntriesForVendorId; ++examined) {
        // A vendor id that fits no int is as good as none: the walk goes on up.
        if (const auto vendor = fittingInt(registry_.integerProperty(*entry, RegistryKey::usbVendorId))) return vendor;
        entry = registry_.parent(*entry);
    }
    return std::nullopt;
}

TryadSerialLink::Port TryadSerialLink::open(std::string path) const {
    // Close-on-exec: no program the app starts may inherit the pad's port.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw TryadError::io(TryadError::Operation::open, path, systemMessage(errno));
    Port port{FileDescriptor(fd), std::move(path)};
    configure(port);
    return port;
}

void TryadSerialLink::configure(const Port& port) const {
    const int fd = port.descriptor.get();
    termios attributes{};
    if (::tcgetattr(fd, &attributes) != 0) {
        throw TryadError::io(TryadError::Operation::configure, port.path, systemMessage(errno));
    }
    ::cfmakeraw(&attributes);
    attributes.c_cflag |= CREAD | CLOCAL;
    // Failures from here on are left to the firmware check: a pseudo-terminal, say, has no modem
    // lines, and the line speed means nothing to a USB CDC port.
    ::cfsetispeed(&attributes, B460800);
    ::cfsetospeed(&attributes, B460800);
    ::tcsetattr(fd, TCSANOW, &attributes);
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    std::this_thread::sleep_for(timing_.settle);
}

void TryadSerialLink::rawWrite(const Port& port, std::string_view text) const {
    // A frame cut short would reach the firmware as a different command, so it goes whole or the
    // operation fails. The port may take it in parts, within one frame pause.
    const auto deadline = std::chrono::steady_clock::now() + timing_.framePause;
    while (!text.empty()) {
        const ssize_t written = ::write(port.descriptor.get(), text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        const int error = written < 0 ? errno : EAGAIN;
        if (error == EINTR) continue;
        const auto now = std::chrono::steady_clock::now();
        if ((error != EAGAIN && error != EWOULDBLOCK) || now >= deadline) {
            throw TryadError::io(TryadError::Operation::write, port.path, systemMessage(error));
        }
        // A terminal can report itself writable while its queue is still full, so no poll.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(timing_.emptyReadPause, deadline - now));
    }
}

std::optional<TryadReply> TryadSerialLink::request(const Port& port, std::string_view text,
                                                   std::chrono::nanoseconds timeout) const {
    const int fd = port.descriptor.get();
    ::tcflush(fd, TCIFLUSH);
    // A request the port does not take is never answered: no reply, not a failure of the port.
    try {
        rawWrite(port, text);
    } catch (const TryadError&) {
        return std::nullopt;
    }
    if (timeout <= std::chrono::nanoseconds::zero()) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, kReadChunk> buffer{};
    std::string received;
    while (std::chrono::steady_clock::now() < deadline) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count <= 0) {
            awaitInput(fd, std::min<std::chrono::nanoseconds>(timing_.emptyReadPause, deadline - std::chrono::steady_clock::now()));
            continue;
        }
        received.append(buffer.data(), static_cast<std::size_t>(count));
        Scan found = scan(received, text);
        if (found.reply) return std::move(found.reply);
        received.erase(0, found.decided);
    }
    return std::nullopt;
}

std::string TryadSerialLink::discoveredPath() {
    auto path = discoverPort();
    if (!path) throw TryadError::noPort();
    return std::move(*path);
}

std::optional<TryadReply> TryadSerialLink::query(std::string_view text, double timeoutSeconds) {
    const Port port = open(discoveredPath());
    return request(port, text, fromSeconds(timeoutSeconds));
}

std::string TryadSerialLink::writeMacros(const std::vector<std::string>& commands) {
    const Port port = open(discoveredPath());
    if (!request(port, TryadLink::firmwareQuery, timing_.firmwareCheck)) throw TryadError::dormant();
    for (const auto& frame : TryadProtocol::frames(commands)) {
        rawWrite(port, frame);
        std::this_thread::sleep_for(timing_.framePause);
    }
    const auto reply = request(port, TryadLink::firmwareQuery, timing_.firmwareCheck);
    if (!reply) throw TryadError::healthCheckFailed();
    return reply->value;
}

namespace {

// A reply object of the pad: a JSON object with a text "o"; absent for anything else.
std::optional<TryadReply> replyIn(std::string_view text) {
    if (!isValidUtf8(text)) return std::nullopt;
    // Printing "v" back recurses once per level, on a worker's small stack.
    const auto parsed = json_coding::parseNestedAtMost(text, TryadSerialLink::maxReplyDepth);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& object = *parsed;
    const auto op = object.find("o");
    if (op == object.end() || !op->is_string()) return std::nullopt;
    TryadReply reply{op->get<std::string>(), {}, {}};
    if (const auto target = object.find("t"); target != object.end() && target->is_string()) {
        reply.target = target->get<std::string>();
    }
    if (const auto value = object.find("v"); value != object.end()) {
        reply.value = value->is_string() ? value->get<std::string>() : value->dump();
    }
    return reply;
}

// The request's own operation; absent when it has none.
std::optional<std::string> operationOf(std::string_view request) {
    const auto parsed = json_coding::parseNestedAtMost(request, TryadSerialLink::maxReplyDepth);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto op = parsed->find("o");
    if (op == parsed->end() || !op->is_string()) return std::nullopt;
    return op->get<std::string>();
}

// The objects of `bytes` in order, braces matched outside strings. Each complete top-level object
// is offered to `take`, which answers whether it ends the reading. Where an object is still open at
// the end, it may be noise that happened to hold a "{": the complete objects inside it are offered
// too. Answers how many bytes are decided: those before the first object still open.
template <typename Take>
std::size_t forEachObject(std::string_view bytes, Take&& take) {
    std::vector<std::size_t> open;
    std::vector<std::pair<std::size_t, std::size_t>> inner;  // complete, with their parent still open
    std::vector<std::size_t> parents;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (open.empty()) {
            if (c == '{') open.push_back(i);
            continue;
        }
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            open.push_back(i);
        } else if (c == '}') {
            const std::size_t start = open.back();
            open.pop_back();
            if (open.empty()) {
                inner.clear();
                parents.clear();
                if (take(bytes.substr(start, i - start + 1))) return i + 1;
            } else {
                inner.emplace_back(start, i);
                parents.push_back(open.back());
            }
        }
    }
    if (open.empty()) return bytes.size();
    // Inside objects that never closed: the outermost complete ones, in order.
    const std::set<std::size_t> unclosed(open.begin(), open.end());
    std::vector<std::pair<std::size_t, std::size_t>> candidates;
    for (std::size_t k = 0; k < inner.size(); ++k) {
        if (unclosed.contains(parents[k])) candidates.push_back(inner[k]);
    }
    std::ranges::sort(candidates);
    for (const auto& [start, end] : candidates) {
        if (take(bytes.substr(start, end - start + 1))) return end + 1;
    }
    return open.front();
}

}  // namespace

TryadSerialLink::Scan TryadSerialLink::scan(std::string_view bytes, std::string_view request) {
    const auto wanted = operationOf(request);
    Scan result;
    result.decided = forEachObject(bytes, [&](std::string_view object) {
        if (!request.empty() && object == request) return false;  // an echo
        auto reply = replyIn(object);
        if (!reply || (wanted && reply->op != *wanted)) return false;
        result.reply = std::move(reply);
        return true;
    });
    return result;
}

std::optional<TryadReply> TryadSerialLink::parse(std::string_view bytes, std::string_view request) {
    return scan(bytes, request).reply;
}

}  // namespace quillbeam
