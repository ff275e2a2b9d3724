#pragma once

// The USB serial link to the pad: port discovery in the device registry, line set-up, one JSON
// request and reply at a time, and the batch write of command texts with a firmware check before
// and after. Every call blocks its thread while it waits for the pad.

#include "QuillbeamPlatform/FileDescriptor.hpp"
#include "QuillbeamPlatform/Registry.hpp"
#include "QuillbeamWispEngine/TryadLinking.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

// How long the serial link waits; tests shorten these.
struct TryadLinkTiming {
    std::chrono::nanoseconds settle = std::chrono::milliseconds(150);       // after configuring
    std::chrono::nanoseconds firmwareCheck = std::chrono::seconds(3);       // each check of a write
    std::chrono::nanoseconds emptyReadPause = std::chrono::milliseconds(15);
    // After each frame; also how long a write may wait for the port to take all of it.
    std::chrono::nanoseconds framePause = std::chrono::milliseconds(30);
    bool operator==(const TryadLinkTiming&) const = default;
};

// Keeps nothing between calls: each operation finds the port, opens it, works and closes it.
class TryadSerialLink final : public TryadLinking {
public:
    using Timing = TryadLinkTiming;

    explicit TryadSerialLink(const Registry& registry, Timing timing = {});

    std::optional<std::string> discoverPort() override;
    std::optional<TryadReply> query(std::string_view text, double timeoutSeconds) override;
    std::string writeMacros(const std::vector<std::string>& commands) override;

    // The reply to `request` in all the bytes received so far, read object by object: the first
    // complete top-level JSON object with a text "o", nested at most maxReplyDepth deep, that
    // answers the request. One whose "o" is not the request's own is an answer to something
    // earlier, and the request itself sent back is an echo; both are skipped. Bytes outside objects,
    // invalid UTF-8 included, are noise. A request without an "o" of its own takes any reply.
    static std::optional<TryadReply> parse(std::string_view bytes, std::string_view request = {});

    // What parse() makes of the bytes, and how many of them are decided for good: no later byte
    // can make them part of a reply.
    struct Scan {
        std::optional<TryadReply> reply;
        std::size_t decided = 0;
    };
    static Scan scan(std::string_view bytes, std::string_view request);

    // How deep a reply may nest, its own object included; a deeper one is no reply.
    static constexpr int maxReplyDepth = 64;

private:
    struct Port {
        FileDescriptor descriptor;
        std::string path;
    };

    std::optional<std::int64_t> usbVendorId(RegistryEntryId service) const;
    Port open(std::string path) const;
    void configure(const Port& port) const;
    void rawWrite(const Port& port, std::string_view text) const;
    std::optional<TryadReply> request(const Port& port, std::string_view text, std::chrono::nanoseconds timeout) const;
    std::string discoveredPath();

    const Registry& registry_;
    const Timing timing_;
};

}  // namespace quillbeam
