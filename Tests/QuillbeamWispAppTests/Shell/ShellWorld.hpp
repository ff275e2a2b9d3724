#pragma once

// One whole process of the application over the simulated world, for tests: the virtual clock,
// the simulated desktop (both permissions granted unless the test says otherwise), the settings
// store over in-memory defaults, a data directory of its own, and the context every root and the
// shell work on. Nothing outside the temporary directory is touched.

#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamPlatform/UserDefaults.hpp"
#include "QuillbeamWispApp/Shell/AppServices.hpp"
#include "QuillbeamWispApp/Shell/LoginItem.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispEngine/DebugLog.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillbeam::testing {

// Counts what the shell asks of the login item; fails when told to.
class RecordingLoginItem final : public LoginItem {
public:
    void registerItem() override {
        ++registrations;
        if (failure) throw std::runtime_error(*failure);
    }
    void unregisterItem() override {
        ++unregistrations;
        if (failure) throw std::runtime_error(*failure);
    }

    int registrations = 0;
    int unregistrations = 0;
    std::optional<std::string> failure;
};

class ShellWorld {
public:
    using Defaults = std::map<std::string, InMemoryUserDefaults::Value, std::less<>>;

    explicit ShellWorld(ManualEventLoop& loop, Defaults storedDefaults = {})
        : loop(loop), defaults(std::move(storedDefaults)) {}

    ~ShellWorld() {
        L10n::setCurrent(AppLanguage::en);
        Theme::setApplicationAppearance(Appearance::light);
    }

    ShellWorld(const ShellWorld&) = delete;
    ShellWorld& operator=(const ShellWorld&) = delete;

    [[nodiscard]] std::filesystem::path dataDirectory() const { return directory.path() / "data"; }
    // One debounce interval and a little: both hot-plug watchers have called back.
    void settle() { loop.advance(AppServices::hotplugDebounce + std::chrono::milliseconds(50)); }

    ManualEventLoop& loop;
    TemporaryDirectory directory;
    SimWorld world{loop};
    InMemoryUserDefaults defaults;
    FixedPreferredLanguages languages{{"en-US"}};
    SettingsStore settings{defaults, languages};
    RecordingUrlOpener urls;
    FixedColorScheme colorScheme{ColorScheme::light};
    FixedReduceMotion reduceMotion{true};
    AppContext context{AppEnvironment{
        .platform = Platform{loop, world, world, world, world, defaults, languages, world.background()},
        .settings = settings,
        .urls = urls,
        .colorScheme = colorScheme,
        .reduceMotion = reduceMotion,
        .dataDirectory = dataDirectory(),
        .debugLog = DebugLog{(directory.path() / "debug.log").string()},
    }};
};

}  // namespace quillbeam::testing
