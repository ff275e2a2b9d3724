#include "QuillbeamWispCore/L10n.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using L10n::FormatArg;
using L10n::Key;

// Every test leaves the process-wide language and the preferred-language provider as it found them.
class L10nTest : public ::testing::Test {
protected:
    void TearDown() override {
        L10n::setCurrent(AppLanguage::en);
        setPreferredLanguagesProvider(nullptr);
    }
};

std::string placeholders(std::string_view text) {
    std::string found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        found += text.substr(i, 2);
        found += ' ';
        ++i;
    }
    return found;
}

TEST_F(L10nTest, StartsInEnglish) { EXPECT_EQ(L10n::current(), AppLanguage::en); }

TEST_F(L10nTest, EveryCaseHasItsOwnNameInCaseOrder) {
    const auto keys = L10n::allKeys();
    ASSERT_EQ(keys.size(), 95u);
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(keys[i]), i);
        const auto name = L10n::rawValue(keys[i]);
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(L10n::keyFromRawValue(name), keys[i]) << name;
    }
    EXPECT_EQ(L10n::rawValue(Key::chipUSBReady), "chipUSBReady");
    EXPECT_EQ(L10n::rawValue(Key::continueButton), "continueButton");
    EXPECT_EQ(L10n::rawValue(Key::badgeAutomatic), "badgeAutomatic");
    EXPECT_EQ(static_cast<int>(Key::writtenFmt), 29);
}

TEST_F(L10nTest, KeyFromRawValueAcceptsOnlyExactCaseNames) {
    const struct {
        std::string_view raw;
        std::optional<Key> key;
    } cases[] = {
        {"writeToPad", Key::writeToPad},
        {"chipUSBReady", Key::chipUSBReady},
        {"badgeAutomatic", Key::badgeAutomatic},
        {"WriteToPad", std::nullopt},
        {"writetopad", std::nullopt},
        {"writeToPad ", std::nullopt},
        {"Write to pad", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(L10n::keyFromRawValue(c.raw), c.key) << c.raw;
}

TEST_F(L10nTest, EveryKeyHasTextsWithTheSamePlaceholdersInBothLanguages) {
    for (const Key key : L10n::allKeys()) {
        const auto english = L10n::text(key, AppLanguage::en);
        const auto chinese = L10n::text(key, AppLanguage::zhHans);
        EXPECT_FALSE(english.empty()) << L10n::rawValue(key);
        EXPECT_FALSE(chinese.empty()) << L10n::rawValue(key);
        EXPECT_EQ(placeholders(english), placeholders(chinese)) << L10n::rawValue(key);
    }
}

TEST_F(L10nTest, TextsAreTheTabledOnes) {
    const struct {
        Key key;
        std::string_view english;
        std::string_view chinese;
    } cases[] = {
        {Key::chipUSBReady, "Tryad \u00b7 USB \u2014 ready to write", "Tryad \u00b7 USB \u2014 可写入"},
        {Key::writeToPad, "Write to pad", "写入键盘"},
        {Key::modeOKFmt, "%@ \u2713", "%@ \u2713"},
        {Key::keyNNamed, "Key %d \u2014 %@", "按键 %d \u2014 %@"},
        {Key::writtenFmt, "Written %@ (firmware %@)", "已写入 %@\uff08固件 %@\uff09"},
        {Key::recordingNow, "Press your shortcut now\u2026", "现在按下你的快捷键\u2026"},
        {Key::volumeDown, "Volume Down", "音量 \u2212"},
        {Key::stageHintConnected, "Tap a key \u2014 or its label \u2014 to select it, then assign from the library \u2192",
         "点击按键或其标签进行选择\uff0c然后在右侧指定操作 \u2192"},
        {Key::step1Title, "Grant Accessibility", "授予\u201c辅助功能\u201d权限"},
        {Key::onboardTitle, "Let's get Quillbeam running", "让 Quillbeam 跑起来"},
        {Key::writeHelper,
         "Writes every mode (P/M/R) in one go \u2014 USB cable needed. The bindings then work over Bluetooth; "
         "over the cable itself the pad keeps its factory keys.",
         "一次写入全部模式\uff08P/M/R\uff09\u2014 需要 USB 线。写入后按键通过蓝牙生效\uff1b使用数据线连接时键盘保持出厂按键。"},
        {Key::badgeAutomatic, "AUTOMATIC", "自动"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(L10n::text(c.key, AppLanguage::en), c.english) << L10n::rawValue(c.key);
        EXPECT_EQ(L10n::text(c.key, AppLanguage::zhHans), c.chinese) << L10n::rawValue(c.key);
    }
}

TEST_F(L10nTest, LookupsAnswerInTheCurrentLanguage) {
    EXPECT_EQ(L10n::t(Key::writeToPad), "Write to pad");
    L10n::setCurrent(AppLanguage::zhHans);
    EXPECT_EQ(L10n::current(), AppLanguage::zhHans);
    EXPECT_EQ(L10n::t(Key::writeToPad), "写入键盘");
    EXPECT_EQ(L10n::t(Key::keyNNamed, {2, "Copy"}), "按键 2 \u2014 Copy");
    L10n::setCurrent(AppLanguage::en);
    EXPECT_EQ(L10n::t(Key::writeToPad), "Write to pad");
    EXPECT_EQ(L10n::t(Key::keyNNamed, {2, "Copy"}), "Key 2 \u2014 Copy");
}

TEST_F(L10nTest, FormatFillsPlaceholdersInOrder) {
    const struct {
        std::string_view name;
        std::string result;
        std::string_view expected;
    } cases[] = {
        {"text then integer", L10n::format("Key %d \u2014 %@", {3, "Mute"}), "Key 3 \u2014 Mute"},
        {"two texts in order", L10n::format("Written %@ (firmware %@)", {"P, M", "v1.2"}),
         "Written P, M (firmware v1.2)"},
        {"negative integer", L10n::format("%d", {-7}), "-7"},
        {"wide integers", L10n::format("%d %d", {std::numeric_limits<std::int64_t>::min(), 7u}),
         "-9223372036854775808 7"},
        {"integer for a text", L10n::format("Mode %@", {2}), "Mode 2"},
        {"text for an integer", L10n::format("Key %d", {"three"}), "Key three"},
        {"std::string argument", L10n::format("%@!", {std::string("hi")}), "hi!"},
        {"empty text", L10n::format("[%@]", {""}), "[]"},
        {"arguments are not read as formats", L10n::format("%@ %@", {"%@", "b"}), "%@ b"},
        {"non-ASCII around placeholders", L10n::format("%@ \u00b7 无线", {"Tryad"}), "Tryad \u00b7 无线"},
        {"escaped percent", L10n::format("100%% after %d", {5}), "100% after 5"},
        {"lone percent", L10n::format("50% off", {}), "50% off"},
        {"trailing percent", L10n::format("%@ %", {"x"}), "x %"},
        {"other conversions kept", L10n::format("%s %@", {"a"}), "%s a"},
        {"missing argument kept", L10n::format("%@ and %@", {"a"}), "a and %@"},
        {"no arguments", L10n::format("Key %d", {}), "Key %d"},
        {"extra arguments ignored", L10n::format("%d", {1, 2}), "1"},
        {"no placeholders", L10n::format("Done", {"x"}), "Done"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST_F(L10nTest, LanguagesHaveTheirRawValues) {
    ASSERT_EQ(allAppLanguages().size(), 2u);
    EXPECT_EQ(allAppLanguages()[0], AppLanguage::en);
    EXPECT_EQ(allAppLanguages()[1], AppLanguage::zhHans);
    EXPECT_EQ(rawValue(AppLanguage::en), "en");
    EXPECT_EQ(rawValue(AppLanguage::zhHans), "zh-Hans");

    const struct {
        std::string_view raw;
        std::optional<AppLanguage> language;
    } cases[] = {
        {"en", AppLanguage::en},
        {"zh-Hans", AppLanguage::zhHans},
        {"zh", std::nullopt},
        {"zh-hans", std::nullopt},
        {"EN", std::nullopt},
        {"en-US", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(appLanguageFromRawValue(c.raw), c.language) << c.raw;
}

TEST_F(L10nTest, SystemDefaultFollowsTheFirstPreferredLanguage) {
    EXPECT_EQ(systemDefaultLanguage(), AppLanguage::en) << "no provider";

    const struct {
        std::vector<std::string> preferred;
        AppLanguage expected;
    } cases[] = {
        {{"zh-Hans-CN", "en-US"}, AppLanguage::zhHans},
        {{"zh-Hant-HK"}, AppLanguage::zhHans},
        {{"zh"}, AppLanguage::zhHans},
        {{"en-US", "zh-Hans-CN"}, AppLanguage::en},
        {{"en-GB"}, AppLanguage::en},
        {{"fr", "zh"}, AppLanguage::en},
        {{"ZH-Hans"}, AppLanguage::en},
        {{""}, AppLanguage::en},
        {{}, AppLanguage::en},
    };
    for (const auto& c : cases) {
        setPreferredLanguagesProvider([list = c.preferred] { return list; });
        EXPECT_EQ(systemDefaultLanguage(), c.expected) << (c.preferred.empty() ? "(empty)" : c.preferred.front());
    }

    setPreferredLanguagesProvider(nullptr);
    EXPECT_EQ(systemDefaultLanguage(), AppLanguage::en) << "provider removed";
}

}  // namespace
}  // namespace quillbeam
