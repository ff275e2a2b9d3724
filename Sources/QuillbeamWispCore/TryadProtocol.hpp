#pragma once

// Command texts for the pad's firmware and the numbered frames they travel in.

#include "QuillbeamWispCore/KeycodeMap.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quillbeam::TryadProtocol {

// The "set" command binding a macro to one pad key in one mode: one compact JSON object with the
// members "o", "k", "m", "e", "v", "r", "s" in that order.
std::string writeKeyMacro(int key, std::string_view mode, std::string_view event, const std::vector<MacroEvent>& macro,
                          int repeatCount);

// A message of up to 63 bytes goes alone and unprefixed; a longer one is cut into 55-byte chunks,
// each sent as "S<seq>[i/n]" followed by the chunk.
std::vector<std::string> frame(std::string_view message, int seq);

// The frames of a batch of commands in order, the commands numbered 1 to 9 and then 1 again, as
// the firmware expects.
std::vector<std::string> frames(const std::vector<std::string>& commands);

}  // namespace quillbeam::TryadProtocol
