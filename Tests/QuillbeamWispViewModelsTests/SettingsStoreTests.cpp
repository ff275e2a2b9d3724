#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using Write = InMemoryUserDefaults::Write;
using Values = std::map<std::string, InMemoryUserDefaults::Value, std::less<>>;

// The text table's language is process-wide; every case leaves it as it found it.
class SettingsStoreTest : public ::testing::Test {
protected:
    ~SettingsStoreTest() override {
        L10n::setCurrent(savedLanguage);
        setPreferredLanguagesProvider({});
    }

    AppLanguage savedLanguage = L10n::current();
    FixedPreferredLanguages english{{"en-GB"}};
};

TEST(AppAppearanceTest, RawValuesRoundTripAndNothingElseReads) {
    ASSERT_EQ(allAppAppearances().size(), 3u);
    EXPECT_EQ(allAppAppearances()[0], AppAppearance::dark);
    EXPECT_EQ(allAppAppearances()[1], AppAppearance::light);
    EXPECT_EQ(allAppAppearances()[2], AppAppearance::system);
    EXPECT_EQ(rawValue(AppAppearance::dark), "dark");
    EXPECT_EQ(rawValue(AppAppearance::light), "light");
    EXPECT_EQ(rawValue(AppAppearance::system), "system");
    for (const AppAppearance appearance : allAppAppearances()) {
        EXPECT_EQ(appAppearanceFromRawValue(rawValue(appearance)), appearance);
    }
    for (const char* text : {"", "Dark", "LIGHT", "system ", "auto"}) {
        EXPECT_EQ(appAppearanceFromRawValue(text), std::nullopt) << text;
    }
}

TEST_F(SettingsStoreTest, FreshDefaultsFollowTheSystemLanguageAndWriteNothing) {
    struct Case {
        std::vector<std::string> preferred;
        AppLanguage expected;
    };
    const Case cases[] = {
        {{"zh-Hans-CN", "en-US"}, AppLanguage::zhHans},
        {{"zh-Hant-TW"}, AppLanguage::zhHans},
        {{"en-US", "zh-Hans"}, AppLanguage::en},
        {{}, AppLanguage::en},
    };
    for (const Case& c : cases) {
        InMemoryUserDefaults defaults;
        FixedPreferredLanguages preferred(c.preferred);
        L10n::setCurrent(c.expected == AppLanguage::en ? AppLanguage::zhHans : AppLanguage::en);
        bool called = false;
        SettingsStore store(defaults, preferred);
        store.setOnStartAtLoginChanged([&](bool) { called = true; });

        EXPECT_EQ(store.language(), c.expected);
        EXPECT_EQ(L10n::current(), c.expected);
        EXPECT_EQ(store.appearance(), AppAppearance::system);
        EXPECT_FALSE(store.startAtLogin());
        EXPECT_TRUE(defaults.writes().empty());
        EXPECT_FALSE(called);
    }
}

TEST_F(SettingsStoreTest, StoredValuesReadOnlyWhenExactlyValid) {
    struct Case {
        Values stored;
        AppLanguage language;
        AppAppearance appearance;
        bool startAtLogin;
    };
    const Case cases[] = {
        {{{"appLanguage", "zh-Hans"}, {"appAppearance", "dark"}, {"startAtLogin", true}},
         AppLanguage::zhHans, AppAppearance::dark, true},
        {{{"appLanguage", "en"}, {"appAppearance", "light"}, {"startAtLogin", false}},
         AppLanguage::en, AppAppearance::light, false},
        // Unknown or mis-cased texts fall back to the defaults, as do values of the wrong type.
        {{{"appLanguage", "fr"}, {"appAppearance", "Dark"}}, AppLanguage::zhHans, AppAppearance::system, false},
        {{{"appLanguage", "EN"}, {"appAppearance", true}, {"startAtLogin", "true"}},
         AppLanguage::zhHans, AppAppearance::system, false},
    };
    FixedPreferredLanguages chinese({"zh-Hant-HK"});
    for (const Case& c : cases) {
        InMemoryUserDefaults defaults(c.stored);
        SettingsStore store(defaults, chinese);
        EXPECT_EQ(store.language(), c.language);
        EXPECT_EQ(store.appearance(), c.appearance);
        EXPECT_EQ(store.startAtLogin(), c.startAtLogin);
        EXPECT_TRUE(defaults.writes().empty());
    }
}

TEST_F(SettingsStoreTest, EveryAssignmentWritesAndNotifiesAlsoOfTheSameValue) {
    InMemoryUserDefaults defaults({{"appLanguage", "en"}, {"appAppearance", "system"}, {"startAtLogin", false}});
    SettingsStore store(defaults, english);
    int notifications = 0;
    const Subscription subscription = store.subscribeScoped([&] { ++notifications; });

    store.setLanguage(AppLanguage::en);
    store.setLanguage(AppLanguage::zhHans);
    store.setAppearance(AppAppearance::system);
    store.setAppearance(AppAppearance::dark);
    store.setStartAtLogin(false);

    const std::vector<Write> expected = {
        {"appLanguage", std::string("en")},     {"appLanguage", std::string("zh-Hans")},
        {"appAppearance", std::string("system")}, {"appAppearance", std::string("dark")},
        {"startAtLogin", false},
    };
    EXPECT_EQ(defaults.writes(), expected);
    EXPECT_EQ(notifications, 5);
    EXPECT_EQ(store.language(), AppLanguage::zhHans);
    EXPECT_EQ(store.appearance(), AppAppearance::dark);
}

TEST_F(SettingsStoreTest, LanguageReachesTheTextTableBeforeObserversHear) {
    InMemoryUserDefaults defaults;
    SettingsStore store(defaults, english);
    std::vector<std::string> seen;
    const Subscription subscription = store.subscribeScoped([&] { seen.push_back(L10n::t(L10n::Key::writeToPad)); });

    store.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(L10n::t(L10n::Key::writeToPad), "写入键盘");
    store.setLanguage(AppLanguage::en);
    EXPECT_EQ(L10n::t(L10n::Key::writeToPad), "Write to pad");

    EXPECT_EQ(seen, (std::vector<std::string>{"写入键盘", "Write to pad"}));
}

TEST_F(SettingsStoreTest, StartAtLoginCallsTheCallbackAfterStoringEveryTime) {
    InMemoryUserDefaults defaults({{"startAtLogin", true}});
    SettingsStore store(defaults, english);
    std::vector<bool> calls;
    store.setOnStartAtLoginChanged([&](bool on) {
        // The value is stored before anyone is told.
        EXPECT_EQ(defaults.boolean("startAtLogin"), on);
        EXPECT_EQ(store.startAtLogin(), on);
        calls.push_back(on);
    });

    store.setStartAtLogin(true);
    store.setStartAtLogin(true);
    store.setStartAtLogin(false);

    EXPECT_EQ(calls, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(defaults.writes().size(), 3u);

    // Without a callback the value is still stored.
    store.setOnStartAtLoginChanged({});
    store.setStartAtLogin(true);
    EXPECT_EQ(defaults.boolean("startAtLogin"), true);
}

TEST_F(SettingsStoreTest, LoginItemIsSwitchedOnAutomaticallyOnlyOnce) {
    InMemoryUserDefaults defaults;
    SettingsStore store(defaults, english);
    std::vector<bool> calls;
    store.setOnStartAtLoginChanged([&](bool on) { calls.push_back(on); });

    store.autoEnableLoginItemIfFirstTime();
    EXPECT_TRUE(store.startAtLogin());
    EXPECT_EQ(defaults.writes(), (std::vector<Write>{{"didAutoEnableLoginItem", true}, {"startAtLogin", true}}));
    EXPECT_EQ(calls, (std::vector<bool>{true}));

    store.setStartAtLogin(false);
    const std::size_t writesBefore = defaults.writes().size();
    store.autoEnableLoginItemIfFirstTime();
    EXPECT_FALSE(store.startAtLogin());
    EXPECT_EQ(defaults.writes().size(), writesBefore);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));

    // The mark survives into the next run.
    SettingsStore nextRun(defaults, english);
    nextRun.autoEnableLoginItemIfFirstTime();
    EXPECT_FALSE(nextRun.startAtLogin());
    EXPECT_EQ(defaults.writes().size(), writesBefore);
}

TEST_F(SettingsStoreTest, TheTextTableAsksTheInjectedLanguagesUntilTheStoreIsGone) {
    InMemoryUserDefaults defaults;
    FixedPreferredLanguages preferred({"en-US"});
    {
        SettingsStore store(defaults, preferred);
        EXPECT_EQ(systemDefaultLanguage(), AppLanguage::en);
        preferred.setPreferredLanguages({"zh-Hant-HK"});
        EXPECT_EQ(systemDefaultLanguage(), AppLanguage::zhHans);
    }
    EXPECT_EQ(systemDefaultLanguage(), AppLanguage::en);
}

TEST_F(SettingsStoreTest, SharedStoreIsTheInstalledOne) {
    InMemoryUserDefaults defaults;
    auto store = std::make_unique<SettingsStore>(defaults, english);
    SettingsStore* installed = store.get();
    SettingsStore::installShared(std::move(store));
    EXPECT_EQ(&SettingsStore::shared(), installed);
    SettingsStore::installShared(nullptr);
    EXPECT_THROW(SettingsStore::shared(), std::logic_error);
}

}  // namespace
}  // namespace quillbeam
