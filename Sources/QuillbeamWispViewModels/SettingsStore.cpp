#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam {

namespace {

constexpr std::array<AppAppearance, 3> appearances{AppAppearance::dark, AppAppearance::light, AppAppearance::system};

std::unique_ptr<SettingsStore>& sharedSlot() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}

}  // namespace

std::string_view rawValue(AppAppearance appearance) noexcept {
    switch (appearance) {
        case AppAppearance::dark: return "dark";
        case AppAppearance::light: return "light";
        case AppAppearance::system: return "system";
    }
    return {};
}

std::optional<AppAppearance> appAppearanceFromRawValue(std::string_view raw) noexcept {
    for (const AppAppearance appearance : appearances) {
        if (rawValue(appearance) == raw) return appearance;
    }
    return std::nullopt;
}

std::span<const AppAppearance> allAppAppearances() noexcept { return appearances; }

struct SettingsStore::LanguageSource {
    PreferredLanguages& languages;
};

SettingsStore::SettingsStore(UserDefaults& defaults, PreferredLanguages& preferredLanguages)
    : language_(AppLanguage::en),
      appearance_(AppAppearance::system),
      startAtLogin_(false),
      defaults_(defaults),
      languageSource_(std::make_shared<LanguageSource>(LanguageSource{preferredLanguages})) {
    setPreferredLanguagesProvider([source = std::weak_ptr<LanguageSource>(languageSource_)] {
        const auto alive = source.lock();
        return alive ? alive->languages.preferredLanguages() : std::vector<std::string>{};
    });

    const auto storedLanguage = defaults_.text(languageKey);
    const auto language = storedLanguage ? appLanguageFromRawValue(*storedLanguage) : std::nullopt;
    language_ = language.value_or(systemDefaultLanguage());

    const auto storedAppearance = defaults_.text(appearanceKey);
    const auto appearance = storedAppearance ? appAppearanceFromRawValue(*storedAppearance) : std::nullopt;
    appearance_ = appearance.value_or(AppAppearance::system);

    startAtLogin_ = defaults_.boolean(startAtLoginKey).value_or(false);

    L10n::setCurrent(language_);
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::setLanguage(AppLanguage language) {
    L10n::setCurrent(language);
    publish(language_, language);
    defaults_.setText(languageKey, std::string(rawValue(language)));
}

void SettingsStore::setAppearance(AppAppearance appearance) {
    publish(appearance_, appearance);
    defaults_.setText(appearanceKey, std::string(rawValue(appearance)));
}

void SettingsStore::setStartAtLogin(bool on) {
    publish(startAtLogin_, on);
    defaults_.setBoolean(startAtLoginKey, on);
    // A copy, so a callback that replaces itself finishes running first.
    if (const StartAtLoginCallback callback = onStartAtLoginChanged_) callback(on);
}

void SettingsStore::autoEnableLoginItemIfFirstTime() {
    if (defaults_.boolean(didAutoEnableLoginItemKey).value_or(false)) return;
    defaults_.setBoolean(didAutoEnableLoginItemKey, true);
    setStartAtLogin(true);
}

void SettingsStore::installShared(std::unique_ptr<SettingsStore> store) { sharedSlot() = std::move(store); }

SettingsStore& SettingsStore::shared() {
    if (!sharedSlot()) throw std::logic_error("the process-wide settings store is not installed yet");
    return *sharedSlot();
}

}  // namespace quillbeam
