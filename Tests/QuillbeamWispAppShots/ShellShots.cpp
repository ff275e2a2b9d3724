// The window's content as the composition root shows it: the onboarding while a permission is
// missing, the editing screen once both are granted, over the simulated world.

#include "QuillbeamWispAppShots/Shots.hpp"
#include "QuillbeamWispAppTests/Shell/ShellWorld.hpp"

#include "QuillbeamWispApp/Shell/AppRoot.hpp"

#include <QVBoxLayout>

#include <memory>
#include <string>

namespace quillbeam::shots {
namespace {

// Keeps the process's objects alive as long as the rendered root.
class RootHost final : public QWidget {
public:
    RootHost(ManualEventLoop& loop, AppLanguage language, Appearance appearance)
        : shell(loop, {{std::string(SettingsStore::languageKey), std::string(rawValue(language))},
                       {std::string(SettingsStore::appearanceKey),
                        std::string(appearance == Appearance::dark ? "dark" : "light")}}) {}
    ~RootHost() override { delete root; }

    void build() {
        root = new AppRoot(shell.context, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
    }

    testing::ShellWorld shell;
    AppRoot* root = nullptr;
};

void showRoot(ShotEnv& env, bool inputMonitoringGranted) {
    auto host = std::make_unique<RootHost>(env.loop, env.language, env.appearance);
    host->shell.world.setInputMonitoringGranted(inputMonitoringGranted);
    host->shell.world.plug(SimDeviceSpec::tryadBluetooth());
    host->build();
    env.present(std::move(host), AppRoot::minimumSize);
    env.loop.runUntilIdle();
    env.loop.advance(AppRoot::pollInterval);
}

}  // namespace

QUILLBEAM_SHOT("root", "onboarding") { showRoot(env, false); }

QUILLBEAM_SHOT("root", "editing") { showRoot(env, true); }

}  // namespace quillbeam::shots
