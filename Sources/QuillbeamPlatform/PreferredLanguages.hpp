#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillbeam {

// The user's preferred languages, most preferred first, as language tags ("zh-Hant-TW", "en-US").
class PreferredLanguages {
public:
    virtual ~PreferredLanguages() = default;
    [[nodiscard]] virtual std::vector<std::string> preferredLanguages() const = 0;
};

// A list given by the caller.
class FixedPreferredLanguages final : public PreferredLanguages {
public:
    explicit FixedPreferredLanguages(std::vector<std::string> languages = {"en-US"})
        : languages_(std::move(languages)) {}

    [[nodiscard]] std::vector<std::string> preferredLanguages() const override { return languages_; }
    void setPreferredLanguages(std::vector<std::string> languages) { languages_ = std::move(languages); }

private:
    std::vector<std::string> languages_;
};

}  // namespace quillbeam
