#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QApplication>
#include <QVariant>
#include <QWidget>


namespace quillbeam {
namespace {

constexpr const char* windowAppearanceProperty = "quillbeamAppearance";

// The one process-wide appearance, written by the composition root on the main thread.
Appearance currentApplicationAppearance = Appearance::light;

constexpr DynamicColor::Components rgb(float red, float green, float blue) { return {red, green, blue, 1.0F}; }
constexpr DynamicColor::Components grey(float level, float alpha) { return {level, level, level, alpha}; }

void repaintTree(QWidget* root) {
    root->update();
    for (QWidget* child : root->findChildren<QWidget*>()) {
        child->update();
    }
}

}  // namespace

QColor DynamicColor::resolve(Appearance appearance) const {
    const Components& c = appearance == Appearance::dark ? dark_ : light_;
    return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}

QColor DynamicColor::on(const QWidget* widget) const { return resolve(Theme::appearanceOf(widget)); }

AppearanceNotifier& AppearanceNotifier::instance() {
    static AppearanceNotifier notifier;
    return notifier;
}

namespace Theme {

const DynamicColor ink{rgb(0.078F, 0.078F, 0.086F), rgb(0.949F, 0.949F, 0.965F)};
const DynamicColor panel{rgb(0.118F, 0.12F, 0.133F), rgb(1.0F, 1.0F, 1.0F)};
const DynamicColor panel2{rgb(0.157F, 0.16F, 0.176F), rgb(0.929F, 0.929F, 0.949F)};
const DynamicColor stroke{rgb(0.231F, 0.235F, 0.255F), rgb(0.839F, 0.843F, 0.875F)};
const DynamicColor txt{rgb(0.945F, 0.949F, 0.961F), rgb(0.086F, 0.09F, 0.114F)};
const DynamicColor muted{rgb(0.604F, 0.616F, 0.651F), rgb(0.365F, 0.373F, 0.42F)};
const DynamicColor faded{rgb(0.42F, 0.431F, 0.467F), rgb(0.545F, 0.553F, 0.6F)};
const DynamicColor brand{rgb(0.227F, 0.208F, 0.753F), rgb(0.227F, 0.208F, 0.753F)};
const DynamicColor brandHi{rgb(0.353F, 0.333F, 0.91F), rgb(0.31F, 0.29F, 0.85F)};
const DynamicColor brandSoft{rgb(0.541F, 0.525F, 0.949F), rgb(0.38F, 0.365F, 0.8F)};
const DynamicColor good{rgb(0.2F, 0.82F, 0.56F), rgb(0.1F, 0.62F, 0.4F)};
const DynamicColor stageGlow{rgb(0.1F, 0.16F, 0.18F), rgb(0.855F, 0.855F, 0.945F)};
const DynamicColor keycap{rgb(0.137F, 0.141F, 0.157F), rgb(1.0F, 1.0F, 1.0F)};
const DynamicColor dotGrid{grey(1.0F, 0.045F), grey(0.0F, 0.06F)};
const DynamicColor padShadow{grey(0.0F, 0.45F), grey(0.0F, 0.22F)};

QColor padLabel() { return QColor::fromRgbF(0.42F, 0.431F, 0.467F); }
QColor padLegend() { return QColor::fromRgbF(0.541F, 0.525F, 0.949F); }
QColor padLegendSelected() { return QColor::fromRgbF(0.353F, 0.333F, 0.91F); }

QLinearGradient wispGradient(const QRectF& rect, Appearance appearance) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0.0, brandHi.resolve(appearance));
    gradient.setColorAt(1.0, brand.resolve(appearance));
    return gradient;
}

QLinearGradient wispGradient(const QRectF& rect, const QWidget* widget) {
    return wispGradient(rect, appearanceOf(widget));
}

Appearance appearanceOf(const QWidget* widget) {
    if (widget != nullptr) {
        const QVariant own = widget->window()->property(windowAppearanceProperty);
        if (own.isValid()) {
            return own.toInt() == static_cast<int>(Appearance::dark) ? Appearance::dark : Appearance::light;
        }
    }
    return currentApplicationAppearance;
}

Appearance applicationAppearance() { return currentApplicationAppearance; }

void setApplicationAppearance(Appearance appearance) {
    currentApplicationAppearance = appearance;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        repaintTree(window);
    }
    emit AppearanceNotifier::instance().appearanceChanged();
}

void setWindowAppearance(QWidget* window, Appearance appearance) {
    window->window()->setProperty(windowAppearanceProperty, static_cast<int>(appearance));
    repaintTree(window->window());
    emit AppearanceNotifier::instance().appearanceChanged();
}

void clearWindowAppearance(QWidget* window) {
    window->window()->setProperty(windowAppearanceProperty, QVariant());
    repaintTree(window->window());
    emit AppearanceNotifier::instance().appearanceChanged();
}

}  // namespace Theme
}  // namespace quillbeam
