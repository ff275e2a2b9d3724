#pragma once

namespace quillbeam {

// The application's own version text, shown nowhere yet but kept beside the engine's.
const char* appVersion();

}  // namespace quillbeam
