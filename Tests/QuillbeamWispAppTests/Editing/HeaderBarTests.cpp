// The header bar: the device chip by pad link, the device popover with its Refresh, the settings
// button and the badge that does nothing.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Overlays/Popover.hpp"
#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/DevicePopover.hpp"
#include "QuillbeamWispApp/Screens/Editing/HeaderBar.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quillbeam {
namespace {

using testing::EditingScreenTest;
using testing::near;
using testing::pixelAt;
using testing::render;

class HeaderBarTest : public EditingScreenTest {
protected:
    SurfaceButton& chip() { return screen->headerBar().deviceChip(); }
    QColor chipDot(qreal dpr) {
        // The dot's centre: 12 pt of padding, then half of the 6 pt dot.
        return pixelAt(render(chip(), dpr), QPointF(15, chip().height() / 2.0));
    }
    void openDevicePopover() {
        click(chip());
        ASSERT_TRUE(screen->devicePopover().isOpen());
    }
    PaintedText& popoverText(const char* name) { return testing::find<PaintedText>(*screen, name); }
    bool padRowShown() { return testing::find(*screen, "editing.devicePopover.pad").isVisible(); }
};

struct LinkCase {
    const char* name;
    std::function<void(testing::EditingWorld&)> connect;
    const char* chipTitle;
    const DynamicColor* dot;
    const char* popoverPad;  // nullptr: the "no Tryad" title and no dot
    const char* popoverDetail;
};

class ChipByLinkTest : public HeaderBarTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ChipByLinkTest, TitleDotAndPopoverFollowTheLink) {
    const LinkCase& link = GetParam();
    link.connect(*world);
    settleScreen();

    EXPECT_EQ(chip().accessibleName().toStdString(), link.chipTitle);
    EXPECT_EQ(chip().currentText().toStdString(), link.chipTitle);
    for (const qreal dpr : {1.0, 2.0}) {
        EXPECT_TRUE(near(chipDot(dpr), link.dot->on(&chip()))) << dpr << " " << chipDot(dpr).name().toStdString();
    }
    // The chip keeps its ideal size: its title is never cut.
    EXPECT_EQ(chip().size(), chip().sizeHint());

    openDevicePopover();
    EXPECT_EQ(popoverText("editing.devicePopover.section").text(), "DEVICE");
    EXPECT_EQ(popoverText("editing.devicePopover.detail").text().toStdString(), link.popoverDetail);
    if (link.popoverPad != nullptr) {
        EXPECT_TRUE(padRowShown());
        EXPECT_EQ(testing::find(*screen, "editing.devicePopover.pad").accessibleName().toStdString(), link.popoverPad);
        EXPECT_FALSE(popoverText("editing.devicePopover.none").isVisible());
    } else {
        EXPECT_FALSE(padRowShown());
        EXPECT_TRUE(popoverText("editing.devicePopover.none").isVisible());
        EXPECT_EQ(popoverText("editing.devicePopover.none").text(), "No Tryad detected");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ChipByLinkTest,
    ::testing::Values(
        LinkCase{"none", [](testing::EditingWorld&) {}, "No Tryad detected", &Theme::muted, nullptr,
                 "Nothing on USB or Bluetooth. You can still record and edit — connect the cable to write."},
        LinkCase{"bluetooth", [](testing::EditingWorld& w) { w.plug(SimDeviceSpec::tryadBluetooth()); },
                 "Tryad-P · wireless", &Theme::brandSoft, "Tryad-P",
                 "Connected over Bluetooth. Recording and editing work — plug in the USB cable to write."},
        LinkCase{"usb", [](testing::EditingWorld& w) { w.plug(SimDeviceSpec::tryadUsb()); },
                 "Tryad · USB — ready to write", &Theme::good, "Tryad", "USB cable connected — Write to pad is ready."},
        // The cable wins over Bluetooth, whichever is listed first.
        LinkCase{"both",
                 [](testing::EditingWorld& w) {
                     w.plug(SimDeviceSpec::tryadBluetooth());
                     w.plug(SimDeviceSpec::tryadUsb());
                 },
                 "Tryad · USB — ready to write", &Theme::good, "Tryad",
                 "USB cable connected — Write to pad is ready."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeaderBarTest, RefreshKeepsThePopoverOpenAndRedrawsItsLink) {
    openDevicePopover();
    ASSERT_FALSE(padRowShown());
    // Plugged, but no hot-plug callback yet: only Refresh can tell.
    world->world.plug(SimDeviceSpec::tryadBluetooth());

    click(part<SurfaceButton>("editing.devicePopover.refresh"));

    EXPECT_TRUE(screen->devicePopover().isOpen());
    EXPECT_TRUE(screen->viewState().showDevicePopover());
    EXPECT_TRUE(padRowShown());
    EXPECT_EQ(popoverText("editing.devicePopover.detail").text(),
              "Connected over Bluetooth. Recording and editing work — plug in the USB cable to write.");
    EXPECT_EQ(chip().currentText(), "Tryad-P · wireless");
    // The panel took the redrawn section's height.
    QWidget& content = *screen->devicePopover().content();
    EXPECT_EQ(screen->devicePopover().panelGeometry().height(), content.sizeHint().height());
    EXPECT_EQ(content.height(), content.sizeHint().height());
}

TEST_F(HeaderBarTest, AnOpenPopoverSpeaksTheNewLanguageAtOnce) {
    world->plug(SimDeviceSpec::tryadUsb());
    openDevicePopover();
    world->settings.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(popoverText("editing.devicePopover.section").text(), "设备");
    EXPECT_EQ(popoverText("editing.devicePopover.detail").text(), "USB 线已连接 — 可以写入键盘。");
    EXPECT_EQ(testing::find(*screen, "editing.devicePopover.pad").accessibleName(), "Tryad");
    EXPECT_EQ(part<SurfaceButton>("editing.devicePopover.refresh").accessibleName(), "刷新");
    EXPECT_EQ(chip().accessibleName(), "Tryad · USB — 可写入");
    EXPECT_TRUE(screen->devicePopover().isOpen());
}

TEST_F(HeaderBarTest, PopoversOpenBelowTheirButtonAndCloseOnAClickElsewhere) {
    openDevicePopover();
    const QRect chipRect = testing::geometryIn(chip(), *screen);
    const QRect panel = screen->devicePopover().panelGeometry();
    EXPECT_GT(panel.top(), chipRect.bottom());
    EXPECT_LE(panel.left(), chipRect.center().x());
    EXPECT_GE(panel.right(), chipRect.center().x());
    EXPECT_EQ(panel.width(), DevicePopover::panelWidth);

    click(*screen, QPoint(600, 400));
    EXPECT_FALSE(screen->devicePopover().isOpen());
    EXPECT_FALSE(screen->viewState().showDevicePopover());

    SurfaceButton& gear = screen->headerBar().settingsButton();
    click(gear);
    ASSERT_TRUE(screen->settingsPopover().isOpen());
    EXPECT_TRUE(screen->viewState().showSettingsPopover());
    EXPECT_GT(screen->settingsPopover().panelGeometry().top(), testing::geometryIn(gear, *screen).bottom());
    // Its own button toggles it shut.
    click(gear);
    EXPECT_FALSE(screen->settingsPopover().isOpen());
    EXPECT_FALSE(screen->viewState().showSettingsPopover());
}

TEST_F(HeaderBarTest, ALongEnumeratedNameWidensTheChipInsteadOfCuttingIt) {
    const int before = chip().width();
    world->plug(SimDeviceSpec::tryadBluetooth(1256, 28705, "Tryad-P of the second floor meeting room"));
    settleScreen();

    EXPECT_EQ(chip().currentText(), "Tryad-P of the second floor meeting room · wireless");
    EXPECT_GT(chip().width(), before);
    EXPECT_EQ(chip().size(), chip().sizeHint());
    // The gear and the badge keep their place at the trailing edge.
    const QRect badge = testing::geometryIn(screen->headerBar().activeBadge(), *screen);
    EXPECT_EQ(badge.right() + 1, screen->width() - 22);
    EXPECT_LT(testing::geometryIn(chip(), *screen).right(),
              testing::geometryIn(screen->headerBar().settingsButton(), *screen).left());
}

TEST_F(HeaderBarTest, ALongNameInThePopoverKeepsItsDotAndIsCutAtItsEnd) {
    world->plug(SimDeviceSpec::tryadBluetooth(1256, 28705, "Tryad-P of the second floor meeting room"));
    settleScreen();
    openDevicePopover();
    auto& row = testing::find<ContentLabel>(*screen, "editing.devicePopover.pad");
    QWidget& panel = *screen->devicePopover().content();
    const QRect inPanel = testing::geometryIn(row, panel);
    EXPECT_EQ(inPanel.left(), 16);
    EXPECT_LE(inPanel.right() + 1, panel.width() - 16);
    EXPECT_TRUE(row.shownText().startsWith("Tryad-P of the")) << row.shownText().toStdString();
    EXPECT_TRUE(row.shownText().endsWith(QChar(0x2026))) << row.shownText().toStdString();
    EXPECT_EQ(row.accessibleName(), "Tryad-P of the second floor meeting room");
    for (const qreal dpr : {1.0, 2.0}) {
        // The dot at the row's leading edge.
        EXPECT_TRUE(near(pixelAt(render(row, dpr), QPointF(3, row.height() / 2.0)), Theme::brandSoft.on(&row))) << dpr;
    }
}

TEST_F(HeaderBarTest, TheActiveBadgeDoesNothing) {
    const auto writesBefore = world->defaults.writes().size();
    const auto selectedBefore = world->mapping.selectedKeyId();
    SurfaceButton& badge = screen->headerBar().activeBadge();
    EXPECT_EQ(badge.accessibleName(), "Active");
    click(badge);
    EXPECT_FALSE(screen->devicePopover().isOpen());
    EXPECT_FALSE(screen->settingsPopover().isOpen());
    EXPECT_FALSE(screen->sheetLayer().isPresented());
    EXPECT_EQ(world->defaults.writes().size(), writesBefore);
    EXPECT_EQ(world->mapping.selectedKeyId(), selectedBefore);
}

TEST_F(HeaderBarTest, BarAndButtonsHaveTheirSizes) {
    HeaderBar& bar = screen->headerBar();
    EXPECT_EQ(testing::geometryIn(bar, *screen), QRect(0, 0, screen->width(), bar.height()));
    EXPECT_EQ(screen->headerBar().settingsButton().size(), QSize(31, 31));
    EXPECT_EQ(testing::geometryIn(testing::find(*screen, "editing.header.wordmark"), *screen).left(), 22);
    const QImage image = render(bar, 2);
    EXPECT_TRUE(near(pixelAt(image, QPointF(300, bar.height() - 0.5)), Theme::stroke.on(&bar)));
    EXPECT_TRUE(near(pixelAt(image, QPointF(300, bar.height() - 1.5)), Theme::panel.on(&bar)));
}

}  // namespace
}  // namespace quillbeam
