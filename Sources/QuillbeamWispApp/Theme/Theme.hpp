#pragma once

// The palette every screen draws with. Dynamic colours carry a dark and a light value and are
// resolved when drawn, against the appearance in effect for the widget being painted, so a switch
// of appearance recolours everything on the next paint.

#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QRectF>

class QWidget;

namespace quillbeam {

enum class Appearance { dark, light };

// One palette colour with its value in each appearance (sRGB, with opacity).
class DynamicColor {
public:
    struct Components {
        float red, green, blue, alpha;
    };

    constexpr DynamicColor(Components dark, Components light) : dark_(dark), light_(light) {}

    [[nodiscard]] QColor resolve(Appearance appearance) const;
    // Resolved against the appearance of the widget's window.
    [[nodiscard]] QColor on(const QWidget* widget) const;
    [[nodiscard]] QColor dark() const { return resolve(Appearance::dark); }
    [[nodiscard]] QColor light() const { return resolve(Appearance::light); }

private:
    Components dark_;
    Components light_;
};

// Tells widgets that the appearance changed, for what does not repaint by itself (a QPalette of a
// text field, a cached image). Every widget is repainted anyway.
class AppearanceNotifier : public QObject {
    Q_OBJECT
public:
    static AppearanceNotifier& instance();

signals:
    void appearanceChanged();
};

namespace Theme {

// Dynamic colours.
extern const DynamicColor ink;        // window and sheet backgrounds
extern const DynamicColor panel;      // cards and panels
extern const DynamicColor panel2;     // chips, pills, inner boxes
extern const DynamicColor stroke;     // hairline borders
extern const DynamicColor txt;        // primary text
extern const DynamicColor muted;      // secondary text
extern const DynamicColor faded;      // tertiary text, inactive marks
extern const DynamicColor brand;      // end of the brand gradient (same in both appearances)
extern const DynamicColor brandHi;    // selection, highlights, start of the brand gradient
extern const DynamicColor brandSoft;  // soft accents
extern const DynamicColor good;       // success, USB ready
extern const DynamicColor stageGlow;  // centre of the stage glow
extern const DynamicColor keycap;     // on-screen keyboard keycaps
extern const DynamicColor dotGrid;    // onboarding dot grid
extern const DynamicColor padShadow;  // drop shadow of the pad drawing

// Fixed colours, the same in both appearances.
QColor padLabel();
QColor padLegend();
QColor padLegendSelected();

// The brand gradient over `rect`: brandHi at the top-left corner to brand at the bottom-right one.
QLinearGradient wispGradient(const QRectF& rect, Appearance appearance);
QLinearGradient wispGradient(const QRectF& rect, const QWidget* widget);

// The appearance a widget is drawn in: its window's own, when one was set, else the application's.
Appearance appearanceOf(const QWidget* widget);

// The application's appearance (light until the composition root sets it). Setting it repaints
// every window that has no appearance of its own.
Appearance applicationAppearance();
void setApplicationAppearance(Appearance appearance);

// Gives one window an appearance of its own (a test rendering both side by side); clearing it
// makes the window follow the application again.
void setWindowAppearance(QWidget* window, Appearance appearance);
void clearWindowAppearance(QWidget* window);

}  // namespace Theme
}  // namespace quillbeam
