// The write panel: its button, the status line of every outcome, the explanation, and the pad
// link clearing a needPad status only when it becomes USB.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Screens/Editing/ModeTabs.hpp"
#include "QuillbeamWispApp/Screens/Editing/PortableWritePanel.hpp"
#include "QuillbeamWispApp/Screens/Editing/RightColumn.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::EditingScreenTest;
using WriteStatus = PortableWriteViewModel::WriteStatus;

const std::string kHelper =
    "Writes every mode (P/M/R) in one go — USB cable needed. The bindings then work over Bluetooth; over the cable "
    "itself the pad keeps its factory keys.";
const std::string kNeedPad = "Plug in / reconnect the Tryad via USB (replug if unresponsive)";

KeyMapping bind(int key, Output output) { return {key, std::move(output), std::nullopt}; }
Output commandC() { return Output::chord({Modifier::command}, Key("c")); }
// The pad's firmware has no F keys.
Output f1() { return Output::chord({}, Key("f1")); }

class WritePanelTest : public EditingScreenTest {
protected:
    PortableWritePanel& panel() { return screen->rightColumn().writePanel(); }
    SurfaceButton& button() { return panel().writeButton(); }
    PaintedText& status() { return panel().statusLine(); }

    // Binds the mode's profile in the list (not the edited one unless it is that mode).
    void bindInList(const std::string& mode, std::vector<KeyMapping> mappings) {
        Profile profile = world->profileNamed(mode).value();
        profile.mappings = std::move(mappings);
        world->profiles.update(profile);
        if (world->mapping.profile().id == profile.id) world->mapping.switchProfile(profile);
    }
    // Clicks the button and lets the write run to its published outcome.
    void write() {
        click(button());
        world->finishWrite();
        settleScreen();
    }
    std::string line() { return status().isVisible() ? status().text().toStdString() : std::string(); }
};

TEST_F(WritePanelTest, BeforeAnyWriteOnlyTheButtonAndTheExplanationShow) {
    EXPECT_FALSE(status().isVisible());
    EXPECT_TRUE(button().isEnabled());
    EXPECT_EQ(button().accessibleName(), "Write to pad");
    EXPECT_EQ(panel().helperText().text().toStdString(), kHelper);
    EXPECT_EQ(panel().helperText().textColor(), withOpacity(Theme::muted.on(&panel()), 0.8));
    EXPECT_EQ(button().looks().fill, SurfaceLooks::Fill::gradient);
}

TEST_F(WritePanelTest, WhileWritingTheButtonIgnoresClicksAndTheLineReadsWriting) {
    bindInList("P", {bind(1, commandC())});
    click(button());
    EXPECT_EQ(line(), "Writing…");
    EXPECT_FALSE(button().isEnabled());
    // It looks disabled: its gradient faded, letting what lies behind show through.
    const auto edge = [this] { return testing::pixelAt(testing::render(button(), 2), QPointF(4, button().height() / 2.0)); };
    EXPECT_FALSE(testing::near(edge(), Theme::brandHi.on(&button()), 40));
    // The write waits on the background work: nothing of it ran on the screen's thread.
    EXPECT_TRUE(world->padLink->writes().empty());
    click(button());
    EXPECT_EQ(world->world.manualBackground().queuedCount(), 1u);

    world->finishWrite();
    settleScreen();
    EXPECT_EQ(world->padLink->writes().size(), 1u);
    EXPECT_EQ(line(), "Written P ✓ (firmware 1.2.0)");
    EXPECT_TRUE(button().isEnabled());
    EXPECT_TRUE(testing::near(edge(), Theme::brandHi.on(&button()), 10));
}

// Another panel of the process still writes over the same link, one whose window was closed, say.
TEST_F(WritePanelTest, WhileAnotherWriteHoldsThePortTheButtonWaitsAndTheLineSaysSo) {
    bindInList("P", {bind(1, commandC())});
    PortableWriteViewModel other(world->padLink, world->loop, world->world.manualBackground());
    other.writeAll({{"M", {bind(2, commandC())}}});

    click(button());
    EXPECT_EQ(line(), "Waiting for the write already running to finish…");
    EXPECT_FALSE(button().isEnabled());
    world->finishWrite();  // the other write ends; this one starts
    settleScreen();
    EXPECT_EQ(line(), "Writing…");
    EXPECT_FALSE(button().isEnabled());
    world->finishWrite();
    settleScreen();
    EXPECT_EQ(line(), "Written P ✓ (firmware 1.2.0)");
    EXPECT_TRUE(button().isEnabled());
    EXPECT_EQ(world->padLink->writes().size(), 2u);
}

TEST_F(WritePanelTest, TheButtonStaysWhereItWasClickedWhateverTheLineReads) {
    const auto where = [this] { return testing::geometryIn(button(), *screen); };
    const QRect idle = where();
    bindInList("P", {bind(1, commandC())});
    click(button());
    settleScreen();
    ASSERT_EQ(line(), "Writing…");
    EXPECT_EQ(where(), idle);
    world->finishWrite();
    settleScreen();
    ASSERT_EQ(line(), "Written P ✓ (firmware 1.2.0)");
    EXPECT_EQ(where(), idle);
    world->padLink->failWith(TryadError::noPort());
    write();
    ASSERT_EQ(line(), kNeedPad);
    EXPECT_EQ(where(), idle);
    world->padLink->failWith(TryadError::io("open /dev/ttyACM0: Permission denied"));
    write();
    ASSERT_EQ(panel().writeVM().status().kind(), WriteStatus::Kind::error);
    EXPECT_EQ(where(), idle);
}

TEST_F(WritePanelTest, EveryModeWrittenShowsEachTicked) {
    bindInList("P", {bind(1, commandC())});
    bindInList("M", {bind(2, commandC())});
    bindInList("R", {bind(3, Output::sequence({Key("a")}))});
    world->padLink->answerFirmware("2.0.1-beta");
    write();
    EXPECT_EQ(line(), "Written P ✓ · M ✓ · R ✓ (firmware 2.0.1-beta)");
}

TEST_F(WritePanelTest, SkippedKeysAreListedPerModeAndAnEmptyModeIsLeftOut) {
    bindInList("P", {bind(1, commandC())});
    bindInList("M", {bind(3, f1()), bind(1, commandC()), bind(2, f1())});
    write();
    EXPECT_EQ(line(), "Written P ✓ · M — keys 2, 3 skipped (no firmware equivalent) (firmware 1.2.0)");
    EXPECT_EQ(panel().writeVM().status(), WriteStatus::done("1.2.0", {"P", "M"}, {{"M", {2, 3}}}));
    EXPECT_EQ(status().textColor(), Theme::muted.on(&status()));

    // Re-labelled at once in the other language; mode ids and firmware stay as they are.
    world->settings.setLanguage(AppLanguage::zhHans);
    settleScreen();
    EXPECT_EQ(line(), "已写入 P ✓ · M — 按键 2, 3 已跳过（固件不支持）（固件 1.2.0）");
}

TEST_F(WritePanelTest, ThePadNeededLineGoesWhenThePadIsCabledButNotOverBluetooth) {
    bindInList("P", {bind(1, commandC())});
    world->padLink->failWith(TryadError::noPort());
    write();
    EXPECT_EQ(line(), kNeedPad);

    world->plug(SimDeviceSpec::tryadBluetooth());
    settleScreen();
    ASSERT_EQ(world->deviceList.padLink().kind(), PadLink::Kind::wireless);
    EXPECT_EQ(line(), kNeedPad);

    world->plug(SimDeviceSpec::tryadUsb());
    settleScreen();
    ASSERT_EQ(world->deviceList.padLink().kind(), PadLink::Kind::usb);
    EXPECT_FALSE(status().isVisible());
    EXPECT_EQ(panel().writeVM().status(), WriteStatus::idle());
}

TEST_F(WritePanelTest, ALinkAlreadyOnUsbLeavesOtherStatusesAlone) {
    world->plug(SimDeviceSpec::tryadUsb());
    write();  // nothing bound
    EXPECT_EQ(line(), "Nothing to write yet — record a key first.");
    world->unplug(world->world.plug(SimDeviceSpec::tryadBluetooth()));
    world->settle();
    settleScreen();
    EXPECT_EQ(line(), "Nothing to write yet — record a key first.");
    EXPECT_TRUE(world->padLink->writes().empty());
}

struct FailureCase {
    const char* name;
    TryadError failure;
    std::string shown;
};

class WriteFailureTest : public WritePanelTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailureTest, EachFailureHasItsLine) {
    bindInList("R", {bind(1, commandC())});
    world->padLink->failWith(GetParam().failure);
    write();
    EXPECT_EQ(line(), GetParam().shown);
    EXPECT_TRUE(button().isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WriteFailureTest,
    ::testing::Values(FailureCase{"noPort", TryadError::noPort(), kNeedPad},
                      FailureCase{"dormant", TryadError::dormant(), kNeedPad},
                      FailureCase{"silentAfterWriting", TryadError::healthCheckFailed(),
                                  "Pad stopped responding mid-write — reconnect (replug) the Tryad and try again."},
                      // The system's words, in a sentence of what was done to which port.
                      FailureCase{"io", TryadError::io(TryadError::Operation::open, "/dev/ttyACM0", "Permission denied"),
                                  "Couldn't open the pad's port /dev/ttyACM0: Permission denied."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WritePanelTest, TheStatusStaysAcrossTabsAndSelections) {
    bindInList("P", {bind(1, commandC())});
    write();
    const std::string shown = line();
    PortableWriteViewModel* writer = &panel().writeVM();
    click(*screen->modeTabs().tabs().at(1));
    world->mapping.select(2);
    settleScreen();
    EXPECT_EQ(line(), shown);
    EXPECT_EQ(&panel().writeVM(), writer);
}

TEST_F(WritePanelTest, TheEditedProfilesLiveMappingsAreWrittenAndTheOthersFromTheList) {
    bindInList("M", {bind(2, commandC())});
    // The editor's copy of P holds a binding the list has not received.
    Profile edited = world->mapping.profile();
    edited.mappings = {bind(3, Output::sequence({Key("b")}))};
    world->mapping.switchProfile(edited);
    ASSERT_TRUE(world->profileNamed("P")->mappings.empty());

    write();
    EXPECT_EQ(line(), "Written P ✓ · M ✓ (firmware 1.2.0)");
    const auto writes = world->padLink->writes();
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes.front().size(), 2u);
    EXPECT_NE(writes.front()[0].find(R"("k":3)"), std::string::npos);
    EXPECT_NE(writes.front()[0].find(R"("s":"P")"), std::string::npos);
    EXPECT_NE(writes.front()[1].find(R"("s":"M")"), std::string::npos);
}

TEST_F(WritePanelTest, ALongLineWrapsWithinThePanel) {
    bindInList("P", {bind(1, commandC())});
    bindInList("M", {bind(1, f1()), bind(2, f1()), bind(3, f1())});
    write();
    EXPECT_GT(status().height(), 2 * Fonts::Metrics(status().textFont()).height() - 2);
    EXPECT_EQ(status().width(), 312 - 28);
    const QRect helper = testing::geometryIn(panel().helperText(), panel());
    EXPECT_EQ(helper.top(), testing::geometryIn(status(), panel()).bottom() + 1 + 8);
    EXPECT_EQ(helper.bottom() + 1 + 14, panel().height());
}

}  // namespace
}  // namespace quillbeam
