#pragma once

#include "QuillbeamPlatform/QueuedEventLoop.hpp"

#include <memory>

class QObject;
class QTimer;

namespace quillbeam {

// The application's loop: work runs on Qt's event loop, on the thread that built this (the main
// thread, after the QCoreApplication). The loop keeps its own queue in due-time and posting order,
// and one precise Qt timer armed for the earliest piece; cancelling work takes it out at once and
// re-arms the timer for what is left, or stops it. Work runs in turns: a turn runs what was due
// when it began, so work that keeps posting work never starves Qt's own events.
//
// A repeating timer keeps to its grid: each firing is due at the start plus a whole number of
// intervals. After a stall longer than an interval (a long task, a suspended machine) the firings
// missed on the way are not made up in a burst; the next one falls on the first grid point still
// ahead.
class QtEventLoop final : public QueuedEventLoop {
public:
    QtEventLoop();
    // Closes first; then drops the work it still holds without running it.
    ~QtEventLoop() override;

    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    // The steady clock, read afresh.
    [[nodiscard]] TimePoint now() const override;

    // The Qt timer is armed: exactly when the queue holds work. (Work from other threads joins the
    // queue on the loop's next turn.)
    [[nodiscard]] bool isTimerActive() const;

private:
    [[nodiscard]] TimePoint nextFiring(TimePoint due, Duration interval) const override;
    void queueChanged() override;
    void inboxFilled() override;

    void runTurn();

    std::unique_ptr<QObject> context_;  // receives the wake-ups posted from other threads
    QTimer* timer_;                     // owned by context_
};

}  // namespace quillbeam
