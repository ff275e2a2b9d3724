#include "QuillbeamWispApp/Overlays/Popover.hpp"
#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillbeam {
namespace {

QPushButton* addButton(QWidget* parent, const QString& name, QPoint at) {
    auto* button = new QPushButton(name, parent);
    button->setObjectName(name);
    button->setGeometry(QRect(at, QSize(80, 28)));
    return button;
}

// A window with a toggle button, another button, and a popover under the toggle.
class PopoverTest : public ::testing::Test {
protected:
    PopoverTest() {
        toggle = addButton(&window, QStringLiteral("toggle"), QPoint(200, 20));
        other = addButton(&window, QStringLiteral("other"), QPoint(20, 300));
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("popoverContent"));
        content->setFixedSize(240, 120);
        inside = addButton(content, QStringLiteral("inside"), QPoint(16, 16));
        popover = new Popover(toggle, content);
        QObject::connect(toggle, &QPushButton::clicked, popover, [this] { popover->setOpen(!popover->isOpen()); });
        testing::showSettled(window, QSize(600, 400));
        window.activateWindow();
        testing::processPending();
    }

    QWidget window;
    QPushButton* toggle;
    QPushButton* other;
    QPushButton* inside;
    Popover* popover;
};

TEST_F(PopoverTest, OpensBelowItsButtonWithTheArrowOnTheButtonsCentre) {
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(popover->isOpen());
    EXPECT_TRUE(popover->isVisible());
    const QRect panel = popover->panelGeometry();
    EXPECT_EQ(panel.size(), QSize(240, 120));
    EXPECT_EQ(panel.top(), toggle->geometry().bottom() + 1 + Popover::gapBelowAnchor + Popover::arrowHeight);
    EXPECT_NEAR(panel.center().x(), toggle->geometry().center().x(), 1);
    // The arrow's tip is drawn right under the button's centre, in the panel's colour.
    const QImage image = testing::render(window, 2);
    const QPointF tip(toggle->geometry().center().x() + 0.5, toggle->geometry().bottom() + 1 + Popover::gapBelowAnchor + 4);
    EXPECT_EQ(testing::pixelAt(image, tip).rgb(), testing::pixelAt(image, QPointF(panel.center())).rgb());
}

TEST_F(PopoverTest, TheShadowFadesOutBeforeTheEdgesOfItsMargin) {
    popover->open();
    for (const int dpr : {1, 2}) {
        // The popover alone on a clear ground, without the window's background behind it.
        QImage image(popover->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        popover->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int strongest = 0;
        for (int x = 0; x < image.width(); ++x) {
            strongest = std::max({strongest, image.pixelColor(x, 0).alpha(), image.pixelColor(x, image.height() - 1).alpha()});
        }
        for (int y = 0; y < image.height(); ++y) {
            strongest = std::max({strongest, image.pixelColor(0, y).alpha(), image.pixelColor(image.width() - 1, y).alpha()});
        }
        EXPECT_LE(strongest, 1) << dpr;
        // The shadow itself is there, under the panel's bottom edge.
        const QRect panel = popover->panelGeometry().translated(-popover->pos());
        EXPECT_GT(testing::pixelAt(image, QPointF(panel.center().x(), panel.bottom() + 6)).alpha(), 8) << dpr;
    }
}

TEST_F(PopoverTest, StaysWithinTheWindowNearItsEdge) {
    toggle->move(540, 20);
    popover->open();
    const QRect panel = popover->panelGeometry();
    EXPECT_LE(panel.right(), window.width() - Popover::windowMargin);
    EXPECT_GE(panel.left(), Popover::windowMargin);
}

TEST_F(PopoverTest, AClickOutsideClosesItAndStillReachesWhatWasClicked) {
    QSignalSpy closed(popover, &Popover::closed);
    QSignalSpy otherClicked(other, &QPushButton::clicked);
    popover->open();
    QTest::mouseClick(inside, Qt::LeftButton);
    EXPECT_TRUE(popover->isOpen());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(popover->isOpen());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(otherClicked.count(), 1);
}

TEST_F(PopoverTest, ItsOwnButtonClosesItWithoutOpeningItAgain) {
    QSignalSpy closed(popover, &Popover::closed);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(popover->isOpen());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(closed.count(), 1);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(popover->isOpen());
}

TEST_F(PopoverTest, EscapeClosesIt) {
    QSignalSpy closed(popover, &Popover::closed);
    popover->open();
    inside->setFocus();
    QTest::keyClick(inside, Qt::Key_Escape);
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(closed.count(), 1);
    QTest::keyClick(other, Qt::Key_Escape);  // closed: Escape goes on as usual
    EXPECT_EQ(closed.count(), 1);
}

// A window with a control behind the sheet and a sheet of two controls.
class SheetLayerTest : public ::testing::Test {
protected:
    SheetLayerTest() {
        behind = addButton(&window, QStringLiteral("behind"), QPoint(20, 20));
        layer = new SheetLayer(&window);
        testing::showSettled(window, QSize(800, 600));
        window.activateWindow();
        testing::processPending();
    }

    QWidget* makeSheet() {
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("sheet"));
        sheet->setFixedSize(460, 380);
        auto* layout = new QVBoxLayout(sheet);
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("field"));
        auto* close = new QPushButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("close"));
        layout->addWidget(field);
        layout->addWidget(close);
        QObject::connect(close, &QPushButton::clicked, layer, &SheetLayer::dismiss);
        return sheet;
    }

    QWidget window;
    QPushButton* behind;
    SheetLayer* layer;
};

TEST_F(SheetLayerTest, ASheetStandsCentredOverTheDimmedWindowAndTakesTheClicksBehindIt) {
    QSignalSpy behindClicked(behind, &QPushButton::clicked);
    const QColor before = testing::pixelAt(testing::render(window, 1), {5, 5});
    layer->present(makeSheet());
    testing::processPending();
    EXPECT_EQ(layer->sheetRect(), QRect(170, 110, 460, 380));
    EXPECT_TRUE(layer->isVisible());
    const QColor dimmed = testing::pixelAt(testing::render(window, 1), {5, 5});
    EXPECT_LT(dimmed.lightness(), before.lightness());
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, behind->geometry().center());
    EXPECT_EQ(behindClicked.count(), 0);
}

TEST_F(SheetLayerTest, FocusStaysInsideTheSheet) {
    layer->present(makeSheet());
    testing::processPending();
    auto& field = testing::find<QLineEdit>(window, QStringLiteral("field"));
    auto& close = testing::find<QPushButton>(window, QStringLiteral("close"));
    EXPECT_EQ(QApplication::focusWidget(), &field);
    QTest::keyClick(&field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &close);
    QTest::keyClick(&close, Qt::Key_Tab);  // wraps round instead of reaching the window behind
    EXPECT_EQ(QApplication::focusWidget(), &field);
    QTest::keyClick(&field, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), &close);
    behind->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), &field);
}

TEST_F(SheetLayerTest, EscapeDismissesOnlyASheetThatAsksForIt) {
    QSignalSpy dismissed(layer, &SheetLayer::dismissed);
    layer->present(makeSheet(), SheetLayer::EscapeKey::ignored);
    testing::processPending();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(layer->isPresented());
    EXPECT_EQ(dismissed.count(), 0);

    layer->present(makeSheet(), SheetLayer::EscapeKey::dismisses);
    EXPECT_EQ(dismissed.count(), 1);  // the first sheet made way for the second
    testing::processPending();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(layer->isPresented());
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(dismissed.count(), 2);
}

TEST_F(SheetLayerTest, ItsOwnButtonDismissesItOnceAndTheWindowWorksAgain) {
    QSignalSpy dismissed(layer, &SheetLayer::dismissed);
    QSignalSpy behindClicked(behind, &QPushButton::clicked);
    layer->present(makeSheet());
    testing::processPending();
    QTest::mouseClick(&testing::find<QPushButton>(window, QStringLiteral("close")), Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 1);
    layer->dismiss();
    EXPECT_EQ(dismissed.count(), 1);
    testing::processPending();
    EXPECT_THROW(testing::find(window, QStringLiteral("sheet")), std::runtime_error);
    QTest::mouseClick(behind, Qt::LeftButton);
    EXPECT_EQ(behindClicked.count(), 1);
}

// The focus leaves the sheet while the layer is being destroyed; the layer must not answer that
// from its half-destroyed self (the sanitizer build reports it).
TEST_F(SheetLayerTest, DestroyedWhileItsSheetHoldsTheFocus) {
    layer->present(makeSheet());
    testing::processPending();
    ASSERT_EQ(QApplication::focusWidget(), &testing::find<QLineEdit>(window, QStringLiteral("field")));
    delete layer;
    testing::processPending();
    behind->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), behind);
}

TEST_F(SheetLayerTest, TheSheetStaysCentredWhenTheWindowResizes) {
    layer->present(makeSheet());
    window.resize(1000, 700);
    testing::processPending();
    EXPECT_EQ(layer->sheetRect(), QRect(270, 160, 460, 380));
    EXPECT_EQ(layer->geometry(), window.rect());
}

}  // namespace
}  // namespace quillbeam
