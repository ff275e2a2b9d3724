#include "QuillbeamWispCoreTests/AsUnprivileged.hpp"

#include "QuillbeamWispApp/Platform/QSettingsUserDefaults.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

// The warnings logged while it lives.
class Warnings {
public:
    Warnings() : previous_(qInstallMessageHandler(collect)) { sink_ = &lines_; }
    ~Warnings() {
        qInstallMessageHandler(previous_);
        sink_ = nullptr;
    }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    [[nodiscard]] std::vector<std::string> take() { return std::exchange(lines_, {}); }

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (sink_ && type == QtWarningMsg) sink_->push_back(message.toStdString());
    }

    static inline std::vector<std::string>* sink_ = nullptr;
    QtMessageHandler previous_;
    std::vector<std::string> lines_;
};

class QSettingsUserDefaultsTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return directory_.filePath(QString::fromLatin1(name)); }
    std::filesystem::path folder() const { return directory_.path().toStdString(); }

    static void writeBytes(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    static QByteArray readBytes(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // What the next run of the application reads. QSettings keeps what it wrote for the rest of the
    // process (with its types), so the file is read under a name it has never seen, as a restart would.
    QString restarted(const QString& file) {
        const QString copy = path("restart-") + QString::number(++restarts_) + QStringLiteral(".ini");
        EXPECT_TRUE(QFile::copy(file, copy));
        return copy;
    }

    QTemporaryDir directory_;
    int restarts_ = 0;
};

TEST_F(QSettingsUserDefaultsTest, TheSettingsStoresFourKeysSurviveARestart) {
    const QString file = path("nested/config/defaults.ini");
    {
        QSettingsUserDefaults defaults(file);
        defaults.setText(SettingsStore::languageKey, "zh-Hans");
        defaults.setText(SettingsStore::appearanceKey, "light");
        defaults.setBoolean(SettingsStore::startAtLoginKey, false);
        defaults.setBoolean(SettingsStore::didAutoEnableLoginItemKey, true);
    }
    QSettingsUserDefaults next(restarted(file));
    EXPECT_EQ(next.text(SettingsStore::languageKey), "zh-Hans");
    EXPECT_EQ(next.text(SettingsStore::appearanceKey), "light");
    EXPECT_EQ(next.boolean(SettingsStore::startAtLoginKey), false);
    EXPECT_EQ(next.boolean(SettingsStore::didAutoEnableLoginItemKey), true);
    EXPECT_FALSE(next.setAsidePath());

    // The store over them reads back what it wrote.
    FixedPreferredLanguages languages({"en-US"});
    SettingsStore store(next, languages);
    EXPECT_EQ(store.language(), AppLanguage::zhHans);
    EXPECT_EQ(store.appearance(), AppAppearance::light);
    EXPECT_FALSE(store.startAtLogin());
}

TEST_F(QSettingsUserDefaultsTest, EveryWriteReachesTheFileAtOnce) {
    const QString file = path("defaults.ini");
    QSettingsUserDefaults defaults(file);
    defaults.setBoolean("startAtLogin", true);
    // Read while the first instance is still alive: nothing waits for its destruction.
    QSettingsUserDefaults other(restarted(file));
    EXPECT_EQ(other.boolean("startAtLogin"), true);
}

TEST_F(QSettingsUserDefaultsTest, TextsComeBackExactly) {
    const QString file = path("defaults.ini");
    const std::string texts[] = {"", "a, b", "@Rect(1 2 3 4)", "\"quoted\" ; not a comment", "中文 ✓", "two\nlines",
                                 "  padded  ", "back\\slash"};
    {
        QSettingsUserDefaults defaults(file);
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            defaults.setText("text" + std::to_string(i), texts[i]);
        }
    }
    QSettingsUserDefaults next(restarted(file));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(next.text("text" + std::to_string(i)), texts[i]) << i;
    }
}

TEST_F(QSettingsUserDefaultsTest, AValueOfTheOtherTypeOrUnexpectedFormReadsAsAbsent) {
    struct Case {
        const char* file;
        std::optional<std::string> text;
        std::optional<bool> boolean;
    };
    const Case cases[] = {
        {"[text]\nkey=true\n", "true", std::nullopt},
        {"[boolean]\nkey=true\n", std::nullopt, true},
        {"[boolean]\nkey=false\n", std::nullopt, false},
        {"[boolean]\nkey=yes\n", std::nullopt, std::nullopt},
        {"[boolean]\nkey=1\n", std::nullopt, std::nullopt},
        {"[boolean]\nkey=TRUE\n", std::nullopt, std::nullopt},
        {"[text]\nkey=en, zh-Hans\n", std::nullopt, std::nullopt},  // a list
        {"[text]\nkey=@Rect(1 2 3 4)\n", std::nullopt, std::nullopt},
        {"key=true\n", std::nullopt, std::nullopt},  // outside the groups
        {"[text]\nother=en\n", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = path("case-") + QString::number(++n) + QStringLiteral(".ini");
        writeBytes(file, c.file);
        const QSettingsUserDefaults defaults(file);
        EXPECT_EQ(defaults.text("key"), c.text) << c.file;
        EXPECT_EQ(defaults.boolean("key"), c.boolean) << c.file;
    }
}

TEST_F(QSettingsUserDefaultsTest, AKeyHoldsOneValueWrittenAsEitherType) {
    const QString file = path("defaults.ini");
    {
        QSettingsUserDefaults defaults(file);
        defaults.setText("startAtLogin", "yes");
        defaults.setBoolean("startAtLogin", true);
        EXPECT_EQ(defaults.text("startAtLogin"), std::nullopt);
        EXPECT_EQ(defaults.boolean("startAtLogin"), true);
        defaults.setBoolean("appLanguage", false);
        defaults.setText("appLanguage", "en");
        EXPECT_EQ(defaults.boolean("appLanguage"), std::nullopt);
    }
    QSettingsUserDefaults next(restarted(file));
    EXPECT_EQ(next.text("startAtLogin"), std::nullopt);
    EXPECT_EQ(next.boolean("startAtLogin"), true);
    EXPECT_EQ(next.text("appLanguage"), "en");
    EXPECT_EQ(next.boolean("appLanguage"), std::nullopt);
}

TEST_F(QSettingsUserDefaultsTest, AnUnreadableFileIsSetAsideWholeAndANewOneStarted) {
    const QString file = path("defaults.ini");
    const QByteArray damaged = "[text\nappLanguage=zh-Hans\n[boolean]\nstartAtLogin=true\n";
    writeBytes(file, damaged);
    {
        QSettingsUserDefaults defaults(file);
        ASSERT_TRUE(defaults.setAsidePath());
        EXPECT_FALSE(defaults.inMemoryOnly());
        EXPECT_EQ(readBytes(QString::fromStdString(defaults.setAsidePath()->string())), damaged);
        EXPECT_EQ(defaults.boolean("startAtLogin"), std::nullopt);
        defaults.setText("appLanguage", "en");
    }
    QSettingsUserDefaults next(restarted(file));
    EXPECT_EQ(next.text("appLanguage"), "en");
}

TEST_F(QSettingsUserDefaultsTest, SomethingThatIsNoFileIsSetAsideToo) {
    const QString file = path("defaults.ini");
    ASSERT_TRUE(QDir().mkpath(file));
    QSettingsUserDefaults defaults(file);
    ASSERT_TRUE(defaults.setAsidePath());
    EXPECT_TRUE(std::filesystem::is_directory(*defaults.setAsidePath()));
    defaults.setBoolean("startAtLogin", true);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(QSettingsUserDefaults(restarted(file)).boolean("startAtLogin"), true);
}

TEST_F(QSettingsUserDefaultsTest, AFileThatCanBeNeitherReadNorSetAsideIsLeftAlone) {
    testing::asUnprivileged(folder(), [&] {
        const QString locked = path("locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        const QString file = locked + QStringLiteral("/defaults.ini");
        writeBytes(file, "[text]\nappLanguage=en\n");
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        QSettingsUserDefaults defaults(file);
        EXPECT_TRUE(defaults.inMemoryOnly());
        defaults.setText("appLanguage", "zh-Hans");
        EXPECT_EQ(defaults.text("appLanguage"), "zh-Hans");

        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(readBytes(file), "[text]\nappLanguage=en\n");
    });
}

// Whatever QSettings cannot read is moved aside whole before anything is written, so the first write
// drops none of its lines, and that write is no failure.
TEST_F(QSettingsUserDefaultsTest, DamagedFilesAreSetAsideWholeBeforeTheFirstWrite) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool unreadable = false;
    };
    const Case cases[] = {
        {"a line without \"=\" in a section", "[text]\nappLanguage=zh-Hans\n[boolean]\nstartAtLogin\n"},
        {"a line without \"=\" before any section", "appearance\n[text]\nappLanguage=zh-Hans\n"},
        {"a section header without its bracket", "[text\nappLanguage=zh-Hans\n[boolean]\nstartAtLogin=true\n"},
        {"binary garbage", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\x80\x81\n\x1b[0m\xc3\x28\x00\x01", 24)},
        {"a file that cannot be read", "[text]\nappLanguage=zh-Hans\n", true},
    };
    testing::asUnprivileged(folder(), [&] {
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString file = path("damaged-") + QString::number(++n) + QStringLiteral(".ini");
            writeBytes(file, c.bytes);
            if (c.unreadable) {
                ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
            }

            Warnings warnings;
            QSettingsUserDefaults defaults(file);
            ASSERT_TRUE(defaults.setAsidePath());
            EXPECT_FALSE(defaults.inMemoryOnly());
            EXPECT_EQ(defaults.text("appLanguage"), std::nullopt);
            const QString aside = QString::fromStdString(defaults.setAsidePath()->string());
            EXPECT_EQ(warnings.take().size(), 1u);  // the line about setting it aside

            defaults.setText("appLanguage", "en");
            defaults.setBoolean("startAtLogin", true);
            EXPECT_EQ(warnings.take(), std::vector<std::string>{});

            if (c.unreadable) QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(readBytes(aside), c.bytes);
            QSettingsUserDefaults next(restarted(file));
            EXPECT_FALSE(next.setAsidePath());
            EXPECT_EQ(next.text("appLanguage"), "en");
            EXPECT_EQ(next.boolean("startAtLogin"), true);
        }
    });
}

TEST_F(QSettingsUserDefaultsTest, AWriteThatFailsIsReportedAndTheNextOneThatWorksIsNot) {
    testing::asUnprivileged(folder(), [&] {
        const QString folder = path("config");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/defaults.ini");
        Warnings warnings;
        QSettingsUserDefaults defaults(file);
        defaults.setText("appLanguage", "en");
        EXPECT_EQ(warnings.take(), std::vector<std::string>{});

        // The new file is made beside the old one and renamed over it: a folder that takes no new
        // file takes no write.
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        defaults.setText("appLanguage", "zh-Hans");
        EXPECT_EQ(warnings.take().size(), 1u);

        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
        defaults.setBoolean("startAtLogin", true);
        EXPECT_EQ(warnings.take(), std::vector<std::string>{});
        QSettingsUserDefaults next(restarted(file));
        EXPECT_EQ(next.text("appLanguage"), "zh-Hans");
        EXPECT_EQ(next.boolean("startAtLogin"), true);
    });
}

}  // namespace
}  // namespace quillbeam
