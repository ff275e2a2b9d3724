// The discovery sheet as the editing screen presents it, walking a real discovery on the simulated
// desktop: each step's texts in both languages, the error line, buttons that stay enabled during a
// capture, and every way of closing.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Overlays/Popover.hpp"
#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/DiscoverySheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using testing::processPending;
using Step = DiscoveryViewModel::Step;

class DiscoverySheetTest : public testing::EditingScreenTest {
protected:
    // As the stage's discover button does it: a fresh wizard with a fresh capturer, then the flag.
    DiscoverySheet& open(const std::string& modeId) {
        screen->viewState().openDiscovery(std::make_unique<DiscoveryViewModel>(
            modeId, world->engine, std::make_shared<IOKitKeyCapturer>(world->loop, world->world, world->log),
            world->wizardEnumerator, world->signatures, std::vector<int>{1, 2, 3}));
        processPending();
        return sheet();
    }
    DiscoverySheet& sheet() { return testing::find<DiscoverySheet>(*screen, QStringLiteral("editing.discoverySheet")); }
    DiscoveryViewModel& wizard() { return *screen->viewState().discoveryVM(); }
    bool shown() { return screen->sheetLayer().isPresented() && screen->viewState().showDiscovery(); }

    static QString name(const std::string& part) { return QString::fromStdString("editing.discoverySheet." + part); }
    PaintedText& text(const std::string& part) { return testing::find<PaintedText>(sheet(), name(part)); }
    SurfaceButton& button(const std::string& part) { return testing::find<SurfaceButton>(sheet(), name(part)); }
    bool visible(const std::string& part) { return testing::find(sheet(), name(part)).isVisible(); }

    // The pad in mode M over Bluetooth under the registry's identity of that mode.
    SimDeviceId plugPadInModeM() { return world->plug(SimDeviceSpec::tryadBluetooth(1452, 544, "Tryad-M")); }

    // Presses (all down, then all up) on the pad, then lets the capture settle.
    void pressOnPad(SimDeviceId pad, const std::vector<HidUsagePair>& keys) {
        for (const HidUsagePair key : keys) world->world.press(pad, key);
        for (const HidUsagePair key : keys) world->world.release(pad, key);
        loop.advance(1s);
        processPending();
    }
    void captureThroughTheSheet(SimDeviceId pad, const std::vector<HidUsagePair>& keys) {
        click(button("pressKey.button"));
        pressOnPad(pad, keys);
    }

    // Every text of the sheet that shows, by part.
    std::map<std::string, std::string> shownTexts() {
        std::map<std::string, std::string> texts;
        const QString prefix = name("");
        for (QWidget* widget : sheet().findChildren<QWidget*>()) {
            if (!widget->isVisible() || !widget->objectName().startsWith(prefix)) continue;
            const std::string part = widget->objectName().mid(prefix.size()).toStdString();
            if (auto* painted = qobject_cast<PaintedText*>(widget)) texts[part] = painted->text().toStdString();
            if (auto* pressable = qobject_cast<SurfaceButton*>(widget)) {
                texts[part] = pressable->currentText().toStdString();
            }
        }
        return texts;
    }
};

// ---- Texts per step and language

struct StepTexts {
    const char* name;
    std::function<void(DiscoverySheetTest&)> walk;  // from the opened sheet to the step
    std::map<std::string, std::string> en;
    std::map<std::string, std::string> zh;
};

void PrintTo(const StepTexts& step, std::ostream* os) { *os << step.name; }

class StepTextsTest : public DiscoverySheetTest, public ::testing::WithParamInterface<StepTexts> {
public:
    using DiscoverySheetTest::button;
    using DiscoverySheetTest::captureThroughTheSheet;
    using DiscoverySheetTest::click;
    using DiscoverySheetTest::plugPadInModeM;
    using DiscoverySheetTest::wizard;
};

TEST_P(StepTextsTest, EveryShownTextIsThisStepsInTheCurrentLanguage) {
    const StepTexts& step = GetParam();
    open("M");
    step.walk(*this);
    EXPECT_EQ(shownTexts(), step.en);
    // Accessible names follow the texts.
    EXPECT_EQ(button("close").accessibleName(), "Close");

    world->settings.setLanguage(AppLanguage::zhHans);
    processPending();
    EXPECT_EQ(shownTexts(), step.zh);
    EXPECT_EQ(button("close").accessibleName(), "关闭");
}

const std::map<std::string, std::string> kHeaderEn{{"title", "Discover Mode M"}, {"close", "Close"}};
const std::map<std::string, std::string> kHeaderZh{{"title", "识别模式 M"}, {"close", "关闭"}};

std::map<std::string, std::string> with(std::map<std::string, std::string> texts,
                                        const std::map<std::string, std::string>& header) {
    texts.insert(header.begin(), header.end());
    return texts;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepTextsTest,
    ::testing::Values(
        StepTexts{"FlipSwitch",
                  [](DiscoverySheetTest&) {},
                  with({{"flipSwitch.title", "Flip the switch to M"},
                        {"flipSwitch.detail", "Slide the Tryad's P/M/R switch to M, then confirm it's connected."},
                        {"flipSwitch.button", "Check connection"}},
                       kHeaderEn),
                  with({{"flipSwitch.title", "将开关拨到 M"},
                        {"flipSwitch.detail", "将 Tryad 的 P/M/R 开关拨到 M，并确认已连接。"},
                        {"flipSwitch.button", "检查连接"}},
                       kHeaderZh)},
        StepTexts{"PressKey2",
                  [](DiscoverySheetTest& base) {
                      auto& test = static_cast<StepTextsTest&>(base);
                      const SimDeviceId pad = test.plugPadInModeM();
                      test.click(test.button("flipSwitch.button"));
                      test.captureThroughTheSheet(pad, {SimUsage::letter('k')});
                      ASSERT_EQ(test.wizard().step(), Step::pressKey(2));
                  },
                  with({{"pressKey.title", "Press Key 2 on your Tryad"},
                        {"pressKey.detail", "Press and release Key 2."},
                        {"pressKey.button", "Capture Key 2"}},
                       kHeaderEn),
                  with({{"pressKey.title", "按下 Tryad 上的按键 2"},
                        {"pressKey.detail", "按下并松开按键 2。"},
                        {"pressKey.button", "捕捉按键 2"}},
                       kHeaderZh)},
        StepTexts{"Listening",
                  [](DiscoverySheetTest& base) {
                      auto& test = static_cast<StepTextsTest&>(base);
                      test.plugPadInModeM();
                      test.click(test.button("flipSwitch.button"));
                      test.click(test.button("pressKey.button"));
                      ASSERT_TRUE(test.wizard().isCapturing());
                  },
                  with({{"pressKey.title", "Press Key 1 on your Tryad"},
                        {"pressKey.detail", "Listening…"},
                        {"pressKey.button", "Listening…"}},
                       kHeaderEn),
                  with({{"pressKey.title", "按下 Tryad 上的按键 1"},
                        {"pressKey.detail", "监听中…"},
                        {"pressKey.button", "监听中…"}},
                       kHeaderZh)},
        StepTexts{"Review",
                  [](DiscoverySheetTest& base) {
                      auto& test = static_cast<StepTextsTest&>(base);
                      const SimDeviceId pad = test.plugPadInModeM();
                      test.click(test.button("flipSwitch.button"));
                      test.captureThroughTheSheet(pad, {SimUsage::letter('k')});
                      test.captureThroughTheSheet(pad, {SimUsage::volumeDown});
                      test.captureThroughTheSheet(pad, {SimUsage::leftControl, SimUsage::letter('c')});
                      ASSERT_EQ(test.wizard().step(), Step::review());
                  },
                  with({{"review.heading", "Captured"},
                        {"review.key1", "Key 1"},
                        {"review.label1", "K"},
                        {"review.key2", "Key 2"},
                        {"review.label2", "Volume Down"},
                        {"review.key3", "Key 3"},
                        {"review.label3", "Left Control"},
                        {"review.button", "Save Mode M"}},
                       kHeaderEn),
                  with({{"review.heading", "已捕捉"},
                        {"review.key1", "按键 1"},
                        {"review.label1", "K"},
                        {"review.key2", "按键 2"},
                        {"review.label2", "音量 −"},
                        {"review.key3", "按键 3"},
                        {"review.label3", "Left Control"},
                        {"review.button", "保存模式 M"}},
                       kHeaderZh)},
        StepTexts{"Done",
                  [](DiscoverySheetTest& base) {
                      auto& test = static_cast<StepTextsTest&>(base);
                      const SimDeviceId pad = test.plugPadInModeM();
                      test.click(test.button("flipSwitch.button"));
                      for (const char letter : {'j', 'k', 'l'}) test.captureThroughTheSheet(pad, {SimUsage::letter(letter)});
                      test.click(test.button("review.button"));
                      ASSERT_EQ(test.wizard().step(), Step::done());
                  },
                  with({{"done.title", "Mode M discovered."}, {"done.button", "Done"}}, kHeaderEn),
                  with({{"done.title", "模式 M 识别完成。"}, {"done.button", "完成"}}, kHeaderZh)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One discovery from the switch to Done

TEST_F(DiscoverySheetTest, ADiscoveryWalkedThroughTheSheetIsSavedAndDoneDismissesIt) {
    DiscoverySheet& opened = open("M");
    // Fixed size, centred over the screen.
    EXPECT_EQ(opened.size(), QSize(460, 380));
    EXPECT_EQ(screen->sheetLayer().sheetRect().center(), screen->rect().center());
    EXPECT_FALSE(visible("error"));
    const SimDeviceId pad = plugPadInModeM();

    click(button("flipSwitch.button"));
    ASSERT_EQ(wizard().step(), Step::pressKey(1));
    EXPECT_FALSE(visible("flipSwitch"));
    captureThroughTheSheet(pad, {SimUsage::letter('k')});
    captureThroughTheSheet(pad, {SimUsage::volumeUp});
    captureThroughTheSheet(pad, {SimUsage::leftControl, SimUsage::letter('c')});
    ASSERT_EQ(wizard().step(), Step::review());
    // Exactly the three key ids, in order, one under the other.
    EXPECT_THROW(text("review.key4"), std::runtime_error);
    EXPECT_LT(text("review.key1").y(), text("review.key2").y());
    EXPECT_LT(text("review.key2").y(), text("review.key3").y());
    EXPECT_EQ(text("review.label2").text(), "Volume Up");

    click(button("review.button"));
    ASSERT_EQ(wizard().step(), Step::done());
    ASSERT_EQ(world->signatures->load().size(), 1U);
    EXPECT_EQ(world->signatures->load().front().modeId, "M");
    EXPECT_FALSE(screen->viewState().discoveredModeIds().contains("M"));  // read again when the sheet goes

    click(button("done.button"));
    EXPECT_FALSE(shown());
    EXPECT_EQ(screen->viewState().discoveryVM(), nullptr);
    EXPECT_TRUE(screen->viewState().discoveredModeIds().contains("M"));
    EXPECT_THROW(sheet(), std::runtime_error);
}

TEST_F(DiscoverySheetTest, ASavedDiscoveryReachesThePadBeingEditedAtOnce) {
    // Paired only, in mode M: the registry knows no codes for its keys, so nothing can be bound yet.
    const SimDeviceId pad = plugPadInModeM();
    ASSERT_EQ(world->mapping.device().vendorId, 1452);
    world->mapping.select(2);
    settleScreen();
    auto& record = part<SurfaceButton>("editing.assignPanel.record");
    auto& choose = part<SurfaceButton>("editing.assignPanel.choose");
    ASSERT_FALSE(world->mapping.hasSignature(2));
    ASSERT_FALSE(record.isEnabled());

    open("M");
    click(button("flipSwitch.button"));
    captureThroughTheSheet(pad, {SimUsage::letter('j')});
    captureThroughTheSheet(pad, {SimUsage::volumeDown});
    captureThroughTheSheet(pad, {SimUsage::letter('l')});
    click(button("review.button"));
    ASSERT_EQ(wizard().step(), Step::done());
    const std::string stored = testing::readBytes(world->signatures->signaturesFile());
    EXPECT_NE(stored.find("\"modeId\": \"M\""), std::string::npos) << stored;

    // Still under the sheet, the edited pad has the codes, and the selection stays.
    for (const int key : {1, 2, 3}) EXPECT_TRUE(world->mapping.hasSignature(key)) << key;
    EXPECT_EQ(world->mapping.device().layout.keys[1].signature.codes,
              (std::vector<Key>{Key("volume_decrement", Key::Kind::consumerKeyCode)}));
    EXPECT_EQ(world->mapping.selectedKeyId(), 2);
    click(button("done.button"));
    settleScreen();
    EXPECT_TRUE(record.isEnabled());
    EXPECT_TRUE(choose.isEnabled());
}

TEST_F(DiscoverySheetTest, ASaveThatCannotWriteShowsTheSystemsReasonAndDiscoversNothing) {
    // A data directory that cannot be made: a file stands where its parent should be.
    testing::writeBytes(world->directory.path() / "blocker", "x");
    world->signatures->directory = world->directory.path() / "blocker" / "data";
    const SimDeviceId pad = plugPadInModeM();
    world->mapping.select(1);
    open("M");
    click(button("flipSwitch.button"));
    for (const char letter : {'j', 'k', 'l'}) captureThroughTheSheet(pad, {SimUsage::letter(letter)});
    click(button("review.button"));

    EXPECT_EQ(wizard().step(), Step::review());
    EXPECT_TRUE(visible("review"));
    ASSERT_TRUE(visible("error"));
    const std::string reason = std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_NE(text("error").text().toStdString().find(reason), std::string::npos) << text("error").text().toStdString();
    EXPECT_FALSE(world->mapping.hasSignature(1));

    click(button("close"));
    EXPECT_FALSE(screen->viewState().discoveredModeIds().contains("M"));
}

// ---- The error line

TEST_F(DiscoverySheetTest, AWizardErrorShowsInRedUnderTheHeaderAndGoesWhenTheWizardClearsIt) {
    open("R");
    click(button("flipSwitch.button"));
    ASSERT_TRUE(visible("error"));
    EXPECT_EQ(text("error").text(), "Couldn't see the pad in R mode — flip the switch to R and try again.");
    // Between the header and the step, which stays.
    EXPECT_TRUE(visible("flipSwitch"));
    EXPECT_GT(text("error").y(), text("title").geometry().bottom());
    EXPECT_LT(testing::geometryIn(text("error"), sheet()).bottom(),
              testing::find(sheet(), name("flipSwitch")).y());
    EXPECT_EQ(text("error").width(), DiscoverySheet::sheetWidth - 2 * 22);
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = testing::render(text("error"), dpr);
        EXPECT_TRUE(shows(image, text("error").rect(), platformRed(&text("error")), 40)) << dpr;
    }

    // The pad of mode P is accepted for R; the next check clears the error.
    const SimDeviceId pad = world->plug(SimDeviceSpec::tryadBluetooth());
    click(button("flipSwitch.button"));
    EXPECT_FALSE(visible("error"));
    EXPECT_TRUE(visible("pressKey"));

    // A capture that catches nothing: the error over the same step, then the next capture clears it.
    click(button("pressKey.button"));
    loop.advance(13s);
    processPending();
    ASSERT_TRUE(visible("error"));
    EXPECT_EQ(text("error").text(), "Didn't catch that key — press it again.");
    EXPECT_EQ(button("pressKey.button").currentText(), "Capture Key 1");
    captureThroughTheSheet(pad, {SimUsage::letter('q')});
    EXPECT_FALSE(visible("error"));
    EXPECT_EQ(wizard().step(), Step::pressKey(2));
}

// ---- Buttons during a capture

TEST_F(DiscoverySheetTest, TheCaptureButtonStaysEnabledAndASecondPressCapturesTheSameKeyAgain) {
    open("M");
    const SimDeviceId pad = plugPadInModeM();
    click(button("flipSwitch.button"));
    click(button("pressKey.button"));
    ASSERT_TRUE(wizard().isCapturing());
    EXPECT_TRUE(button("pressKey.button").isEnabled());
    EXPECT_TRUE(button("close").isEnabled());

    click(button("pressKey.button"));
    EXPECT_TRUE(wizard().isCapturing());
    EXPECT_EQ(wizard().step(), Step::pressKey(1));
    pressOnPad(pad, {SimUsage::letter('z')});
    EXPECT_FALSE(wizard().isCapturing());
    EXPECT_EQ(wizard().step(), Step::pressKey(2));
    EXPECT_EQ(wizard().label(1), "Z");
    EXPECT_EQ(button("pressKey.button").currentText(), "Capture Key 2");
}

TEST_F(DiscoverySheetTest, OfTwoOverlappingCapturesTheNewestSuppliesTheKeyAndTheOlderSaysNothing) {
    open("M");
    const SimDeviceId pad = plugPadInModeM();
    click(button("flipSwitch.button"));

    // Pressed again at once: the first capture, ended empty, is no failure.
    click(button("pressKey.button"));
    click(button("pressKey.button"));
    EXPECT_FALSE(visible("error"));
    EXPECT_EQ(text("pressKey.detail").text(), "Listening…");

    // Pad key 1, then "Listening…" again before the capture settles: the sheet still asks for key
    // 1, and what the newer capture hears is key 1's.
    world->world.press(pad, SimUsage::letter('j'));
    world->world.release(pad, SimUsage::letter('j'));
    processPending();
    click(button("pressKey.button"));
    EXPECT_EQ(wizard().step(), Step::pressKey(1));
    EXPECT_TRUE(wizard().captured().empty());
    EXPECT_FALSE(visible("error"));
    EXPECT_EQ(text("pressKey.title").text(), "Press Key 1 on your Tryad");
    EXPECT_EQ(text("pressKey.detail").text(), "Listening…");

    pressOnPad(pad, {SimUsage::letter('m')});
    EXPECT_EQ(wizard().step(), Step::pressKey(2));
    EXPECT_EQ(wizard().label(1), "M");
    EXPECT_FALSE(visible("error"));
    EXPECT_EQ(button("pressKey.button").currentText(), "Capture Key 2");
    captureThroughTheSheet(pad, {SimUsage::letter('n')});
    EXPECT_EQ(wizard().label(1), "M");
    EXPECT_EQ(wizard().label(2), "N");
}

// ---- Closing

class DiscoveryCloseTest;

struct Closing {
    const char* name;
    const char* atStep;  // "done" after saving, "capturing" while key 1 is captured
    std::function<void(DiscoveryCloseTest&)> close;
};

void PrintTo(const Closing& closing, std::ostream* os) { *os << closing.name; }

class DiscoveryCloseTest : public DiscoverySheetTest, public ::testing::WithParamInterface<Closing> {
public:
    using DiscoverySheetTest::button;
    using DiscoverySheetTest::click;
};

TEST_P(DiscoveryCloseTest, AnyWayOfClosingDropsTheWizardAndReadsTheDiscoveredModesAgain) {
    const Closing& closing = GetParam();
    open("M");
    const SimDeviceId pad = plugPadInModeM();
    click(button("flipSwitch.button"));
    if (std::string(closing.atStep) == "done") {
        for (const char letter : {'j', 'k', 'l'}) captureThroughTheSheet(pad, {SimUsage::letter(letter)});
        click(button("review.button"));
    } else {
        click(button("pressKey.button"));
        ASSERT_TRUE(wizard().isCapturing());
    }
    const bool saved = std::string(closing.atStep) == "done";

    closing.close(*this);
    processPending();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(screen->viewState().showDiscovery());
    EXPECT_EQ(screen->viewState().discoveryVM(), nullptr);
    EXPECT_EQ(screen->viewState().discoveredModeIds().contains("M"), saved);

    // A capture cut short by the close ends quietly, with the pad no longer paused: a press of the
    // pad reaches the applications as the engine's table says.
    world->world.takeDelivered();
    pressOnPad(pad, {SimUsage::letter('k')});
    loop.advance(13s);
    processPending();
    EXPECT_FALSE(world->world.takeDelivered().empty());
    EXPECT_FALSE(shown());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DiscoveryCloseTest,
    ::testing::Values(
        Closing{"CloseAfterSaving", "done", [](DiscoveryCloseTest& test) { test.click(test.button("close")); }},
        Closing{"DoneAfterSaving", "done", [](DiscoveryCloseTest& test) { test.click(test.button("done.button")); }},
        Closing{"EscapeAfterSaving", "done",
                [](DiscoveryCloseTest&) {
                    QWidget* focus = QApplication::focusWidget();
                    ASSERT_NE(focus, nullptr);
                    QTest::keyClick(focus, Qt::Key_Escape);
                }},
        Closing{"CloseWhileCapturing", "capturing", [](DiscoveryCloseTest& test) { test.click(test.button("close")); }},
        Closing{"EscapeWhileCapturing", "capturing",
                [](DiscoveryCloseTest&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillbeam
