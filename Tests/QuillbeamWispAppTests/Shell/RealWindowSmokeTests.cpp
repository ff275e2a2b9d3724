// The built program in a real window: an X server of the test's own (Xvfb on a free display), the
// program started on it with a home, settings, data, runtime folder and session bus of its own, a
// screenshot of the screen, and in it the window titled "Quillbeam", which must show the onboarding.
// Skipped where the X tools are missing or the X server cannot start.

#include "QuillbeamWispAppTests/Platform/PrivateSessionBus.hpp"
#include "QuillbeamWispAppTests/Shell/ChildProcess.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamWispApp/Shell/AppRoot.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegion>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

constexpr int kToolTimeoutMs = 10000;
// The sanitizer build on a loaded machine takes its time to show the window.
constexpr int kWindowTimeoutMs = 60000;
const QString kWindowTitle = QStringLiteral("Quillbeam");

using testing::Child;

// The standard output of a tool that ran to a successful end, or absent.
std::optional<QByteArray> outputOf(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(kToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(kToolTimeoutMs);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
    return tool.readAllStandardOutput();
}

// The screen as xwd writes it: a big-endian header of 32-bit fields, the window name, the colour
// map, then rows of pixels in the image's own byte order. Only true-colour images of 24 or 32 bits
// per pixel, which is what a 24-bit screen gives.
QImage fromXwd(const QByteArray& data) {
    constexpr int kHeaderFields = 25;
    constexpr int kColourEntryBytes = 12;
    if (data.size() < kHeaderFields * 4) return {};
    const auto field = [&data](int index) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData()) + index * 4;
        return (quint32{bytes[0]} << 24) | (quint32{bytes[1]} << 16) | (quint32{bytes[2]} << 8) | quint32{bytes[3]};
    };
    const quint32 headerSize = field(0);
    const quint32 version = field(1);
    const quint32 format = field(2);  // 2: ZPixmap
    const int width = static_cast<int>(field(4));
    const int height = static_cast<int>(field(5));
    const quint32 byteOrder = field(7);  // 0: least significant byte first
    const quint32 bitsPerPixel = field(11);
    const qsizetype bytesPerLine = field(12);
    const std::array<quint32, 3> masks{field(14), field(15), field(16)};
    const quint32 colours = field(19);
    if (version != 7 || format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width <= 0 || height <= 0) {
        return {};
    }
    const qsizetype pixels = qsizetype{headerSize} + qsizetype{colours} * kColourEntryBytes;
    const qsizetype bytesPerPixel = bitsPerPixel / 8;
    if (bytesPerLine < width * bytesPerPixel || data.size() < pixels + bytesPerLine * height) return {};

    const auto channel = [](quint32 pixel, quint32 mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1U) == 0) ++shift;
        const quint32 top = mask >> shift;
        return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
    };
    QImage image(width, height, QImage::Format_RGB32);
    const auto* base = reinterpret_cast<const unsigned char*>(data.constData()) + pixels;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = base + y * bytesPerLine;
        for (int x = 0; x < width; ++x) {
            const unsigned char* at = row + x * bytesPerPixel;
            quint32 pixel = 0;
            for (qsizetype i = 0; i < bytesPerPixel; ++i) {
                const qsizetype shift = byteOrder == 0 ? i : bytesPerPixel - 1 - i;
                pixel |= quint32{at[i]} << (8 * shift);
            }
            image.setPixel(x, y, qRgb(channel(pixel, masks[0]), channel(pixel, masks[1]), channel(pixel, masks[2])));
        }
    }
    return image;
}

// One window directly below the root: without a window manager, every top-level window.
struct TopLevel {
    QString id;
    QString name;  // empty when it has none
    QRect frame;   // in screen coordinates
};

// The root's children as xwininfo lists them: id, name, class, size and offset, absolute offset.
std::vector<TopLevel> parseChildren(const QString& listing) {
    static const QRegularExpression line(
        QString::fromLatin1(R"re(^\s+(0x[0-9a-fA-F]+) (?:"(.*)"|\(has no name\)): \(.*\)\s+(\d+)x(\d+))re"
                            R"re(\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)re"));
    std::vector<TopLevel> windows;
    for (const QString& text : listing.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) continue;
        windows.push_back({match.captured(1), match.captured(2),
                           QRect(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(3).toInt(),
                                 match.captured(4).toInt())});
    }
    return windows;
}

class XDisplay {
public:
    XDisplay(QString display, QString xwininfo, QString xwd)
        : display_(std::move(display)), xwininfo_(std::move(xwininfo)), xwd_(std::move(xwd)) {}

    [[nodiscard]] std::vector<TopLevel> topLevels() const {
        const auto listing = outputOf(xwininfo_, {QStringLiteral("-display"), display_, QStringLiteral("-root"),
                                                  QStringLiteral("-children")});
        return listing ? parseChildren(QString::fromUtf8(*listing)) : std::vector<TopLevel>{};
    }

    [[nodiscard]] bool viewable(const TopLevel& window) const {
        const auto info = outputOf(xwininfo_, {QStringLiteral("-display"), display_, QStringLiteral("-id"), window.id});
        return info && info->contains("Map State: IsViewable");
    }

    [[nodiscard]] QImage screenshot() const {
        const auto dump =
            outputOf(xwd_, {QStringLiteral("-display"), display_, QStringLiteral("-root"), QStringLiteral("-silent")});
        return dump ? fromXwd(*dump) : QImage();
    }

private:
    QString display_;
    QString xwininfo_;
    QString xwd_;
};

bool near(QRgb pixel, const QColor& colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

struct Verdict {
    bool onboarding = false;
    std::string why;
};

// The onboarding, in either appearance: the window at least its minimum size, and where no other
// window covers it, mostly the window background (tinted by the glows and the dot grid), with the
// brand colour on the logo, the chips and the buttons, and the many colours of text and shading.
Verdict onboardingIn(const QImage& screen, const QRect& window, const QRegion& covered) {
    constexpr int kBackgroundTolerance = 28;
    constexpr int kBrandTolerance = 40;
    constexpr int kMinimumColours = 16;
    constexpr int kMinimumBrandPixels = 50;
    if (window.width() < AppRoot::minimumSize.width() || window.height() < AppRoot::minimumSize.height()) {
        return {false, "the window is " + std::to_string(window.width()) + "x" + std::to_string(window.height())};
    }
    const std::array<Appearance, 2> appearances{Appearance::dark, Appearance::light};
    std::array<long, 2> background{};
    std::array<long, 2> brand{};
    long visible = 0;
    QSet<QRgb> colours;
    const QRect area = window.intersected(screen.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (covered.contains(QPoint(x, y))) continue;
            const QRgb pixel = screen.pixel(x, y);
            ++visible;
            if (colours.size() < kMinimumColours) colours.insert(pixel);
            for (std::size_t i = 0; i < appearances.size(); ++i) {
                background[i] += near(pixel, Theme::ink.resolve(appearances[i]), kBackgroundTolerance) ? 1 : 0;
                brand[i] += near(pixel, Theme::brandHi.resolve(appearances[i]), kBrandTolerance) ||
                                    near(pixel, Theme::brand.resolve(appearances[i]), kBrandTolerance)
                                ? 1
                                : 0;
            }
        }
    }
    const std::size_t best = background[0] >= background[1] ? 0 : 1;
    const std::string counts = std::to_string(visible) + " pixels visible of " +
                               std::to_string(window.width() * window.height()) + ", " +
                               std::to_string(background[best]) + " of the background, " +
                               std::to_string(brand[best]) + " of the brand, " + std::to_string(colours.size()) +
                               "+ colours (" + (best == 0 ? "dark" : "light") + ")";
    if (visible * 5 < static_cast<long>(window.width()) * window.height()) return {false, "covered: " + counts};
    const bool shown = colours.size() >= kMinimumColours && background[best] * 10 >= visible * 3 &&
                       brand[best] >= kMinimumBrandPixels;
    return {shown, counts};
}

// The caller's environment less whatever leads to the user's desktop, session, bus or files.
QProcessEnvironment isolatedEnvironment(const std::filesystem::path& root, const QString& display,
                                        const QString& bus) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS",
                             "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME",
                             "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!bus.isEmpty()) environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    const std::array<std::pair<const char*, const char*>, 5> folders{{{"HOME", "home"},
                                                                      {"XDG_CONFIG_HOME", "config"},
                                                                      {"XDG_DATA_HOME", "data"},
                                                                      {"XDG_CACHE_HOME", "cache"},
                                                                      {"XDG_RUNTIME_DIR", "runtime"}}};
    for (const auto& [name, folder] : folders) {
        std::filesystem::create_directories(root / folder);
        environment.insert(QString::fromLatin1(name), QString::fromStdString((root / folder).string()));
    }
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    return environment;
}

class RealWindowSmokeTest : public testing::TemporaryDirectoryTest {};

TEST_F(RealWindowSmokeTest, TheProgramShowsTheOnboardingInARealWindowAndEndsWhenAsked) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    if (xvfb.isEmpty() || xwininfo.isEmpty() || xwd.isEmpty()) {
        GTEST_SKIP() << "the real-window smoke test needs Xvfb, xwininfo and xwd (Debian: xvfb, x11-utils, "
                        "x11-apps; scripts/install-deps.sh installs them)";
    }

    // The server picks a free display and writes its number on the given descriptor.
    Child server;
    server.process().start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp"), QStringLiteral("-noreset")});
    const bool announced = server.process().waitForStarted(kToolTimeoutMs) &&
                           QTest::qWaitFor([&server] { return server.process().canReadLine() || !server.running(); },
                                           kToolTimeoutMs);
    bool numbered = false;
    const int number = announced ? server.process().readLine().trimmed().toInt(&numbered) : 0;
    if (!numbered || !server.running()) {
        GTEST_SKIP() << "Xvfb could not start: " << server.process().readAllStandardError().toStdString();
    }
    const QString display = QStringLiteral(":%1").arg(number);
    const XDisplay screen(display, xwininfo, xwd);

    PrivateSessionBus bus;
    Child app;
    app.process().setProcessEnvironment(isolatedEnvironment(dir(), display, bus.running() ? bus.address() : QString()));
    app.process().start(QStringLiteral(QUILLBEAM_EXECUTABLE), {});
    ASSERT_TRUE(app.process().waitForStarted(kToolTimeoutMs)) << app.process().errorString().toStdString();

    // Polled until the onboarding is on the screen: the window shows and paints when it is ready.
    Verdict verdict{false, "no window titled \"Quillbeam\" was shown"};
    QImage shot;
    const bool shown = QTest::qWaitFor(
        [&] {
            if (!app.running()) return true;
            const std::vector<TopLevel> windows = screen.topLevels();
            const auto main = std::find_if(windows.begin(), windows.end(),
                                           [](const TopLevel& window) { return window.name == kWindowTitle; });
            if (main == windows.end() || !screen.viewable(*main)) return false;
            // Another window of the program (and none of anyone else's is here) may lie over it.
            QRegion covered;
            for (const TopLevel& window : windows) {
                if (window.id != main->id && window.frame.intersects(main->frame) && screen.viewable(window)) {
                    covered += window.frame;
                }
            }
            shot = screen.screenshot();
            if (shot.isNull()) {
                verdict = {false, "the screenshot could not be read"};
                return false;
            }
            verdict = onboardingIn(shot, main->frame, covered);
            return verdict.onboarding;
        },
        kWindowTimeoutMs);

    if (!shot.isNull()) {
        // For a person to look at.
        shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("real-window-smoke.png")));
    }
    ASSERT_TRUE(app.running()) << "the program ended by itself (exit code " << app.process().exitCode()
                               << "): " << app.process().readAllStandardError().toStdString();
    EXPECT_TRUE(shown && verdict.onboarding) << verdict.why;
    EXPECT_TRUE(app.end()) << "the program did not end on SIGTERM within " << Child::endTimeoutMs << " ms";
}

}  // namespace
}  // namespace quillbeam
