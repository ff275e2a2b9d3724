#include "QuillbeamWispEngine/TryadLinking.hpp"

#include "QuillbeamWispCore/TryadProtocol.hpp"

#include <utility>

namespace quillbeam {
namespace {

constexpr double kDefaultCheckSeconds = 3.0;
constexpr double kDefaultFrameSeconds = 0.2;

// The case name, and for io its text as a quoted literal with \ " ' and control escapes.
std::string describe(TryadError::Kind kind, const std::string& text) {
    switch (kind) {
        case TryadError::Kind::noPort: return "noPort";
        case TryadError::Kind::dormant: return "dormant";
        case TryadError::Kind::healthCheckFailed: return "healthCheckFailed";
        case TryadError::Kind::io: break;
    }
    std::string quoted = "io(\"";
    for (const char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\'': quoted += "\\'"; break;
            case '\\': quoted += "\\\\"; break;
            case '\0': quoted += "\\0"; break;
            case '\t': quoted += "\\t"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            default: quoted += c;
        }
    }
    return quoted + "\")";
}

}  // namespace

// ---- TryadError ----

TryadError::TryadError(Kind kind, std::string text)
    : std::runtime_error(describe(kind, text)), kind_(kind), text_(std::move(text)) {}

TryadError TryadError::io(std::string text) { return {Kind::io, std::move(text)}; }

TryadError TryadError::io(Operation operation, std::string path, std::string systemMessage) {
    std::string text;
    switch (operation) {
        case Operation::open: text = "open " + path + ": " + systemMessage; break;
        case Operation::configure: text = "tcgetattr failed"; break;
        case Operation::write: text = "write " + path + ": " + systemMessage; break;
    }
    TryadError error{Kind::io, std::move(text)};
    error.operation_ = operation;
    error.path_ = std::move(path);
    error.systemMessage_ = std::move(systemMessage);
    return error;
}
TryadError TryadError::noPort() { return {Kind::noPort, {}}; }
TryadError TryadError::dormant() { return {Kind::dormant, {}}; }
TryadError TryadError::healthCheckFailed() { return {Kind::healthCheckFailed, {}}; }

// ---- TryadLinking ----

std::string TryadLinking::writeMacros(const std::vector<std::string>& commands) {
    if (!query(TryadLink::firmwareQuery, kDefaultCheckSeconds)) throw TryadError::dormant();
    for (const auto& frame : TryadProtocol::frames(commands)) query(frame, kDefaultFrameSeconds);
    const auto reply = query(TryadLink::firmwareQuery, kDefaultCheckSeconds);
    if (!reply) throw TryadError::healthCheckFailed();
    return reply->value;
}

}  // namespace quillbeam
