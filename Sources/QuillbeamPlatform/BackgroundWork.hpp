#pragma once

#include <functional>

namespace quillbeam {

// Runs work off the main thread: the one way anything that blocks for long (the pad's serial
// exchange) leaves it. Work reports back through a LoopMailbox (EventLoop::mailbox()), never
// through the loop itself, since it may finish after the loop is gone.
//
// Main thread only, except that work may run anywhere.
class BackgroundWork {
public:
    using Work = std::function<void()>;

    virtual ~BackgroundWork() = default;

    // Takes the work to run off the main thread, or refuses it (answering false, the work dropped
    // unrun) once stopped or when it cannot be run at all. An exception that escapes the work ends
    // that piece of work only.
    virtual bool run(Work work) = 0;

    // Refuses all new work, drops work that has not begun and returns once every piece of work
    // that has begun is finished: it waits as long as that work takes and no longer, so work bounds
    // its own time (the serial link's time-outs). The application calls it at quit, before the
    // loop and the objects the work reports to go. Stopping twice does nothing.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isStopped() const = 0;
};

}  // namespace quillbeam
