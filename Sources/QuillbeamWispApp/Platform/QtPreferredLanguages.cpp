#include "QuillbeamWispApp/Platform/QtPreferredLanguages.hpp"

namespace quillbeam {

std::vector<std::string> QtPreferredLanguages::preferredLanguages() const {
    const QStringList tags = (locale_ ? *locale_ : QLocale::system()).uiLanguages();
    std::vector<std::string> languages;
    languages.reserve(static_cast<std::size_t>(tags.size()));
    for (QString tag : tags) {
        // Language tags use hyphens; locale names use underscores.
        languages.push_back(tag.replace(u'_', u'-').toStdString());
    }
    return languages;
}

}  // namespace quillbeam
