#include "QuillbeamWispApp/Platform/ObservableBridge.hpp"

#include <QObject>

namespace quillbeam {

ObservableBridge::ObservableBridge(QWidget& widget, Relayout relayout)
    : widget_(&widget), relayout_(std::move(relayout)) {
    widgetDestroyed_ = QObject::connect(&widget, &QObject::destroyed, [this] { subscriptions_.clear(); });
}

ObservableBridge::ObservableBridge(QWidget& widget, Observable& observable, Relayout relayout)
    : ObservableBridge(widget, std::move(relayout)) {
    observe(observable);
}

ObservableBridge::~ObservableBridge() {
    QObject::disconnect(widgetDestroyed_);
}

void ObservableBridge::observe(Observable& observable) {
    if (widget_) {
        subscriptions_.push_back(observable.subscribeScoped([this] { changed(); }));
    }
}

void ObservableBridge::changed() {
    // A local guard: the handler may destroy the widget, and with it this bridge.
    const QPointer<QWidget> widget = widget_;
    if (!widget) {
        return;
    }
    if (relayout_) {
        relayout_();
    }
    if (widget) {
        widget->update();
    }
}

}  // namespace quillbeam
