#include "QuillbeamPlatform/UserDefaults.hpp"
#include "QuillbeamWispApp/Platform/QtPreferredLanguages.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbeam {
namespace {

using Languages = std::vector<std::string>;

TEST(QtPreferredLanguagesTest, GivesTheLocalesInterfaceLanguagesAsTags) {
    EXPECT_EQ(QtPreferredLanguages(QLocale(QStringLiteral("zh_TW"))).preferredLanguages(),
              (Languages{"zh-Hant-TW", "zh-TW"}));
    EXPECT_EQ(QtPreferredLanguages(QLocale(QStringLiteral("zh_CN"))).preferredLanguages(),
              (Languages{"zh-Hans-CN", "zh-CN", "zh"}));

    Languages system;
    for (const QString& tag : QLocale::system().uiLanguages()) {
        system.push_back(QString(tag).replace(u'_', u'-').toStdString());
    }
    EXPECT_EQ(QtPreferredLanguages().preferredLanguages(), system);
}

TEST(QtPreferredLanguagesTest, DecidesTheSettingsStoresLanguageWhenNoneIsStored) {
    struct Case {
        const char* locale;
        AppLanguage expected;
    };
    for (const Case& c : {Case{"zh_CN", AppLanguage::zhHans}, Case{"zh_HK", AppLanguage::zhHans},
                          Case{"de_DE", AppLanguage::en}, Case{"C", AppLanguage::en}}) {
        InMemoryUserDefaults defaults;
        QtPreferredLanguages languages{QLocale(QString::fromLatin1(c.locale))};
        const SettingsStore store(defaults, languages);
        EXPECT_EQ(store.language(), c.expected) << c.locale;
    }
}

}  // namespace
}  // namespace quillbeam
