#pragma once

#include "QuillbeamPlatform/Desktop.hpp"

namespace quillbeam {

// Opens locations through QDesktopServices: the desktop's handler for the scheme, or a handler the
// application registered for it. A text that is not a valid location opens nothing.
class QtUrlOpener final : public UrlOpener {
public:
    bool open(std::string_view url) override;
};

}  // namespace quillbeam
