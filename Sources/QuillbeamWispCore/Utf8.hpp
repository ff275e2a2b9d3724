#pragma once

// Byte texts read as UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbeam {

// The bytes with each maximal invalid piece replaced by U+FFFD, as a decoder would read them.
std::string decodingUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

}  // namespace quillbeam
