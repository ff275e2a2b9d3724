#pragma once

// The drawing of the keypad: a dark rounded body with one row of keys, or its dashed outline as a
// placeholder. While shown it sweeps a light across the keys: each key lit 0.35 s in turn, then
// 2.5 s dark, over and over; the sweep runs on the event loop (so tests drive it on a virtual
// clock) and each change of the lit key fades in and out over 0.4 s.

#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamWispApp/Theme/Motion.hpp"

#include <QSizeF>
#include <QWidget>

#include <memory>
#include <vector>

namespace quillbeam {

class ShadowEffect;

class DeviceBodyView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal gap = 10;  // between neighbouring keys
    static constexpr qreal pad = 18;  // between the keys and the body's edge
    static constexpr int litDurationMs = 350;
    static constexpr int darkDurationMs = 2500;
    static constexpr int fadeDurationMs = 400;

    // `reduceMotion` is the desktop's setting as the view is built; setReduceMotion() updates it
    // for the next time the view is shown.
    DeviceBodyView(EventLoop& loop, int keyCount, QSizeF keySize, bool animated, bool dashed, bool reduceMotion,
                   QWidget* parent = nullptr);
    ~DeviceBodyView() override;

    // W = keys and gaps plus the pads, H = the key height plus the pads.
    static QSizeF bodySize(int keyCount, QSizeF keySize);

    // The lit key's index, -1 for none.
    [[nodiscard]] int litKey() const { return litKey_; }
    [[nodiscard]] bool isSweeping() const { return sweeping_; }
    [[nodiscard]] int keyCount() const { return keyCount_; }
    // Where key `index` stands in the view.
    [[nodiscard]] QRectF keyRect(int index) const;
    // What a change of key `index`'s light repaints: the key with its border and glow.
    [[nodiscard]] QRect keyArea(int index) const;

    void setReduceMotion(bool reduceMotion) { reduceMotion_ = reduceMotion; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startSweep();
    void stopSweep();
    void step(int index);
    void setLitKey(int index, bool animate);

    EventLoop& loop_;
    int keyCount_;
    QSizeF keySize_;
    bool animated_;
    bool dashed_;
    bool reduceMotion_;
    int litKey_ = -1;
    bool sweeping_ = false;
    TaskHandle nextStep_;
    std::vector<std::unique_ptr<AnimatedValue>> lit_;  // per key: 0 dark to 1 lit
    ShadowEffect* glow_ = nullptr;
};

}  // namespace quillbeam
