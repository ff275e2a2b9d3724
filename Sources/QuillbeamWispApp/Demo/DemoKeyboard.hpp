#pragma once

// The keyboard in front of the user as the simulated desktop's built-in keyboard: while the
// application's window has the focus and a recording or a learning runs, every key typed there is
// pressed and released on the built-in keyboard instead of reaching the window, so "Record custom"
// hears what the user types. Left and right modifiers are told apart by the key's native scan code
// (xkb's evdev codes); without one the Qt key decides, a modifier then being the left one.

#include "QuillbeamPlatform/CallbackList.hpp"
#include "QuillbeamPlatform/Hid.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <QObject>

#include <cstdint>
#include <optional>
#include <set>

namespace quillbeam {

class MappingViewModel;

// The keyboard usage of a typed key: by its xkb scan code when it has one this table knows, else
// by its Qt key.
std::optional<HidUsagePair> typedKeyUsage(int qtKey, std::uint32_t nativeScanCode);

class DemoKeyboard final : public QObject {
    Q_OBJECT
public:
    // Follows the editor: the application-wide filter is in place only while it captures.
    DemoKeyboard(SimWorld& world, SimDeviceId keyboard, MappingViewModel& mapping, QObject* parent = nullptr);
    ~DemoKeyboard() override;

    [[nodiscard]] bool isCapturing() const { return filtering_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void releaseAll();

    SimWorld& world_;
    SimDeviceId keyboard_;
    MappingViewModel& mapping_;
    bool filtering_ = false;
    // Keys pressed on the built-in keyboard and not yet released.
    std::set<std::int64_t> down_;
    Subscription editor_;
};

}  // namespace quillbeam
