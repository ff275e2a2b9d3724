#pragma once

#include "QuillbeamPlatform/PreferredLanguages.hpp"

#include <QLocale>

#include <optional>

namespace quillbeam {

// The user's interface languages, most preferred first, as Qt reads them from the environment
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): QLocale::uiLanguages().
class QtPreferredLanguages final : public PreferredLanguages {
public:
    // The system's locale.
    QtPreferredLanguages() = default;
    // A locale of the caller's choosing in its place.
    explicit QtPreferredLanguages(QLocale locale) : locale_(std::move(locale)) {}

    [[nodiscard]] std::vector<std::string> preferredLanguages() const override;

private:
    std::optional<QLocale> locale_;
};

}  // namespace quillbeam
