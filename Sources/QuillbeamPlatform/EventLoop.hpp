#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quillbeam {

// A cancellable piece of scheduled work. Copies share the same work. Cancelling an empty handle,
// work that already ran, or the same work twice does nothing. Main thread only.
class TaskHandle {
public:
    // What a loop and its handles share about one piece of work.
    struct State {
        bool cancelled = false;
        bool finished = false;  // a one-shot that ran
    };

    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<State> state);

    void cancel();
    // The work will still run: a one-shot not yet run, or a repeating timer not cancelled.
    [[nodiscard]] bool isPending() const;

private:
    std::shared_ptr<State> state_;
};

// The main thread's queue. Everything but postFromAnyThread is called on the main thread, and all
// work runs there, one piece at a time. Work due at the same instant runs in the order it was posted.
class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;
    using Task = std::function<void()>;

    virtual ~EventLoop() = default;

    [[nodiscard]] virtual TimePoint now() const = 0;

    // Runs the task on a later turn of the loop, after work that is already due.
    virtual void post(Task task) = 0;

    // A one-shot timer firing at `when`; a date in the past fires as soon as possible.
    virtual TaskHandle postAt(TimePoint when, Task task) = 0;

    // A one-shot timer `delay` from now; a negative delay counts as zero.
    TaskHandle postAfter(Duration delay, Task task);

    // A repeating timer firing every `interval` (which must be positive), first `interval` from
    // now, until its handle is cancelled. Firings keep to the original grid; they do not drift. Each
    // firing counts as posted when the one before it ran (for work due at the same instant).
    virtual TaskHandle repeatEvery(Duration interval, Task task) = 0;

    // Thread-safe: may be called from any thread; the task runs on the main thread.
    virtual void postFromAnyThread(Task task) = 0;
};

}  // namespace quillbeam
