#pragma once

#include <string_view>

namespace quillbeam {

// The engine module's own name and version.
struct QuillbeamWispEngine {
    QuillbeamWispEngine() = delete;
    static constexpr std::string_view version{"0.1.0"};
};

}  // namespace quillbeam
