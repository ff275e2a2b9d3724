#include "FuzzChecks.hpp"

#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/FileIO.hpp"
#include "QuillbeamWispCore/KeycodeMap.hpp"
#include "QuillbeamWispCore/Output.hpp"
#include "QuillbeamWispCore/Profile.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispCore/TryadProtocol.hpp"
#include "QuillbeamWispCore/Utf8.hpp"
#include "QuillbeamWispEngine/TryadSerialLink.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace quillbeam::fuzz {
namespace {

void require(bool holds, const char* property) {
    if (!holds) throw Violation(property);
}

// A stored text that reads must read back as the same value once written the way the stores
// write it. The read may reject the text only with its own DecodingError.
template <typename Read>
void readsBackAsItself(std::string_view bytes, Read&& read) {
    std::optional<decltype(read(Json()))> value;
    try {
        value = read(json_coding::parse(bytes));
    } catch (const DecodingError&) {
        return;
    }
    const std::string written = file_io::prettyJson(toJson(*value));
    require(read(json_coding::parse(written)) == *value, "a value read from text reads back as itself");
}

void profileReader(std::string_view bytes) {
    readsBackAsItself(bytes, [](const Json& json) { return profilesFromJson(json); });
}

void signatureReader(std::string_view bytes) {
    readsBackAsItself(bytes, [](const Json& json) { return signaturesFromJson(json); });
}

void actionReader(std::string_view bytes) {
    readsBackAsItself(bytes, [](const Json& json) { return Output::fromJson(json); });
    // What reads also goes to the pad: its command text is one JSON object.
    try {
        const Output output = Output::fromJson(json_coding::parse(bytes));
        if (const auto steps = KeycodeMap::macro(output)) {
            const std::string command = TryadProtocol::writeKeyMacro(1, "P", "click", *steps, 1);
            require(json_coding::parse(command).is_object(), "a command text is one JSON object");
        }
    } catch (const DecodingError&) {
    }
}

void deviceReader(std::string_view bytes) {
    readsBackAsItself(bytes, [](const Json& json) { return WispDevice::fromJson(json); });
    try {
        const WispDevice device = WispDevice::fromJson(json_coding::parse(bytes));
        if (const auto record = device.storedSignatures()) {
            require(device.applyingStoredSignatures({*record}) == device, "a device's own signatures change nothing");
        }
    } catch (const DecodingError&) {
    }
}

void replyParser(std::string_view bytes) {
    const auto reply = TryadSerialLink::parse(bytes);
    if (!reply) return;
    require(isValidUtf8(reply->op) && isValidUtf8(reply->target) && isValidUtf8(reply->value),
            "a reply's texts are UTF-8");
}

// The first byte picks the sequence number, the next ones the texts of a command, the rest is a
// message framed as it stands.
void framing(std::string_view bytes) {
    if (bytes.empty()) return;
    const int seq = static_cast<unsigned char>(bytes.front()) % 10;
    bytes.remove_prefix(1);
    const auto frames = TryadProtocol::frame(bytes, seq);
    if (bytes.size() <= 63) {
        require(frames.size() == 1 && frames.front() == bytes, "a short message goes alone and unchanged");
    } else {
        require(frames.size() == (bytes.size() + 54) / 55, "a long message goes in 55-byte chunks");
        std::string joined;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::string head = "S" + std::to_string(seq) + "[" + std::to_string(i + 1) + "/" +
                                     std::to_string(frames.size()) + "]";
            require(frames[i].starts_with(head), "each frame starts with its header");
            require(frames[i].substr(head.size()) == decodingUtf8(bytes.substr(i * 55, 55)),
                    "each frame carries its chunk");
            joined += frames[i].substr(head.size());
        }
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            require(joined == bytes, "an ASCII message is reassembled whole");
        }
    }
    // A command with outside texts as its mode and event is still one JSON object that names them.
    const std::size_t cut = bytes.size() / 2;
    const std::string_view mode = bytes.substr(0, cut), event = bytes.substr(cut);
    const std::string command = TryadProtocol::writeKeyMacro(seq, mode, event, {MacroEvent::wait(30)}, 1);
    const Json parsed = json_coding::parse(command);
    if (isValidUtf8(mode) && isValidUtf8(event)) {
        require(parsed.at("s").get<std::string>() == mode && parsed.at("e").get<std::string>() == event,
                "a command names its mode and event");
    }
}

}  // namespace

const std::vector<Check>& checks() {
    static const std::vector<Check> all{
        {"profileReader", profileReader}, {"signatureReader", signatureReader}, {"actionReader", actionReader},
        {"deviceReader", deviceReader},   {"replyParser", replyParser},         {"framing", framing},
    };
    return all;
}

const Check* findCheck(std::string_view name) {
    const auto& all = checks();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Check& c) { return c.name == name; });
    return found == all.end() ? nullptr : &*found;
}

}  // namespace quillbeam::fuzz
