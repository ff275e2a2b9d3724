#pragma once

#include "QuillbeamPlatform/FileDescriptor.hpp"
#include "QuillbeamPlatform/Registry.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillbeam {

class SimWorld;

// The pad's firmware on the far side of a real pseudo-terminal, for the serial link's tests.
//
// It holds the master side and registers the terminal in the world's registry as the pad's serial
// port: a callout path containing "usbmodem" (a symbolic link to the terminal in a temporary
// directory) below a USB device entry with the given vendor id. A reader thread takes the byte
// stream apart into command texts: a message of up to 63 bytes comes alone, a longer one in frames
// "S<seq>[i/n]" followed by 55 bytes (the last frame by the rest). Nothing else delimits them, so a
// message ends where its JSON object closes. Commands get a JSON reply: the firmware text
// for {"o":"get","t":"firmware"}, an acknowledgement for "set" when asked for (it keeps each set
// macro per mode and key), an error object for anything else.
//
// The world must outlive it. Every member may be called from any thread.
class EmulatedTryad {
public:
    static constexpr std::int64_t padVendorId = 0x4C4A;

    // The pad stops reading its port with the port's queue full, so that writes to the port no
    // longer go through.
    struct Jam {
        std::size_t afterCommands = 1;  // once this many commands arrived, before answering the last
        std::optional<std::chrono::nanoseconds> lasting;  // then it reads on; absent: for good
    };

    struct Behaviour {
        std::string firmware = "1.0.0";
        // Answer the firmware query with this number as "v" instead of the text.
        std::optional<std::int64_t> numericFirmware;
        // Answer only the first this many commands, then stay silent (0: a dormant pad).
        std::optional<std::size_t> answerLimit;
        // How the answer to the firmware query travels: in this many pieces, each one read by the
        // other side before the next, with noise before it and a trailer ("\r\n", say) after it.
        // Other answers go whole: the link reads nothing while it writes frames.
        std::size_t replyPieces = 1;
        std::string noiseBefore;
        std::string trailer;
        // Send this text in place of every reply.
        std::optional<std::string> rawReply;
        // Answer "set" commands. The link reads nothing while it writes frames and flushes its
        // input before the next check, so an answer that comes later than the pause after the
        // last frame stands in front of the check's reply.
        bool acknowledgeSet = true;
        // How long storing a "set" takes before its answer goes out; the firmware answers in
        // order, so the answers to later commands wait behind it.
        std::chrono::nanoseconds setAnswerDelay{0};
        // Send each command back as it arrives, before its answer.
        bool echo = false;
        std::optional<Jam> jam;
        // Called on the reader thread with each command as it arrives, before it is answered, so
        // while the link that sent it still has the port open.
        std::function<void(const std::string& command)> onCommand;
    };

    // One step of a stored macro, as the firmware plays it.
    struct MacroStep {
        enum class Kind { down, up, wait };
        Kind kind = Kind::wait;
        std::string key;        // down and up: the firmware's key name
        std::int64_t code = 0;  // down and up: its key code
        std::int64_t ms = 0;    // wait
        bool operator==(const MacroStep&) const = default;
    };

    explicit EmulatedTryad(SimWorld& world, std::optional<std::int64_t> usbVendorId = padVendorId,
                           std::size_t levelsBelowUsbDevice = 2);
    ~EmulatedTryad();

    EmulatedTryad(const EmulatedTryad&) = delete;
    EmulatedTryad& operator=(const EmulatedTryad&) = delete;

    // The callout path registered for the port.
    [[nodiscard]] const std::string& portPath() const { return portPath_; }
    [[nodiscard]] RegistryEntryId port() const { return port_; }

    void setBehaviour(Behaviour behaviour);
    [[nodiscard]] Behaviour behaviour() const;

    // Each unprefixed message and each prefixed frame, as it arrived.
    [[nodiscard]] std::vector<std::string> frames() const;
    // The reassembled command texts, in order.
    [[nodiscard]] std::vector<std::string> commands() const;
    // The "v" text of the latest "set" for this mode and key.
    [[nodiscard]] std::optional<std::string> macro(std::string_view mode, std::int64_t key) const;
    // The latest "set" of this mode and key read as steps; absent when none came, or when one of
    // its steps is not a down, up or wait the firmware knows.
    [[nodiscard]] std::optional<std::vector<MacroStep>> macroSteps(std::string_view mode, std::int64_t key) const;
    // Every mode and key that holds a macro, in order.
    [[nodiscard]] std::vector<std::pair<std::string, std::int64_t>> macroKeys() const;
    // Waits until at least `count` commands arrived; false when the time ran out first.
    bool waitForCommands(std::size_t count, std::chrono::nanoseconds timeout) const;

    // Takes the port out of the registry, as pulling the cable does, or puts it back under a new
    // entry; what the firmware holds stays. Main thread.
    void setPortRegistered(bool registered);
    [[nodiscard]] bool isPortRegistered() const { return portRegistered_; }

    // Ends the reader thread and waits for it. The port stays registered until destruction.
    void stop();

private:
    struct FrameHeader;
    struct Reply {
        std::string bytes;
        std::size_t pieces;
    };

    void run();
    void consume();
    bool takeFrame();
    void handle(const std::string& command);
    std::optional<Reply> replyTo(const std::string& command, std::size_t index);
    void send(const std::string& bytes, std::size_t pieces);
    // Sends the answers whose time has come; the time until the next one is due, in poll
    // milliseconds (-1: none waits).
    int sendDueAnswers();
    bool waitUntilRead();
    void fillPortQueue();

    SimWorld& world_;
    FileDescriptor master_;
    FileDescriptor slave_;  // keeps the terminal up between the link's opens
    FileDescriptor wakeRead_;
    FileDescriptor wakeWrite_;
    std::string directory_;
    std::string portPath_;
    RegistryEntryId port_ = 0;
    std::optional<std::int64_t> usbVendorId_;
    std::size_t levelsBelowUsbDevice_;
    bool portRegistered_ = false;

    // Reader thread only.
    std::string pending_;
    std::string assembly_;
    std::size_t nextFrame_ = 1;
    bool jammed_ = false;
    struct Due {
        std::chrono::steady_clock::time_point at;
        Reply reply;
    };
    std::deque<Due> outbox_;  // answers held back, in the order they go out

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Behaviour behaviour_;
    std::vector<std::string> frames_;
    std::vector<std::string> commands_;
    std::map<std::pair<std::string, std::int64_t>, std::string, std::less<>> macros_;

    std::thread reader_;
};

}  // namespace quillbeam
