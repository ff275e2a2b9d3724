#include "QuillbeamWispCore/TryadProtocol.hpp"

#include "QuillbeamWispCore/Utf8.hpp"

#include <cstddef>

namespace quillbeam::TryadProtocol {
namespace {

constexpr std::size_t kMaxUnframedBytes = 63;
constexpr std::size_t kChunkBytes = 55;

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

std::vector<std::string> frames(const std::vector<std::string>& commands) {
    std::vector<std::string> all;
    int seq = 1;
    for (const auto& command : commands) {
        for (auto& piece : frame(command, seq)) all.push_back(std::move(piece));
        seq = seq % 9 + 1;
    }
    return all;
}

}  // namespace quillbeam::TryadProtocol
