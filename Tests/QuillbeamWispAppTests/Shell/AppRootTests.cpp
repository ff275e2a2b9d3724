#include "QuillbeamWispAppTests/Shell/ShellWorld.hpp"

#include "QuillbeamWispApp/Shell/AppRoot.hpp"
#include "QuillbeamWispApp/Shell/AppServices.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/ProfileStore.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispCore/Uuid.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using testing::ShellWorld;

bool applies(const TapEngine& engine, DeviceIdentity identity) {
    const auto& applied = engine.appliedIdentities();
    return std::find(applied.begin(), applied.end(), identity) != applied.end();
}

// A binding that compiles into the engine's table (the right-hand Command becomes the left one), so
// the identities of its mode show up there.
const KeyMapping copyBinding{1, Output::chord({Modifier::command}, Key("c")), std::nullopt};

std::optional<Profile> named(const ProfileListViewModel& profiles, const std::string& name) {
    for (const Profile& profile : profiles.profiles()) {
        if (profile.name == name) return profile;
    }
    return std::nullopt;
}

class AppRootTest : public ::testing::Test {
protected:
    // A root as a window of its own, shown at its minimum size.
    std::unique_ptr<AppRoot> showRoot() {
        auto root = std::make_unique<AppRoot>(shell.context);
        testing::showSettled(*root, AppRoot::minimumSize);
        return root;
    }
    // Shown, with the poll's first pass run.
    std::unique_ptr<AppRoot> showAndPoll() {
        auto root = showRoot();
        loop.runUntilIdle();
        testing::processPending();
        return root;
    }

    AppServices& services() { return shell.context.services(); }
    TapEngine& engine() { return *services().engine(); }

    ManualEventLoop loop;
    ShellWorld shell{loop};
};

TEST_F(AppRootTest, EveryRootWorksOnTheOneSetOfProcessObjectsAndTheProfileFileIsReadOnce) {
    auto first = std::make_unique<AppRoot>(shell.context);
    AppServices* const built = &first->services();
    const std::vector<Profile> loaded = built->profiles().profiles();
    ASSERT_EQ(loaded.size(), 3u);

    // A later root that read the file again would see this list.
    ProfileStore(shell.dataDirectory()).save({Profile{Uuid::random(), "elsewhere", {}}});

    auto second = std::make_unique<AppRoot>(shell.context);
    EXPECT_EQ(&second->services(), built);
    EXPECT_EQ(second->services().engine(), built->engine());
    EXPECT_EQ(second->services().signatures(), built->signatures());
    EXPECT_EQ(second->services().serialLink(), built->serialLink());
    EXPECT_EQ(&second->services().mapping(), &built->mapping());
    EXPECT_EQ(built->profiles().profiles(), loaded);

    testing::showSettled(*first, AppRoot::minimumSize);
    testing::showSettled(*second, AppRoot::minimumSize);
    EXPECT_EQ(shell.world.tapCount(), 1u);
    first.reset();
    second.reset();
    // The tap stays installed once the roots are gone.
    EXPECT_EQ(shell.world.tapCount(), 1u);
    EXPECT_TRUE(engine().tapActive());
}

TEST_F(AppRootTest, AMigrationWhoseBackupFailsLeavesTheProfileFileAndSaysSoInTheDebugLog) {
    const ProfileStore store(shell.dataDirectory());
    store.save({Profile{Uuid::random(), "Default", {copyBinding}}});
    const std::string before = testing::readBytes(store.profilesFile());
    std::filesystem::create_directories(store.legacyBackupFile());

    const std::vector<Profile> profiles = services().profiles().profiles();
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].mappings, std::vector<KeyMapping>{copyBinding});
    EXPECT_EQ(testing::readBytes(store.profilesFile()), before);
    const std::string log = testing::readBytes(shell.directory.path() / "debug.log");
    EXPECT_NE(log.find("could not back up"), std::string::npos) << log;
}

TEST_F(AppRootTest, ShowingTheRootRefreshesTheDeviceListAndStartsTheTap) {
    auto root = std::make_unique<AppRoot>(shell.context);
    shell.world.plug(SimDeviceSpec::tryadBluetooth());
    EXPECT_TRUE(services().deviceList().devices().empty());
    EXPECT_EQ(shell.world.tapCount(), 0u);

    testing::showSettled(*root, AppRoot::minimumSize);
    ASSERT_EQ(services().deviceList().devices().size(), 1u);
    EXPECT_EQ(services().deviceList().devices().front().name, "Tryad");
    EXPECT_EQ(shell.world.tapCount(), 1u);
}

TEST_F(AppRootTest, WithBothPermissionsTheFirstPassSwitchesStartAtLoginOnAndShowsEditing) {
    ProfileStore(shell.dataDirectory())
        .save({Profile{Uuid::random(), "P", {copyBinding}}, Profile{Uuid::random(), "M", {}},
               Profile{Uuid::random(), "R", {}}});
    auto root = showRoot();
    EXPECT_TRUE(engine().appliedIdentities().empty());
    EXPECT_FALSE(root->ready());
    EXPECT_NE(root->onboardingScreen(), nullptr);
    EXPECT_EQ(root->mappingScreen(), nullptr);
    EXPECT_TRUE(root->isPolling());

    loop.runUntilIdle();
    testing::processPending();
    EXPECT_TRUE(root->ready());
    EXPECT_EQ(root->onboardingScreen(), nullptr);
    EXPECT_EQ(root->findChild<OnboardingScreen*>(), nullptr);
    ASSERT_NE(root->mappingScreen(), nullptr);
    EXPECT_TRUE(root->mappingScreen()->isVisible());
    EXPECT_FALSE(root->isPolling());
    EXPECT_TRUE(services().onboarding().steps().canContinue);

    const std::vector<InMemoryUserDefaults::Write> firstTime{{"didAutoEnableLoginItem", true}, {"startAtLogin", true}};
    EXPECT_EQ(shell.defaults.writes(), firstTime);
    // The editing screen gave the engine its first table.
    EXPECT_TRUE(applies(engine(), {1256, 28705}));
}

TEST_F(AppRootTest, InputMonitoringGrantedLaterMovesToEditingWithinOnePollInterval) {
    shell.world.setInputMonitoringGranted(false);
    auto root = showAndPoll();
    EXPECT_FALSE(root->ready());
    EXPECT_EQ(services().onboarding().steps().accessibility, OnboardingStepState::done);
    EXPECT_EQ(services().onboarding().steps().inputMonitoring, OnboardingStepState::active);

    shell.world.setInputMonitoringGranted(true);
    loop.advance(AppRoot::pollInterval - 1ms);
    EXPECT_FALSE(root->ready());
    loop.advance(1ms);
    EXPECT_TRUE(root->ready());
    EXPECT_NE(root->mappingScreen(), nullptr);
    EXPECT_FALSE(root->isPolling());
}

TEST_F(AppRootTest, MissingAccessibilityKeepsOnboardingAndRetriesTheTapAtEveryPass) {
    shell.world.setAccessibilityGranted(false);
    auto root = showAndPoll();
    loop.advance(AppRoot::pollInterval * 3);
    EXPECT_FALSE(root->ready());
    EXPECT_EQ(shell.world.tapCount(), 0u);
    EXPECT_TRUE(shell.defaults.writes().empty());

    shell.world.setAccessibilityGranted(true);
    loop.advance(AppRoot::pollInterval);
    EXPECT_EQ(shell.world.tapCount(), 1u);
    EXPECT_TRUE(root->ready());
}

TEST_F(AppRootTest, StartAtLoginIsSwitchedOnByTheFirstMoveToEditingEverAndNeverAgain) {
    std::vector<bool> calls;
    shell.settings.setOnStartAtLoginChanged([&calls](bool on) { calls.push_back(on); });

    auto first = showAndPoll();
    ASSERT_TRUE(first->ready());
    EXPECT_EQ(calls, std::vector<bool>{true});
    shell.settings.setStartAtLogin(false);
    first.reset();

    auto second = showAndPoll();
    ASSERT_TRUE(second->ready());
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(shell.settings.startAtLogin());
}

TEST_F(AppRootTest, ContinueMovesOnOnceAndChangesNothingWhenAlreadyReady) {
    shell.world.setInputMonitoringGranted(false);
    auto root = showAndPoll();
    shell.world.setInputMonitoringGranted(true);
    // The user is quicker than the next pass.
    services().onboarding().update(engine().status("Tryad"));
    testing::processPending();
    auto& continueButton = testing::find<QAbstractButton>(*root, QStringLiteral("continueButton"));
    ASSERT_TRUE(continueButton.isEnabled());
    QTest::mouseClick(&continueButton, Qt::LeftButton);
    testing::processPending();
    ASSERT_TRUE(root->ready());
    MappingScreen* const editing = root->mappingScreen();
    ASSERT_NE(editing, nullptr);
    const auto writes = shell.defaults.writes();

    root->continueToEditing();
    loop.advance(AppRoot::pollInterval * 2);
    testing::processPending();
    EXPECT_TRUE(root->ready());
    EXPECT_EQ(root->mappingScreen(), editing);
    EXPECT_EQ(root->findChildren<MappingScreen*>().size(), 1);
    EXPECT_EQ(shell.defaults.writes(), writes);
}

TEST_F(AppRootTest, WithNoPadTheEditorEditsTryadWithTheBluetoothIdentityOfModeP) {
    auto root = showAndPoll();
    ASSERT_TRUE(root->ready());
    const KnownMode modeP = KnownDevices::all().front().mode("P").value();
    const auto paired = std::find_if(modeP.transports.begin(), modeP.transports.end(),
                                     [](const KnownTransport& t) { return !t.isUSB; });
    ASSERT_NE(paired, modeP.transports.end());

    const WispDevice& edited = services().mapping().device();
    EXPECT_EQ(edited.name, "Tryad");
    EXPECT_EQ(edited.vendorId, paired->identity.vendorId);
    EXPECT_EQ(edited.productId, paired->identity.productId);
    EXPECT_EQ(edited.layout.keys.size(), 3u);
    EXPECT_EQ(services().mapping().profile().name, "P");
}

TEST(DefaultPadTest, TakesTheFirstPairedTransportOfModePElseTheFixedDescription) {
    const KeyLayout layout = KnownDevices::copyPasteCutPad("left_command");
    const KnownTransport cable{{19530, 16725}, layout, true};
    const KnownTransport paired{{1452, 556}, layout, false};
    const KnownTransport later{{1452, 544}, layout, false};
    const WispDevice fallback{"Tryad", 1256, 28705, KnownDevices::emptyThreeKeyLayout()};
    struct Case {
        const char* what;
        std::vector<KnownDevice> registry;
        WispDevice expected;
    };
    const std::vector<Case> cases{
        {"the registry's own", {KnownDevice{"Tryad", {KnownMode{"P", {cable, paired, later}}}}},
         WispDevice{"Tryad", 1452, 556, layout}},
        {"a first device of another name is skipped",
         {KnownDevice{"Other", {KnownMode{"P", {later}}}}, KnownDevice{"Tryad", {KnownMode{"P", {paired}}}}},
         WispDevice{"Tryad", 1452, 556, layout}},
        {"empty registry", {}, fallback},
        {"no mode P", {KnownDevice{"Tryad", {KnownMode{"M", {paired}}}}}, fallback},
        {"only the cable", {KnownDevice{"Tryad", {KnownMode{"P", {cable}}}}}, fallback},
        {"mode ids are exact", {KnownDevice{"Tryad", {KnownMode{"p", {paired}}}}}, fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultPad(c.registry), c.expected) << c.what;
    }
    EXPECT_EQ(fallback.layout.keys.size(), 3u);
    EXPECT_EQ(defaultPad(KnownDevices::all()), (WispDevice{"Tryad", 1256, 28705,
                                                          KnownDevices::all().front().mode("P")->transports.at(1).layout}));
}

TEST_F(AppRootTest, APluggedAndSelectedPadRetargetsTheEditorWhileATabSwitchOnlySwitchesTheProfile) {
    auto root = showAndPoll();
    ASSERT_TRUE(root->ready());
    // A device learnt for mode "R": only a re-apply hands it to the engine.
    ProfileListViewModel& profiles = services().profiles();
    Profile modeR = named(profiles, "R").value();
    modeR.mappings = {copyBinding};
    profiles.update(modeR);
    const DeviceIdentity learnt{0x0A0B, 0x0C0D};
    services().signatures()->save({StoredDeviceSignatures{
        learnt.vendorId, learnt.productId, {StoredKeySignature{1, KeySignature{{Key("f13")}, false}}}, "R"}});
    ASSERT_FALSE(applies(engine(), learnt));

    profiles.setActive(named(profiles, "M")->id);
    EXPECT_EQ(services().mapping().profile().name, "M");
    EXPECT_EQ(services().mapping().device().vendorId, 1256);
    EXPECT_FALSE(applies(engine(), learnt));

    shell.world.plug(SimDeviceSpec::tryadBluetooth(1452, 556, "Tryad-P"));
    shell.settle();
    ASSERT_TRUE(services().deviceList().selected().has_value());
    EXPECT_EQ(services().mapping().device().vendorId, 1452);
    EXPECT_EQ(services().mapping().device().productId, 556);
    EXPECT_EQ(services().mapping().profile().name, "M");
    EXPECT_TRUE(applies(engine(), learnt));
}

TEST_F(AppRootTest, AppearanceOverridesTheDesktopOrFollowsItsColourScheme) {
    shell.colorScheme.set(ColorScheme::dark);
    shell.settings.setAppearance(AppAppearance::light);
    auto root = showRoot();
    EXPECT_EQ(Theme::applicationAppearance(), Appearance::light);

    shell.settings.setAppearance(AppAppearance::system);
    EXPECT_EQ(Theme::applicationAppearance(), Appearance::dark);
    shell.colorScheme.set(ColorScheme::light);
    EXPECT_EQ(Theme::applicationAppearance(), Appearance::light);

    shell.settings.setAppearance(AppAppearance::dark);
    EXPECT_EQ(Theme::applicationAppearance(), Appearance::dark);
    shell.colorScheme.set(ColorScheme::dark);
    shell.colorScheme.set(ColorScheme::light);
    EXPECT_EQ(Theme::applicationAppearance(), Appearance::dark);
}

}  // namespace
}  // namespace quillbeam
