#include "QuillbeamPlatform/Sim/EmulatedTryad.hpp"

#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quillbeam {
namespace {

constexpr std::size_t kChunkBytes = 55;
constexpr std::size_t kMaxHeaderDigits = 9;
constexpr int kPollStepMs = 1;
constexpr int kArrivalWaitMs = 20;     // for a written piece to reach the terminal's input queue
constexpr int kReadWaitSteps = 1000;   // for the other side to read it, in poll steps
constexpr int kCalmStepsWhenFull = 3;

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// ---- just enough JSON to take commands apart ----

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Index past the string literal that opens at `i`, or absent when it does not close.
std::optional<std::size_t> stringEnd(std::string_view text, std::size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::nullopt;
}

// Index past the object or array that opens at `i`, or absent while it is not closed.
std::optional<std::size_t> compositeEnd(std::string_view text, std::size_t i) {
    int depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const auto end = stringEnd(text, i);
            if (!end) return std::nullopt;
            i = *end;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if ((c == '}' || c == ']') && --depth == 0) return i + 1;
        ++i;
    }
    return std::nullopt;
}

std::optional<std::size_t> valueEnd(std::string_view text, std::size_t i) {
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '"') return stringEnd(text, i);
    if (text[i] == '{' || text[i] == '[') return compositeEnd(text, i);
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !isBlank(text[i])) ++i;
    return i;
}

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::optional<std::uint32_t> hex4(std::string_view text, std::size_t i) {
    std::uint32_t value = 0;
    if (i + 4 > text.size()) return std::nullopt;
    const auto result = std::from_chars(text.data() + i, text.data() + i + 4, value, 16);
    if (result.ptr != text.data() + i + 4) return std::nullopt;
    return value;
}

// The text of a string literal (quotes included in `literal`), or absent when it is not one.
std::optional<std::string> decodeString(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        if (c != '\\') {
            text += c;
            continue;
        }
        const char escaped = literal[++i];
        switch (escaped) {
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u': {
                auto code = hex4(literal, i + 1);
                if (!code) return std::nullopt;
                i += 4;
                if (*code >= 0xD800 && *code < 0xDC00 && literal.substr(i + 1, 2) == "\\u") {
                    if (const auto low = hex4(literal, i + 3); low && *low >= 0xDC00 && *low < 0xE000) {
                        code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                        i += 6;
                    }
                }
                appendUtf8(text, *code);
                break;
            }
            default: text += escaped;
        }
    }
    return text;
}

// The top-level members of an object, each as its raw value text.
std::map<std::string, std::string, std::less<>> members(std::string_view object) {
    std::map<std::string, std::string, std::less<>> result;
    std::size_t i = 1;
    const auto skipBlanks = [&] {
        while (i < object.size() && isBlank(object[i])) ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= object.size() || object[i] != '"') break;
        const auto keyEnd = stringEnd(object, i);
        if (!keyEnd) break;
        auto key = decodeString(object.substr(i, *keyEnd - i));
        i = *keyEnd;
        skipBlanks();
        if (i >= object.size() || object[i] != ':' || !key) break;
        ++i;
        skipBlanks();
        const auto end = valueEnd(object, i);
        if (!end) break;
        result[std::move(*key)] = std::string(object.substr(i, *end - i));
        i = *end;
        skipBlanks();
        if (i >= object.size() || object[i] != ',') break;
        ++i;
    }
    return result;
}

template <typename Members>
std::optional<std::string> stringMember(const Members& all, std::string_view name) {
    const auto member = all.find(name);
    return member == all.end() ? std::nullopt : decodeString(member->second);
}

template <typename Members>
std::optional<std::int64_t> integerMember(const Members& all, std::string_view name) {
    const auto member = all.find(name);
    if (member == all.end()) return std::nullopt;
    std::int64_t value = 0;
    const std::string& raw = member->second;
    const auto result = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (result.ec != std::errc{} || result.ptr != raw.data() + raw.size()) return std::nullopt;
    return value;
}

// The raw texts of an array's elements, or absent when it is not an array that closes.
std::optional<std::vector<std::string>> elements(std::string_view array) {
    if (array.empty() || array.front() != '[' || compositeEnd(array, 0) != array.size()) return std::nullopt;
    std::vector<std::string> result;
    std::size_t i = 1;
    while (true) {
        while (i < array.size() && isBlank(array[i])) ++i;
        if (i >= array.size() || array[i] == ']') return result;
        const auto end = valueEnd(array, i);
        if (!end) return std::nullopt;
        result.emplace_back(array.substr(i, *end - i));
        i = *end;
        while (i < array.size() && isBlank(array[i])) ++i;
        if (i < array.size() && array[i] == ',') ++i;
    }
}

std::optional<EmulatedTryad::MacroStep> macroStep(std::string_view object) {
    if (object.empty() || object.front() != '{') return std::nullopt;
    const auto all = members(object);
    using Kind = EmulatedTryad::MacroStep::Kind;
    const auto type = stringMember(all, "t");
    if (type == "wait") {
        const auto ms = integerMember(all, "ms");
        if (!ms) return std::nullopt;
        return EmulatedTryad::MacroStep{Kind::wait, {}, 0, *ms};
    }
    if (type != "down" && type != "up") return std::nullopt;
    auto key = stringMember(all, "k");
    const auto code = integerMember(all, "c");
    if (!key || !code) return std::nullopt;
    return EmulatedTryad::MacroStep{type == "down" ? Kind::down : Kind::up, std::move(*key), *code, 0};
}

std::string jsonQuoted(std::string_view text) {
    std::string literal = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

void makeRaw(int fd) {
    termios attributes{};
    if (::tcgetattr(fd, &attributes) != 0) fail("tcgetattr");
    ::cfmakeraw(&attributes);
    if (::tcsetattr(fd, TCSANOW, &attributes) != 0) fail("tcsetattr");
}

}  // namespace

// "S<seq>[i/n]" at the start of the pending bytes.
struct EmulatedTryad::FrameHeader {
    enum class Scan { incomplete, malformed, complete };
    Scan scan = Scan::incomplete;
    std::size_t index = 0;
    std::size_t count = 0;
    std::size_t length = 0;

    static FrameHeader read(std::string_view bytes) {
        FrameHeader header;
        std::size_t i = 1;  // past the "S"
        const auto number = [&](char terminator, std::size_t* out) {
            const std::size_t start = i;
            while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
            if (i == bytes.size()) return i - start <= kMaxHeaderDigits ? Scan::incomplete : Scan::malformed;
            if (i == start || i - start > kMaxHeaderDigits || bytes[i] != terminator) return Scan::malformed;
            if (out) std::from_chars(bytes.data() + start, bytes.data() + i, *out);
            ++i;
            return Scan::complete;
        };
        for (const auto& [terminator, out] : {std::pair<char, std::size_t*>{'[', nullptr},
                                               {'/', &header.index},
                                               {']', &header.count}}) {
            header.scan = number(terminator, out);
            if (header.scan != Scan::complete) return header;
        }
        if (header.index == 0 || header.index > header.count) header.scan = Scan::malformed;
        header.length = i;
        return header;
    }
};

EmulatedTryad::EmulatedTryad(SimWorld& world, std::optional<std::int64_t> usbVendorId,
                             std::size_t levelsBelowUsbDevice)
    : world_(world), usbVendorId_(usbVendorId), levelsBelowUsbDevice_(levelsBelowUsbDevice) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.valid()) fail("posix_openpt");
    if (::grantpt(master_.get()) != 0) fail("grantpt");
    if (::unlockpt(master_.get()) != 0) fail("unlockpt");
    std::array<char, 128> name{};
    if (::ptsname_r(master_.get(), name.data(), name.size()) != 0) fail("ptsname");
    const std::string terminal = name.data();
    slave_.reset(::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave_.valid()) fail("open terminal");
    makeRaw(slave_.get());
    if (::fcntl(master_.get(), F_SETFL, ::fcntl(master_.get(), F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");

    std::array<int, 2> wake{};
    if (::pipe2(wake.data(), O_CLOEXEC) != 0) fail("pipe");
    wakeRead_.reset(wake[0]);
    wakeWrite_.reset(wake[1]);

    std::string pattern = (std::filesystem::temp_directory_path() / "quillbeam-tryad-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    directory_ = pattern;
    portPath_ = directory_ + "/cu.usbmodem" + terminal.substr(terminal.find_last_of('/') + 1) + "01";
    if (::symlink(terminal.c_str(), portPath_.c_str()) != 0) {
        std::filesystem::remove(directory_);
        fail("symlink");
    }
    setPortRegistered(true);
    reader_ = std::thread([this] { run(); });
}

EmulatedTryad::~EmulatedTryad() {
    stop();
    setPortRegistered(false);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void EmulatedTryad::stop() {
    if (!reader_.joinable()) return;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_.get(), &wake, 1);
    reader_.join();
}

void EmulatedTryad::setPortRegistered(bool registered) {
    if (registered == portRegistered_) return;
    portRegistered_ = registered;
    if (registered) {
        port_ = world_.addSerialPort(portPath_, usbVendorId_, levelsBelowUsbDevice_);
    } else {
        world_.removeSerialPort(port_);
    }
}

void EmulatedTryad::setBehaviour(Behaviour behaviour) {
    const std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
}

EmulatedTryad::Behaviour EmulatedTryad::behaviour() const {
    const std::lock_guard lock(mutex_);
    return behaviour_;
}

std::vector<std::string> EmulatedTryad::frames() const {
    const std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<std::string> EmulatedTryad::commands() const {
    const std::lock_guard lock(mutex_);
    return commands_;
}

std::optional<std::string> EmulatedTryad::macro(std::string_view mode, std::int64_t key) const {
    const std::lock_guard lock(mutex_);
    const auto found = macros_.find(std::pair(std::string(mode), key));
    if (found == macros_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::vector<EmulatedTryad::MacroStep>> EmulatedTryad::macroSteps(std::string_view mode,
                                                                                std::int64_t key) const {
    const auto stored = macro(mode, key);
    if (!stored) return std::nullopt;
    const auto raw = elements(*stored);
    if (!raw) return std::nullopt;
    std::vector<MacroStep> steps;
    for (const std::string& element : *raw) {
        auto step = macroStep(element);
        if (!step) return std::nullopt;
        steps.push_back(std::move(*step));
    }
    return steps;
}

std::vector<std::pair<std::string, std::int64_t>> EmulatedTryad::macroKeys() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::int64_t>> keys;
    for (const auto& [modeAndKey, steps] : macros_) keys.push_back(modeAndKey);
    return keys;
}

bool EmulatedTryad::waitForCommands(std::size_t count, std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
}

void EmulatedTryad::run() {
    std::array<pollfd, 2> watched{{{master_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}}};
    std::array<char, 512> buffer{};
    while (true) {
        if (jammed_) {
            ::poll(&watched[1], 1, -1);  // reads nothing more until stopped
            return;
        }
        const int wait = sendDueAnswers();
        if (::poll(watched.data(), watched.size(), wait) < 0 && errno != EINTR) return;
        if (watched[1].revents != 0) return;
        if (watched[0].revents == 0) continue;
        const ssize_t count = ::read(master_.get(), buffer.data(), buffer.size());
        if (count > 0) {
            pending_.append(buffer.data(), static_cast<std::size_t>(count));
            consume();
        } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
            // The terminal hung up for a moment; look again shortly rather than spin.
            if (::poll(&watched[1], 1, kPollStepMs) != 0) return;
        }
    }
}

void EmulatedTryad::consume() {
    while (!pending_.empty()) {
        const auto start = pending_.find_first_of("{S");
        if (start == std::string::npos) {
            pending_.clear();
            return;
        }
        pending_.erase(0, start);
        if (pending_.front() == 'S') {
            if (!takeFrame()) return;
            continue;
        }
        const auto end = compositeEnd(pending_, 0);
        if (!end) return;
        std::string message = pending_.substr(0, *end);
        pending_.erase(0, *end);
        {
            const std::lock_guard lock(mutex_);
            frames_.push_back(message);
        }
        handle(message);
    }
}

bool EmulatedTryad::takeFrame() {
    const FrameHeader header = FrameHeader::read(pending_);
    if (header.scan == FrameHeader::Scan::incomplete) return false;
    if (header.scan == FrameHeader::Scan::malformed) {
        pending_.erase(0, 1);
        return true;
    }
    const std::size_t available = pending_.size() - header.length;
    std::size_t chunk = kChunkBytes;
    if (header.index < header.count) {
        if (available < kChunkBytes) return false;
    } else {
        // The last chunk has no length of its own: it ends where the message's object closes.
        const std::string joined = assembly_ + pending_.substr(header.length, std::min(available, kChunkBytes));
        const auto end = joined.starts_with('{') ? compositeEnd(joined, 0) : std::nullopt;
        if (end && *end > assembly_.size()) {
            chunk = *end - assembly_.size();
        } else if (available < kChunkBytes) {
            return false;
        }
    }
    const std::string body = pending_.substr(header.length, chunk);
    {
        const std::lock_guard lock(mutex_);
        frames_.push_back(pending_.substr(0, header.length + chunk));
    }
    pending_.erase(0, header.length + chunk);
    if (header.index == 1) assembly_.clear();
    if (header.index != (header.index == 1 ? 1 : nextFrame_)) {
        assembly_.clear();  // a frame went missing; the message is lost
        nextFrame_ = 1;
        return true;
    }
    assembly_ += body;
    nextFrame_ = header.index + 1;
    if (header.index == header.count) {
        const std::string message = std::exchange(assembly_, {});
        nextFrame_ = 1;
        handle(message);
    }
    return true;
}

void EmulatedTryad::handle(const std::string& command) {
    std::optional<Reply> reply;
    std::optional<Jam> jam;
    std::function<void(const std::string&)> onCommand;
    std::chrono::nanoseconds delay{0};
    bool echo = false;
    {
        const std::lock_guard lock(mutex_);
        commands_.push_back(command);
        reply = replyTo(command, commands_.size());
        if (behaviour_.jam && behaviour_.jam->afterCommands == commands_.size()) jam = behaviour_.jam;
        onCommand = behaviour_.onCommand;
        if (stringMember(members(command), "o") == "set") delay = behaviour_.setAnswerDelay;
        echo = behaviour_.echo;
    }
    if (onCommand) onCommand(command);
    arrived_.notify_all();
    if (echo) send(command, 1);
    // Full before the answer goes out, so the sender's next write already meets it.
    if (jam) fillPortQueue();
    if (reply && (delay > std::chrono::nanoseconds::zero() || !outbox_.empty())) {
        auto at = std::chrono::steady_clock::now() + delay;
        if (!outbox_.empty()) at = std::max(at, outbox_.back().at);
        outbox_.push_back(Due{at, std::move(*reply)});
        reply.reset();
    }
    if (reply) send(reply->bytes, reply->pieces);
    if (!jam) return;
    if (!jam->lasting) {
        jammed_ = true;
        return;
    }
    pollfd wake{wakeRead_.get(), POLLIN, 0};
    ::poll(&wake, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*jam->lasting).count()));
}

// Writes filler into the port from the pad's own end of the terminal until the queue towards
// this side takes no more. The kernel keeps the queue in blocks and refuses a write that needs a
// new block it has no room for, so ever smaller writes take the last bytes. It also moves queued
// bytes on into this side's input buffer a moment later, which makes room again, so the queue is
// full only once that buffer holds bytes and stays as it is for a few steps. The filler is NUL
// bytes, which the reader skips as noise between messages once it reads on.
void EmulatedTryad::fillPortQueue() {
    const std::array<char, 4096> filler{};
    pollfd wake{wakeRead_.get(), POLLIN, 0};
    int buffered = -1;
    for (int calmSteps = 0, step = 0; calmSteps < kCalmStepsWhenFull && step < kReadWaitSteps; ++step) {
        bool took = false;
        for (const std::size_t piece : {filler.size(), std::size_t{256}, std::size_t{16}, std::size_t{1}}) {
            while (::write(slave_.get(), filler.data(), piece) > 0) took = true;
        }
        int now = 0;
        if (::ioctl(master_.get(), FIONREAD, &now) != 0) return;
        calmSteps = (!took && now > 0 && now == buffered) ? calmSteps + 1 : 0;
        buffered = now;
        if (::poll(&wake, 1, kPollStepMs) != 0) return;
    }
}

std::optional<EmulatedTryad::Reply> EmulatedTryad::replyTo(const std::string& command, std::size_t index) {
    const auto all = members(command);
    const auto op = stringMember(all, "o");
    if (op == "set") {
        const auto mode = stringMember(all, "s");
        const auto key = integerMember(all, "k");
        const auto steps = all.find("v");
        if (mode && key && steps != all.end()) macros_[std::pair(*mode, *key)] = steps->second;
    }
    if (behaviour_.answerLimit && index > *behaviour_.answerLimit) return std::nullopt;
    if (op == "get" && stringMember(all, "t") == "firmware") {
        const std::string value = behaviour_.numericFirmware ? std::to_string(*behaviour_.numericFirmware)
                                                             : jsonQuoted(behaviour_.firmware);
        const std::string reply =
            behaviour_.rawReply.value_or(R"({"o":"get","t":"firmware","v":)" + value + "}");
        return Reply{behaviour_.noiseBefore + reply + behaviour_.trailer, behaviour_.replyPieces};
    }
    if (op == "set" && !behaviour_.acknowledgeSet) return std::nullopt;
    if (behaviour_.rawReply) return Reply{*behaviour_.rawReply, 1};
    if (op == "set") return Reply{R"({"o":"set","v":"ok"})", 1};
    return Reply{R"({"o":"error","v":"unknown command"})", 1};
}

void EmulatedTryad::send(const std::string& bytes, std::size_t pieceCount) {
    const std::size_t pieces = std::clamp<std::size_t>(pieceCount, 1, std::max<std::size_t>(bytes.size(), 1));
    std::size_t sent = 0;
    for (std::size_t piece = 1; piece <= pieces; ++piece) {
        const std::size_t end = bytes.size() * piece / pieces;
        if (piece > 1 && !waitUntilRead()) return;
        [[maybe_unused]] const ssize_t written = ::write(master_.get(), bytes.data() + sent, end - sent);
        sent = end;
    }
}

int EmulatedTryad::sendDueAnswers() {
    while (!outbox_.empty()) {
        const auto left = outbox_.front().at - std::chrono::steady_clock::now();
        if (left > std::chrono::nanoseconds::zero()) {
            return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        const Due due = std::move(outbox_.front());
        outbox_.pop_front();
        send(due.reply.bytes, due.reply.pieces);
    }
    return -1;
}

// Until the other side has read what stands in the terminal's input queue; false when stopping or
// when nobody reads.
bool EmulatedTryad::waitUntilRead() {
    pollfd arrival{slave_.get(), POLLIN, 0};
    ::poll(&arrival, 1, kArrivalWaitMs);
    pollfd wake{wakeRead_.get(), POLLIN, 0};
    for (int step = 0; step < kReadWaitSteps; ++step) {
        int queued = 0;
        if (::ioctl(slave_.get(), FIONREAD, &queued) != 0 || queued == 0) return true;
        if (::poll(&wake, 1, kPollStepMs) != 0) return false;
    }
    return false;
}

}  // namespace quillbeam
