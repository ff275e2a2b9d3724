#include "QuillbeamWispCore/TryadProtocol.hpp"

#include <cstddef>

namespace quillbeam::TryadProtocol {
namespace {

constexpr std::size_t kMaxUnframedBytes = 63;
constexpr std::size_t kChunkBytes = 55;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Range the second byte of a sequence must fall in, by lead byte; later bytes are 0x80..0xBF.
struct LeadRule {
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
};

LeadRule leadRule(unsigned char lead) {
    if (lead < 0x80) return {1};
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0};
}

// A chunk cut inside a character is not valid UTF-8; each maximal invalid piece becomes U+FFFD.
std::string decodingUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const LeadRule rule = leadRule(static_cast<unsigned char>(bytes[i]));
        std::size_t valid = rule.length == 0 ? 0 : 1;
        while (valid > 0 && valid < rule.length && i + valid < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i + valid]);
            const unsigned char low = valid == 1 ? rule.secondLow : 0x80;
            const unsigned char high = valid == 1 ? rule.secondHigh : 0xBF;
            if (byte < low || byte > high) break;
            ++valid;
        }
        if (valid > 0 && valid == rule.length) {
            text.append(bytes.substr(i, valid));
            i += valid;
        } else {
            text.append(kReplacement);
            i += valid == 0 ? 1 : valid;
        }
    }
    return text;
}

}  // namespace

std::string writeKeyMacro(int key, std::string_view mode, std::string_view event, const std::vector<MacroEvent>& macro,
                          int repeatCount) {
    std::string steps;
    for (const auto& step : macro) {
        if (!steps.empty()) steps += ',';
        steps += step.json();
    }
    // The mode id is a profile name and may hold any character, so both texts are escaped.
    return R"({"o":"set","k":)" + std::to_string(key) + R"(,"m":"keyboard","e":)" + jsonStringLiteral(event) +
           R"(,"v":[)" + steps + R"(],"r":)" + std::to_string(repeatCount) + R"(,"s":)" + jsonStringLiteral(mode) +
           "}";
}

std::vector<std::string> frame(std::string_view message, int seq) {
    if (message.size() <= kMaxUnframedBytes) return {std::string(message)};
    const std::size_t count = (message.size() + kChunkBytes - 1) / kChunkBytes;
    const std::string head = "S" + std::to_string(seq) + "[";
    const std::string tail = "/" + std::to_string(count) + "]";
    std::vector<std::string> frames;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        frames.push_back(head + std::to_string(i + 1) + tail +
                         decodingUtf8(message.substr(i * kChunkBytes, kChunkBytes)));
    }
    return frames;
}

}  // namespace quillbeam::TryadProtocol
