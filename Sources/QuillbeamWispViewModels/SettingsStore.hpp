#pragma once

// The user's three settings (interface language, appearance, start at login) kept in the user
// defaults, plus the one-time switch-on of start at login after the first completed onboarding.

#include "QuillbeamPlatform/PreferredLanguages.hpp"
#include "QuillbeamPlatform/UserDefaults.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/Observable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace quillbeam {

// In the settings picker's order.
enum class AppAppearance { dark, light, system };

// "dark", "light" or "system".
std::string_view rawValue(AppAppearance appearance) noexcept;
// Exactly one of the raw values (case-sensitive); anything else gives nothing.
std::optional<AppAppearance> appAppearanceFromRawValue(std::string_view raw) noexcept;
// [dark, light, system].
std::span<const AppAppearance> allAppAppearances() noexcept;

class SettingsStore final : public Observable {
public:
    using StartAtLoginCallback = std::function<void(bool)>;

    static constexpr std::string_view languageKey = "appLanguage";
    static constexpr std::string_view appearanceKey = "appAppearance";
    static constexpr std::string_view startAtLoginKey = "startAtLogin";
    static constexpr std::string_view didAutoEnableLoginItemKey = "didAutoEnableLoginItem";

    // Reads the settings without writing anything, hands the text table its preferred-language
    // list and sets its current language. Both references must outlive the store.
    SettingsStore(UserDefaults& defaults, PreferredLanguages& preferredLanguages);
    ~SettingsStore();

    AppLanguage language() const { return language_; }
    AppAppearance appearance() const { return appearance_; }
    bool startAtLogin() const { return startAtLogin_; }

    // Each setter stores its value in the defaults every time, also when it is unchanged.
    // The language reaches the text table before observers hear of it, so a redraw they start
    // already speaks the new language.
    void setLanguage(AppLanguage language);
    void setAppearance(AppAppearance appearance);
    // Also calls the start-at-login callback, when one is set, with the new value.
    void setStartAtLogin(bool on);

    const StartAtLoginCallback& onStartAtLoginChanged() const { return onStartAtLoginChanged_; }
    void setOnStartAtLoginChanged(StartAtLoginCallback callback) { onStartAtLoginChanged_ = std::move(callback); }

    // Switches start at login on the first time it is called for this user, never again.
    void autoEnableLoginItemIfFirstTime();

    // The process-wide store. The application installs it at start over the standard defaults;
    // asking before that throws std::logic_error.
    static void installShared(std::unique_ptr<SettingsStore> store);
    static SettingsStore& shared();

private:
    struct LanguageSource;

    AppLanguage language_;
    AppAppearance appearance_;
    bool startAtLogin_;
    StartAtLoginCallback onStartAtLoginChanged_;
    UserDefaults& defaults_;
    // The text table's provider reads the languages through this, so it answers an empty list
    // instead of touching freed memory once the store is gone.
    std::shared_ptr<LanguageSource> languageSource_;
};

}  // namespace quillbeam
