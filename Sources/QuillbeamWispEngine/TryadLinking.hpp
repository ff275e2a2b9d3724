#pragma once

// What the application asks of the link to the pad's firmware, and the values it answers in.
// Every call blocks its thread while it waits for the pad.

#include "QuillbeamPlatform/TurnQueue.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

// One reply of the pad.
struct TryadReply {
    std::string op;      // "o"
    std::string target;  // "t", empty when absent
    std::string value;   // "v", empty when absent
    bool operator==(const TryadReply&) const = default;
};

class TryadError : public std::runtime_error {
public:
    enum class Kind {
        io,                 // opening, configuring or writing to the port failed; text() says how
        noPort,             // no serial port of the pad was found
        dormant,            // the pad did not answer the firmware query before the write
        healthCheckFailed,  // the pad did not answer the firmware query after the write
    };

    // What the link was doing with the port when the system refused.
    enum class Operation { open, configure, write };

    static TryadError io(std::string text);
    // An io failure of the port at `path`, with the system's message: the text is "open " or
    // "write " followed by the path, ": " and the message; "tcgetattr failed" for configure.
    static TryadError io(Operation operation, std::string path, std::string systemMessage);
    static TryadError noPort();
    static TryadError dormant();
    static TryadError healthCheckFailed();

    Kind kind() const noexcept { return kind_; }
    // The failure text of io, empty for the other cases.
    const std::string& text() const noexcept { return text_; }
    // The case name; for io followed by its text as a quoted, escaped literal: io("open ...").
    std::string description() const { return what(); }
    // Of an io failure built from its parts: the operation, the port's path and the system's message.
    const std::optional<Operation>& operation() const noexcept { return operation_; }
    const std::string& path() const noexcept { return path_; }
    const std::string& systemMessage() const noexcept { return systemMessage_; }

    bool operator==(const TryadError& other) const { return kind_ == other.kind_ && text_ == other.text_; }

private:
    TryadError(Kind kind, std::string text);

    Kind kind_;
    std::string text_;
    std::optional<Operation> operation_;
    std::string path_;
    std::string systemMessage_;
};

class TryadLinking {
public:
    virtual ~TryadLinking() = default;

    // The callout device path of the pad's serial port.
    virtual std::optional<std::string> discoverPort() = 0;
    // One request and reply on a freshly opened port; absent when no reply came in time.
    virtual std::optional<TryadReply> query(std::string_view text, double timeoutSeconds) = 0;
    // Writes every command text into the pad and answers the firmware text it reports afterwards.
    // This default sends each frame as its own query.
    virtual std::string writeMacros(const std::vector<std::string>& commands);

    // Writes through this link take turns, whichever write panel starts them: the link stands for
    // the pad's one port, and two writes at once would mix their frames on it. Main thread only.
    [[nodiscard]] TurnQueue& writeTurns() { return writeTurns_; }

private:
    TurnQueue writeTurns_;
};

namespace TryadLink {
inline constexpr std::int64_t usbVendorId = 0x4C4A;
inline constexpr std::string_view firmwareQuery = R"({"o":"get","t":"firmware"})";
}  // namespace TryadLink

}  // namespace quillbeam
