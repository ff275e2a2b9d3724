#include "QuillbeamWispApp/Platform/QtEventLoop.hpp"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace quillbeam {

QtEventLoop::QtEventLoop() : context_(std::make_unique<QObject>()), timer_(new QTimer(context_.get())) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, context_.get(), [this] { runTurn(); });
}

QtEventLoop::~QtEventLoop() {
    close();
    timer_->stop();
    dropAll();
    // Wake-ups still posted to the context are discarded with it.
}

EventLoop::TimePoint QtEventLoop::now() const {
    return Clock::now();
}

bool QtEventLoop::isTimerActive() const {
    return timer_->isActive();
}

EventLoop::TimePoint QtEventLoop::nextFiring(TimePoint due, Duration interval) const {
    const auto missed = (now() - due) / interval;
    return due + (std::max<decltype(missed)>(missed, 0) + 1) * interval;
}

void QtEventLoop::queueChanged() {
    const auto earliest = earliestQueued();
    if (!earliest) {
        timer_->stop();
        return;
    }
    // Rounded up: a timer that fires early only finds nothing due and waits again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*earliest - now()).count();
    timer_->start(static_cast<int>(std::clamp<decltype(wait)>(wait, 0, INT_MAX)));
}

void QtEventLoop::inboxFilled() {
    // Any thread: a queued call reaches the context on the loop's thread.
    QMetaObject::invokeMethod(context_.get(), [this] { drainInbox(); }, Qt::QueuedConnection);
}

void QtEventLoop::runTurn() {
    const TimePoint turn = now();
    // The timer is armed for what is left before each task runs (taking the task re-arms it), so a
    // nested event loop inside a task (a modal dialog) keeps the queue moving.
    while (const auto next = takeNextDueBy(turn)) {
        (*next->task)();
    }
}

}  // namespace quillbeam
