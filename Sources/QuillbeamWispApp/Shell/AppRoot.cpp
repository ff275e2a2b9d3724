#include "QuillbeamWispApp/Shell/AppRoot.hpp"

#include "QuillbeamWispApp/Shell/AppServices.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispEngine/TryadSerialLink.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace quillbeam {
namespace {

constexpr int editingKeyCount = 3;

bool isShow(const QEvent& event) { return event.type() == QEvent::Show && !event.spontaneous(); }
bool isHide(const QEvent& event) { return event.type() == QEvent::Hide && !event.spontaneous(); }

}  // namespace

AppRoot::AppRoot(AppContext& context, QWidget* parent)
    : QWidget(parent),
      environment_(context.environment()),
      services_(context.services()),
      settings_(environment_.settings) {
    setObjectName(QStringLiteral("appRoot"));
    // The root paints every pixel of itself in `ink`, so the window need not fill its background
    // under it first, on the first frame and on every repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(minimumSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lastAppearance_ = settings_.appearance();
    appearance_ = settings_.subscribeScoped([this] {
        if (settings_.appearance() == lastAppearance_) return;
        followAppearance();
    });
    colorScheme_ = environment_.colorScheme.subscribe([this] {
        if (settings_.appearance() == AppAppearance::system) followAppearance();
    });

    showOnboarding();
}

AppRoot::~AppRoot() { poll_.cancel(); }

void AppRoot::applyAppearance(AppAppearance appearance, const ColorSchemeSource& colorScheme) {
    switch (appearance) {
        case AppAppearance::dark: Theme::setApplicationAppearance(Appearance::dark); return;
        case AppAppearance::light: Theme::setApplicationAppearance(Appearance::light); return;
        case AppAppearance::system:
            Theme::setApplicationAppearance(colorScheme.value() == ColorScheme::dark ? Appearance::dark
                                                                                     : Appearance::light);
            return;
    }
}

void AppRoot::followAppearance() {
    lastAppearance_ = settings_.appearance();
    applyAppearance(settings_.appearance(), environment_.colorScheme);
}

void AppRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    services_.deviceList().refresh();
    followAppearance();
    services_.engine()->startTap();
}

void AppRoot::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink.on(this));
}

void AppRoot::setContent(QWidget* screen) {
    layout()->addWidget(screen);
    if (isVisible()) screen->show();
}

void AppRoot::showOnboarding() {
    auto* screen = new OnboardingScreen(
        services_.onboarding(), [this] { continueToEditing(); },
        OnboardingScreen::Services{environment_.platform.loop, environment_.platform.permissions,
                                   environment_.urls, environment_.reduceMotion},
        this);
    screen->installEventFilter(this);
    onboarding_ = screen;
    setContent(screen);
}

void AppRoot::showEditing() {
    AppServices& s = services_;
    auto* screen = new MappingScreen(
        MappingScreenInputs{s.mapping(), s.profiles(), s.deviceList(), s.engine(), s.enumerator(), s.signatures(),
                            s.serialLink(), settings_},
        MappingScreenServices{environment_.platform.loop, environment_.platform.background,
                              [&s] { return s.makeCapturer(); }},
        this);
    screen->installEventFilter(this);
    editing_ = screen;
    setContent(screen);
}

void AppRoot::continueToEditing() {
    if (ready_) return;
    settings_.autoEnableLoginItemIfFirstTime();
    ready_ = true;
    poll_.cancel();
    if (onboarding_) {
        // Continue reaches here from inside the screen's own button, so it goes on the next turn.
        onboarding_->removeEventFilter(this);
        onboarding_->hide();
        onboarding_->deleteLater();
        onboarding_ = nullptr;
    }
    showEditing();
}

bool AppRoot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == onboarding_) {
        if (isShow(*event)) startPolling();
        if (isHide(*event)) poll_.cancel();
    } else if (watched == editing_ && isShow(*event)) {
        lastSelected_ = services_.deviceList().selected();
        lastActiveId_ = services_.profiles().activeId();
        editSelectedPad();
        if (!selection_.active()) selection_ = services_.deviceList().subscribeScoped([this] { followSelection(); });
        if (!activeProfile_.active()) {
            activeProfile_ = services_.profiles().subscribeScoped([this] { followActiveProfile(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppRoot::startPolling() {
    if (poll_.isPending()) return;
    EventLoop& loop = environment_.platform.loop;
    const LifetimeToken token = lifetime_.token();
    // The first pass runs at once, on the next turn of the loop.
    loop.post(token, [this] { poll(); });
    poll_ = loop.repeatEvery(pollInterval, token, [this] { poll(); });
}

void AppRoot::poll() {
    if (ready_ || !onboarding_ || !onboarding_->isVisible()) return;
    TapEngine& engine = *services_.engine();
    // Does nothing once the tap exists; fails without a word while a permission is missing.
    engine.startTap();
    EngineStatus status;
    try {
        status = engine.status(services_.defaultDevice().name);
    } catch (const std::exception&) {
        return;
    }
    services_.onboarding().update(status);
    if (status.accessibilityGranted && status.inputMonitoringGranted) continueToEditing();
}

void AppRoot::editSelectedPad() {
    const auto& selected = services_.deviceList().selected();
    MappingViewModel& mapping = services_.mapping();
    mapping.switchDevice(selected ? selected->asWispDevice(editingKeyCount) : services_.defaultDevice());
    mapping.reapply();
}

void AppRoot::followSelection() {
    const auto& selected = services_.deviceList().selected();
    if (selected == lastSelected_) return;
    lastSelected_ = selected;
    editSelectedPad();
}

void AppRoot::followActiveProfile() {
    ProfileListViewModel& profiles = services_.profiles();
    if (profiles.activeId() == lastActiveId_) return;
    lastActiveId_ = profiles.activeId();
    if (const auto active = profiles.active()) services_.mapping().switchProfile(*active);
}

}  // namespace quillbeam
