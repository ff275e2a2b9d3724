#include "QuillbeamWispCore/Utf8.hpp"

namespace quillbeam {
namespace {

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

// Bytes of the piece starting at `i`: a whole character when `complete`, else the maximal
// invalid piece (at least one byte).
struct Piece {
    std::size_t length;
    bool complete;
};

Piece pieceAt(std::string_view bytes, std::size_t i) {
    const LeadRule rule = leadRule(static_cast<unsigned char>(bytes[i]));
    if (rule.length == 0) return {1, false};
    std::size_t valid = 1;
    while (valid < rule.length && i + valid < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i + valid]);
        const unsigned char low = valid == 1 ? rule.secondLow : 0x80;
        const unsigned char high = valid == 1 ? rule.secondHigh : 0xBF;
        if (byte < low || byte > high) break;
        ++valid;
    }
    return {valid, valid == rule.length};
}

}  // namespace

std::string decodingUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Piece piece = pieceAt(bytes, i);
        if (piece.complete) {
            text.append(bytes.substr(i, piece.length));
        } else {
            text.append(kReplacement);
        }
        i += piece.length;
    }
    return text;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Piece piece = pieceAt(bytes, i);
        if (!piece.complete) return false;
        i += piece.length;
    }
    return true;
}

}  // namespace quillbeam
