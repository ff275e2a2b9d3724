#pragma once

// What every clickable control shows, checked through its rendering: a hover and a press each
// change how it is drawn, and the keyboard focus puts a ring in brandHi just outside its outline.

#include "QuillbeamWispApp/Theme/Interaction.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace quillbeam::testing {

// The part of `host`'s rendering around `control`, with room for its ring.
inline QImage around(InteractiveButton& control, QWidget& host, qreal dpr) {
    const QRect area = geometryIn(control, host).adjusted(-6, -6, 6, 6);
    const QImage whole = render(host, dpr);
    QImage part = whole.copy(QRect(QPointF(area.topLeft() * dpr).toPoint(), QSizeF(area.size() * dpr).toSize()));
    part.setDevicePixelRatio(dpr);
    return part;
}

inline void expectInteractionLooks(InteractiveButton& control, QWidget& host) {
    SCOPED_TRACE(control.objectName().toStdString());
    ASSERT_TRUE(control.isVisible());
    ASSERT_TRUE(control.isEnabled());
    EXPECT_EQ(control.focusPolicy(), Qt::TabFocus);
    const QImage normal = around(control, host, 1);

    QEnterEvent enter(QPointF(control.rect().center()), QPointF(control.rect().center()),
                      QPointF(control.mapToGlobal(control.rect().center())));
    QCoreApplication::sendEvent(&control, &enter);
    processPending();
    EXPECT_TRUE(control.hovered());
    EXPECT_NE(around(control, host, 1), normal) << "hover";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&control, &leave);
    processPending();
    EXPECT_EQ(around(control, host, 1), normal) << "after the hover";

    // Pressed, then let go outside, so nothing is clicked.
    const QPoint middle = control.focusOutline(0).boundingRect().center().toPoint();
    QTest::mousePress(&control, Qt::LeftButton, Qt::NoModifier, middle);
    processPending();
    EXPECT_TRUE(control.isDown());
    EXPECT_NE(around(control, host, 1), normal) << "pressed";
    QTest::mouseRelease(&control, Qt::LeftButton, Qt::NoModifier, QPoint(-40, -40));
    processPending();
    EXPECT_FALSE(control.isDown());

    // The ring: along the outline grown by the gap and half the ring's width, over its top middle.
    // Reached by Tab (a window shown alone may have handed it the focus already, without a ring).
    control.clearFocus();
    control.setFocus(Qt::TabFocusReason);
    processPending();
    ASSERT_TRUE(control.hasFocus());
    const QRectF ring = control.focusOutline(InteractiveButton::focusGap + InteractiveButton::focusRingWidth / 2)
                            .boundingRect();
    const QPointF onRing = QPointF(geometryIn(control, host).topLeft()) + QPointF(ring.center().x(), ring.top());
    for (const qreal dpr : {1.0, 2.0}) {
        EXPECT_TRUE(near(pixelAt(render(host, dpr), onRing), Theme::brandHi.on(&control), dpr > 1 ? 40 : 70))
            << "focus ring at " << dpr << "x: " << pixelAt(render(host, dpr), onRing).name().toStdString();
    }
    control.clearFocus();
    processPending();
    EXPECT_EQ(around(control, host, 1), normal) << "after the focus";
}

}  // namespace quillbeam::testing
