#pragma once

// The screenshot registry. Each screen's shot file registers its states with QUILLBEAM_SHOT; the
// runner renders every state in both languages, both appearances and at 1x and 2x, into
// "<screen>_<state>_<language>_<appearance>_<scale>.png".

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"
#include "QuillbeamWispCore/L10n.hpp"

#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam::shots {

// What a shot function works with. The language and the appearance are already in effect.
class ShotEnv {
public:
    ShotEnv(ManualEventLoop& loop, testing::AnimationClock& animations, AppLanguage language, Appearance appearance)
        : loop(loop), animations(animations), language(language), appearance(appearance) {}

    ManualEventLoop& loop;                // a fresh virtual clock for this shot
    testing::AnimationClock& animations;  // Qt's animations, moved only by hand
    const AppLanguage language;
    const Appearance appearance;

    // Shows the widget that the runner will render, at `size` or at its size hint.
    void present(std::unique_ptr<QWidget> widget, QSize size = {});
    // Runs Qt's animations on for `ms` so transitions have ended.
    void settle(int ms = 3000);

    [[nodiscard]] QWidget* presented() const { return widget_.get(); }
    std::unique_ptr<QWidget> takePresented() { return std::move(widget_); }

private:
    std::unique_ptr<QWidget> widget_;
};

using ShotFunction = std::function<void(ShotEnv&)>;

struct Shot {
    std::string screen;
    std::string state;
    ShotFunction run;
};

std::vector<Shot>& registry();

struct ShotRegistrar {
    ShotRegistrar(std::string screen, std::string state, ShotFunction run) {
        registry().push_back({std::move(screen), std::move(state), std::move(run)});
    }
};

}  // namespace quillbeam::shots

#define QUILLBEAM_SHOT_CONCAT_INNER(a, b) a##b
#define QUILLBEAM_SHOT_CONCAT(a, b) QUILLBEAM_SHOT_CONCAT_INNER(a, b)

// QUILLBEAM_SHOT("palette", "swatches") { env.present(...); }
#define QUILLBEAM_SHOT(screen, state)                                                                     \
    static void QUILLBEAM_SHOT_CONCAT(shotFunction, __LINE__)(::quillbeam::shots::ShotEnv & env);        \
    static const ::quillbeam::shots::ShotRegistrar QUILLBEAM_SHOT_CONCAT(shotRegistrar, __LINE__)(         \
        screen, state, &QUILLBEAM_SHOT_CONCAT(shotFunction, __LINE__));                                   \
    static void QUILLBEAM_SHOT_CONCAT(shotFunction, __LINE__)([[maybe_unused]] ::quillbeam::shots::ShotEnv & env)
