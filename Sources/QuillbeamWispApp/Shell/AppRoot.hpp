#pragma once

// The content of the application's window and the place where the system is put together: the
// once-per-process objects (built by the first root, shared by every later one), the permission
// onboarding until both permissions are found granted, then the editing screen, kept on the
// selected pad and the active profile. Main thread.

#include "QuillbeamPlatform/CallbackList.hpp"
#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamWispCore/Uuid.hpp"
#include "QuillbeamWispApp/Screens/Editing/MappingScreen.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/OnboardingScreen.hpp"
#include "QuillbeamWispEngine/DeviceEnumerating.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <optional>

namespace quillbeam {

class AppContext;
class AppServices;
struct AppEnvironment;

class AppRoot final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumSize{1000, 680};
    static constexpr std::chrono::milliseconds pollInterval{1500};

    // Builds the once-per-process objects when the context has none yet, else works on its objects.
    // Starts at the onboarding screen.
    explicit AppRoot(AppContext& context, QWidget* parent = nullptr);
    ~AppRoot() override;

    AppRoot(const AppRoot&) = delete;
    AppRoot& operator=(const AppRoot&) = delete;

    // False while the onboarding screen shows; true once the editing screen is to show. Belongs to
    // this root alone and is never stored.
    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] AppServices& services() const { return services_; }
    // The screen on show: the onboarding one until ready, the editing one after.
    [[nodiscard]] OnboardingScreen* onboardingScreen() const { return onboarding_; }
    [[nodiscard]] MappingScreen* mappingScreen() const { return editing_; }
    // The permission poll is scheduled (while the onboarding screen shows).
    [[nodiscard]] bool isPolling() const { return poll_.isPending(); }

    // The onboarding screen's Continue: the first time ever switches start at login on, then shows
    // the editing screen. Once ready it does nothing.
    void continueToEditing();

    // Dark and Light override the desktop; System follows its colour scheme.
    static void applyAppearance(AppAppearance appearance, const ColorSchemeSource& colorScheme);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOnboarding();
    void showEditing();
    void startPolling();
    void poll();
    // The editor works on the selected pad (or the default one), and the engine gets every mode.
    void editSelectedPad();
    void followSelection();
    void followActiveProfile();
    void followAppearance();
    void setContent(QWidget* screen);

    const AppEnvironment& environment_;
    AppServices& services_;
    SettingsStore& settings_;
    bool ready_ = false;

    QPointer<OnboardingScreen> onboarding_;
    QPointer<MappingScreen> editing_;
    TaskHandle poll_;

    std::optional<ConnectedDevice> lastSelected_;
    std::optional<Uuid> lastActiveId_;
    std::optional<AppAppearance> lastAppearance_;
    Subscription selection_;
    Subscription activeProfile_;
    Subscription appearance_;
    Subscription colorScheme_;
    // The poll's guard; declared last so it ends first.
    Lifetime lifetime_;
};

}  // namespace quillbeam
