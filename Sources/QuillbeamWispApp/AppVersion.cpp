#include "QuillbeamWispApp/AppVersion.hpp"

namespace quillbeam {

const char* appVersion() { return "0.1.0"; }

}  // namespace quillbeam
