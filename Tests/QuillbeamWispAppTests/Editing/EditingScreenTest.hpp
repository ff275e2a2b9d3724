#pragma once

// The fixture of the editing-screen tests: the screen over the simulated world on a virtual
// clock, shown at the window's minimum size, with helpers to click its parts and read its pixels.

#include "QuillbeamWispAppTests/Editing/EditingWorld.hpp"

#include "QuillbeamWispApp/Screens/Editing/MappingScreen.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"

#include <QImage>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <ostream>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quillbeam::testing {

class EditingScreenTest : public ::testing::Test {
protected:
    static constexpr QSize windowSize{1000, 680};

    EditingScreenTest() { build(); }

    // A fresh world and screen, for tests that start from another language or stored list.
    void build(AppLanguage language = AppLanguage::en, const std::vector<Profile>& storedProfiles = {}) {
        screen.reset();
        world.reset();
        world = std::make_unique<EditingWorld>(loop, language, storedProfiles);
        screen = world->makeScreen();
        showSettled(*screen, windowSize);
    }

    template <typename T = QWidget>
    T& part(const char* objectName) {
        return find<T>(*screen, QString::fromLatin1(objectName));
    }

    // A left click in the middle of the widget, then whatever it posted.
    static void click(QWidget& widget) { click(widget, widget.rect().center()); }
    static void click(QWidget& widget, QPoint at) {
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
        processPending();
    }

    // Lays the screen out again after a change that happened outside a click.
    void settleScreen() {
        processPending();
        screen->layout()->activate();
        processPending();
    }

    // Whether some pixel inside `area` (logical, in the widget) is within `tolerance` of `color`.
    static bool shows(const QImage& image, QRect area, const QColor& color, int tolerance = 6) {
        const qreal dpr = image.devicePixelRatio();
        for (int y = static_cast<int>(area.top() * dpr); y < static_cast<int>((area.bottom() + 1) * dpr); ++y) {
            for (int x = static_cast<int>(area.left() * dpr); x < static_cast<int>((area.right() + 1) * dpr); ++x) {
                if (x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
                    near(image.pixelColor(x, y), color, tolerance)) {
                    return true;
                }
            }
        }
        return false;
    }

    ManualEventLoop loop;
    std::unique_ptr<EditingWorld> world;
    std::unique_ptr<MappingScreen> screen;
};

}  // namespace quillbeam::testing
