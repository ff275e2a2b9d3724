#pragma once

#include "QuillbeamWispViewModels/Observable.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace quillbeam {

// Turns each notification of the view models a widget observes into one call of its re-layout
// handler followed by one update(). Hold it as a member of the widget, declared after what the
// handler touches: it then unsubscribes before any of that goes. Should the widget die first anyway,
// the bridge unsubscribes then and stays quiet. Main thread.
class ObservableBridge {
public:
    using Relayout = std::function<void()>;

    // `relayout` may be empty when the widget only needs repainting.
    explicit ObservableBridge(QWidget& widget, Relayout relayout = {});
    ObservableBridge(QWidget& widget, Observable& observable, Relayout relayout = {});
    ~ObservableBridge();

    ObservableBridge(const ObservableBridge&) = delete;
    ObservableBridge& operator=(const ObservableBridge&) = delete;

    // Follows one more view model, through the same handler. Each must outlive the bridge or
    // be gone quietly (a subscription to a dead observable does nothing).
    void observe(Observable& observable);

private:
    void changed();

    QPointer<QWidget> widget_;
    Relayout relayout_;
    std::vector<Subscription> subscriptions_;
    QMetaObject::Connection widgetDestroyed_;
};

}  // namespace quillbeam
