#pragma once

#include "QuillbeamPlatform/Lifetime.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace quillbeam {

class EventLoop;
class LoopMailbox;

// A cancellable piece of scheduled work. Copies share the same work. Cancelling an empty handle,
// work that already ran, or the same work twice does nothing; cancelling lets the loop stop its
// timer at once. Handles may outlive their loop. Main thread only.
class TaskHandle {
public:
    TaskHandle() = default;

    void cancel();
    // The work will still run: a one-shot not yet run, or a repeating timer not cancelled.
    [[nodiscard]] bool isPending() const;

private:
    friend class EventLoop;
    struct State;
    explicit TaskHandle(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

// The main thread's queue. Everything but postFromAnyThread (and LoopMailbox) is called on the
// main thread, and all work runs there, one piece at a time. Work due at the same instant runs in
// the order it was posted.
//
// The overloads taking a LifetimeToken run the task only while the token is alive (read on the main
// thread when the task is due); a token already dead when posting drops the task at once, and a
// repeating timer whose token died cancels itself at its next firing.
//
// A closed loop takes no new work: posts of every kind are dropped and timers answer an empty
// handle. Work it already holds is not touched.
class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;
    using Task = std::function<void()>;

    // Closes the loop (a backstop: see the note for implementations below).
    virtual ~EventLoop();

    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    [[nodiscard]] virtual TimePoint now() const = 0;

    // Runs the task on a later turn of the loop, after work that is already due.
    void post(Task task);
    void post(const LifetimeToken& owner, Task task);

    // A one-shot timer firing at `when`; a date in the past fires as soon as possible.
    TaskHandle postAt(TimePoint when, Task task);
    TaskHandle postAt(TimePoint when, const LifetimeToken& owner, Task task);

    // A one-shot timer `delay` from now; a negative delay counts as zero.
    TaskHandle postAfter(Duration delay, Task task);
    TaskHandle postAfter(Duration delay, const LifetimeToken& owner, Task task);

    // A repeating timer firing every `interval` (which must be positive, else
    // std::invalid_argument), first `interval` from now, until its handle is cancelled. Firings keep
    // to the original grid; they do not drift. Each firing counts as posted when the one before it
    // ran (for work due at the same instant).
    TaskHandle repeatEvery(Duration interval, Task task);
    TaskHandle repeatEvery(Duration interval, const LifetimeToken& owner, Task task);

    // Thread-safe, but only while the loop exists: a thread that may outlive the loop posts
    // through mailbox() instead. Dropped once the loop is closed.
    void postFromAnyThread(Task task);
    void postFromAnyThread(LifetimeToken owner, Task task);

    // A thread-safe way in that outlives the loop.
    [[nodiscard]] LoopMailbox mailbox() const;

    // Stops taking work, from this thread and every other. When it returns, no other thread is
    // still handing work to this loop. Main thread; closing twice does nothing.
    void close();
    [[nodiscard]] bool isClosed() const { return closed_; }

protected:
    EventLoop();

    // The loop's side of one timer: the loop keeps it while it holds the work, and it shares the
    // work's state with the handles the caller got. Copies share that state. A default one belongs
    // to no handle (plain posts).
    class TimerRecord {
    public:
        TimerRecord() = default;

        // A handle cancelled the work: it must not run again.
        [[nodiscard]] bool cancelled() const;
        // A one-shot is about to run: its handles no longer count it as pending.
        void finish() const;
        // Called once, on the main thread, when a handle cancels work that is still pending (not
        // after a one-shot ran), so the loop can stop its timer and release the task at once. It
        // may come from inside a running task, the task itself included. A loop replaces it with
        // an empty one for the work it still holds when it closes, since handles outlive loops.
        void onCancel(std::function<void()> hook) const;

    private:
        friend class EventLoop;
        explicit TimerRecord(std::shared_ptr<TaskHandle::State> state);
        std::shared_ptr<TaskHandle::State> state_;
    };

    // For implementations: the loop is not closed when these are called, and `task` is never
    // empty. A loop's destructor calls close() before anything else, so no other thread reaches
    // doPostFromAnyThread on a loop that is half gone.
    virtual void doPost(Task task) = 0;
    virtual void doPostAt(TimePoint when, Task task, TimerRecord record) = 0;
    // `interval` is positive.
    virtual void doRepeatEvery(Duration interval, Task task, TimerRecord record) = 0;
    // Any thread; never called again once close() has returned.
    virtual void doPostFromAnyThread(Task task) = 0;

private:
    friend class LoopMailbox;
    struct Mailbox;

    std::shared_ptr<Mailbox> mailbox_;
    bool closed_ = false;
};

// Hands work to one loop from any thread, for as long as that loop takes it. Copies share the same
// way in, which stays valid after the loop is closed or destroyed: posts then do nothing.
class LoopMailbox {
public:
    // Reaches no loop.
    LoopMailbox() = default;

    // Answers whether the loop took the task.
    bool post(EventLoop::Task task) const;
    // The task runs only if the token is still alive when it is due on the main thread.
    bool post(LifetimeToken owner, EventLoop::Task task) const;

private:
    friend class EventLoop;
    explicit LoopMailbox(std::shared_ptr<EventLoop::Mailbox> box);

    std::shared_ptr<EventLoop::Mailbox> box_;
};

}  // namespace quillbeam
