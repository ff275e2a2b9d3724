#pragma once

// The built-in text table: every text the user sees, in English and Simplified Chinese, looked
// up by key in the process-wide current language.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillbeam {

// The two languages, in the language picker's order.
enum class AppLanguage { en, zhHans };

// "en" or "zh-Hans".
std::string_view rawValue(AppLanguage language) noexcept;
// Exactly "en" or "zh-Hans" (case-sensitive); anything else gives no language.
std::optional<AppLanguage> appLanguageFromRawValue(std::string_view raw) noexcept;
// [en, zhHans].
std::span<const AppLanguage> allAppLanguages() noexcept;

// The user's preferred languages, most preferred first, as language tags ("zh-Hant-HK", "en-GB").
// The core has no platform of its own, so whoever owns the platform hands it this list. Without a
// provider (or after setting an empty one) the list is empty.
using PreferredLanguagesProvider = std::function<std::vector<std::string>()>;
void setPreferredLanguagesProvider(PreferredLanguagesProvider provider);

// zhHans when the first preferred language begins with "zh" (Simplified, Traditional or bare),
// else en; en for an empty list.
AppLanguage systemDefaultLanguage();

namespace L10n {

// One case per text, in table order; the raw value of a key is its case name.
enum class Key : std::uint8_t {
    chipUSBReady,
    chipWireless,
    chipNone,
    deviceLabel,
    active,
    refresh,
    popUSB,
    popWireless,
    popNone,
    settingsLabel,
    language,
    appearance,
    appearanceDark,
    appearanceLight,
    appearanceSystem,
    startAtLogin,
    menuOpen,
    menuQuit,
    noKeySelected,
    keyN,
    keyNNamed,
    ready,
    recordCustom,
    recordingNow,
    chooseOnKeyboard,
    writeToPad,
    writeHelper,
    writing,
    needPad,
    writtenFmt,
    modeOKFmt,
    modeSkippedFmt,
    errNothingToWrite,
    errMidWrite,
    errPortOpenFmt,
    errPortSetupFmt,
    errPortWriteFmt,
    stageHintConnected,
    stageHintOffline,
    undiscoveredTitle,
    undiscoveredDetail,
    discoverThisMode,
    empty,
    hold,
    helpAssignFirst,
    helpRename,
    renamePlaceholder,
    errLearnFirst,
    errNoCatchKey,
    errNoCatchShortcut,
    errNoCatchDiscovery,
    errPadNotSeen,
    errNotInRegistry,
    unmappableKey,
    volumeUp,
    volumeDown,
    mute,
    playPause,
    button1,
    button2,
    button3,
    discoverTitle,
    close,
    flipTitle,
    flipDetail,
    checkConnection,
    pressKeyTitle,
    pressKeyDetail,
    listening,
    captureKeyN,
    captured,
    saveMode,
    modeDiscovered,
    done,
    composeShortcut,
    clickKeysBelow,
    cancel,
    assignToKey,
    setupLabel,
    onboardTitle,
    onboardSubtitle,
    step1Title,
    step1Why,
    step2Title,
    step2Why,
    step3Title,
    step3Why,
    openInputMonitoring,
    openAccessibility,
    continueButton,
    heroCaption,
    badgeDone,
    badgeWaiting,
    badgeAutomatic,
    writeWaiting,
};

inline constexpr std::size_t keyCount = 95;
static_assert(static_cast<std::size_t>(Key::writeWaiting) + 1 == keyCount);

// Every key, in case order.
std::span<const Key> allKeys() noexcept;
// The case name ("chipUSBReady"); empty for a value that is not one of the cases.
std::string_view rawValue(Key key) noexcept;
// Exactly one of the case names (case-sensitive); anything else gives no key.
std::optional<Key> keyFromRawValue(std::string_view raw) noexcept;

// The language every lookup answers in; starts as en. Safe to read and set from any thread.
AppLanguage current() noexcept;
void setCurrent(AppLanguage language) noexcept;

// The key's text in the given language; a key the table lacks gives its own name.
std::string_view text(Key key, AppLanguage language) noexcept;
// The key's text in the current language.
std::string t(Key key);

// One argument for a format's placeholders: "%@" takes a text, "%d" an integer.
class FormatArg {
public:
    FormatArg(std::string_view text) : value_(std::string(text)) {}
    FormatArg(const char* text) : value_(std::string(text)) {}
    FormatArg(const std::string& text) : value_(text) {}

    // Characters and Booleans are left out so that neither turns silently into a number.
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool> && !std::same_as<Integer, char> &&
                 !std::same_as<Integer, signed char> && !std::same_as<Integer, unsigned char> &&
                 !std::same_as<Integer, wchar_t> && !std::same_as<Integer, char8_t> &&
                 !std::same_as<Integer, char16_t> && !std::same_as<Integer, char32_t>)
    FormatArg(Integer number) : value_(static_cast<long long>(number)) {}

    // The argument as it is written into the text, whichever placeholder takes it.
    std::string formatted() const;

private:
    std::variant<std::string, long long> value_;
};

// Replaces "%@" and "%d" with the arguments in order and "%%" with "%". A placeholder left without
// an argument stays as written, so a short call shows up in the text instead of reading garbage;
// arguments beyond the placeholders are ignored; any other "%" is copied as it is.
std::string format(std::string_view pattern, std::initializer_list<FormatArg> args);

// The key's text in the current language, used as a format with the given arguments.
std::string t(Key key, std::initializer_list<FormatArg> args);

}  // namespace L10n
}  // namespace quillbeam
