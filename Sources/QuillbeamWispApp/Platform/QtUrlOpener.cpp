#include "QuillbeamWispApp/Platform/QtUrlOpener.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace quillbeam {

bool QtUrlOpener::open(std::string_view url) {
    const QUrl location(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!location.isValid() || location.scheme().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(location);
}

}  // namespace quillbeam
