#pragma once

// Helpers for the screen tests and the screenshots: show a widget on the offscreen platform, render
// it into an image at a pixel density, read its pixels by logical position, find its parts by
// object name, and drive Qt's animations on a clock of our own.

#include <QAnimationDriver>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <stdexcept>

namespace quillbeam::testing {

// Shows the widget (offscreen), at `size` when one is given, and lets its layouts settle.
void showSettled(QWidget& widget, QSize size = {});
// Runs posted events, layouts and deferred deletes.
void processPending();

// The widget drawn into an image of its size times `devicePixelRatio`, with that ratio set, so
// logical positions read the same at every density. The image starts transparent.
QImage render(QWidget& widget, qreal devicePixelRatio);
// The pixel under a logical position of an image made by render().
QColor pixelAt(const QImage& image, QPointF logical);
// Whether two colours differ by at most `tolerance` in each of red, green, blue and alpha.
bool near(const QColor& a, const QColor& b, int tolerance = 2);

// The descendant of `root` (or `root` itself) with that object name; throws when there is none,
// so a test names what it looked for.
template <typename T = QWidget>
T& find(QWidget& root, const QString& objectName) {
    if (root.objectName() == objectName) {
        if (auto* self = qobject_cast<T*>(&root)) {
            return *self;
        }
    }
    if (auto* found = root.findChild<T*>(objectName)) {
        return *found;
    }
    throw std::runtime_error("no widget named " + objectName.toStdString());
}

// The widget's rectangle in the coordinates of `ancestor`.
QRect geometryIn(const QWidget& widget, const QWidget& ancestor);

// Counts the paint events a widget gets while it lives, and the area they painted.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget& widget);

    [[nodiscard]] int count() const { return count_; }
    // In the widget's coordinates.
    [[nodiscard]] const QRegion& painted() const { return painted_; }
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int count_ = 0;
    QRegion painted_;
};

// Replaces Qt's animation timer while it lives: animations move only when advance() is called,
// so transitions are tested and rendered at exact moments.
class AnimationClock : public QAnimationDriver {
public:
    AnimationClock();
    ~AnimationClock() override;

    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    // Moves animation time forward by `ms` in steps of one frame (16 ms), delivering posted events
    // first, so animations started just before begin at the current time.
    void advance(int ms);
    void advance() override;
    [[nodiscard]] qint64 elapsed() const override { return elapsed_; }

protected:
    // Qt adds the driver's time to the moment the driver started, so each run counts from zero.
    void start() override;

private:
    qint64 elapsed_ = 0;
};

}  // namespace quillbeam::testing
