#include "QuillbeamWispApp/Shell/SystemLog.hpp"

#include <syslog.h>

#include <string>

namespace quillbeam {

void Syslog::write(std::string_view line) {
    const std::string text(line);
    ::syslog(LOG_USER | LOG_WARNING, "%s", text.c_str());
}

}  // namespace quillbeam
