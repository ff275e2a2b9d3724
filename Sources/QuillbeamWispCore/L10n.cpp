#include "QuillbeamWispCore/L10n.hpp"

#include "QuillbeamWispCore/L10nTable.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace quillbeam {
namespace {

constexpr std::array<AppLanguage, 2> languages{AppLanguage::en, AppLanguage::zhHans};

struct PreferredLanguages {
    std::mutex mutex;
    PreferredLanguagesProvider provider;
};

PreferredLanguages& preferredLanguages() {
    static PreferredLanguages shared;
    return shared;
}

constinit std::atomic<AppLanguage> currentLanguage{AppLanguage::en};

const l10n_table::Row* rowOf(L10n::Key key) noexcept {
    const auto rows = l10n_table::rows();
    const auto index = static_cast<std::size_t>(key);
    return index < rows.size() ? &rows[index] : nullptr;
}

}  // namespace

std::string_view rawValue(AppLanguage language) noexcept {
    return language == AppLanguage::zhHans ? "zh-Hans" : "en";
}

std::optional<AppLanguage> appLanguageFromRawValue(std::string_view raw) noexcept {
    for (const AppLanguage language : languages) {
        if (rawValue(language) == raw) return language;
    }
    return std::nullopt;
}

std::span<const AppLanguage> allAppLanguages() noexcept { return languages; }

void setPreferredLanguagesProvider(PreferredLanguagesProvider provider) {
    auto& shared = preferredLanguages();
    const std::lock_guard lock(shared.mutex);
    shared.provider = std::move(provider);
}

AppLanguage systemDefaultLanguage() {
    PreferredLanguagesProvider provider;
    {
        auto& shared = preferredLanguages();
        const std::lock_guard lock(shared.mutex);
        provider = shared.provider;
    }
    // Called outside the lock: a provider may well ask the platform, which can take its time.
    const std::vector<std::string> preferred = provider ? provider() : std::vector<std::string>{};
    if (!preferred.empty() && preferred.front().starts_with("zh")) return AppLanguage::zhHans;
    return AppLanguage::en;
}

namespace L10n {
namespace {

constexpr std::array<Key, keyCount> keys = [] {
    std::array<Key, keyCount> all{};
    for (std::size_t i = 0; i < keyCount; ++i) all[i] = static_cast<Key>(i);
    return all;
}();

}  // namespace

std::span<const Key> allKeys() noexcept { return keys; }

std::string_view rawValue(Key key) noexcept {
    const auto* row = rowOf(key);
    return row ? row->name : std::string_view{};
}

std::optional<Key> keyFromRawValue(std::string_view raw) noexcept {
    for (const auto& row : l10n_table::rows()) {
        if (row.name == raw) return row.key;
    }
    return std::nullopt;
}

AppLanguage current() noexcept { return currentLanguage.load(); }

void setCurrent(AppLanguage language) noexcept { currentLanguage.store(language); }

std::string_view text(Key key, AppLanguage language) noexcept {
    const auto* row = rowOf(key);
    if (!row) return rawValue(key);
    return language == AppLanguage::zhHans ? row->chinese : row->english;
}

std::string t(Key key) { return std::string(text(key, current())); }

std::string FormatArg::formatted() const {
    if (const auto* number = std::get_if<long long>(&value_)) return std::to_string(*number);
    return std::get<std::string>(value_);
}

std::string format(std::string_view pattern, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(pattern.size());
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const char following = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (c != '%' || (following != '@' && following != 'd' && following != '%')) {
            out += c;
            continue;
        }
        ++i;
        if (following == '%') {
            out += '%';
        } else if (next != args.end()) {
            out += (next++)->formatted();
        } else {
            out += '%';
            out += following;
        }
    }
    return out;
}

std::string t(Key key, std::initializer_list<FormatArg> args) { return format(t(key), args); }

}  // namespace L10n
}  // namespace quillbeam
