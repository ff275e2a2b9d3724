#pragma once

#include "QuillbeamPlatform/EventLoop.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillbeam {

// What every loop shares: the work it holds, in due-time and then posting order, cancelled work
// taken out at once (releasing its task), and an inbox for work from other threads. A loop on top
// decides when work runs and what the clock reads.
class QueuedEventLoop : public EventLoop {
public:
    // Work held and not cancelled, including work waiting from other threads.
    [[nodiscard]] std::size_t pendingCount() const;
    // When the earliest such work falls due: now while work from other threads waits.
    [[nodiscard]] std::optional<TimePoint> nextDue() const;

protected:
    QueuedEventLoop() = default;
    // Closes and drops what is held; a loop on top whose members its tasks or wake-ups reach does
    // so first, in its own destructor.
    ~QueuedEventLoop() override;

    // The earliest piece of work due by `limit`, taken out of the queue and ready to run: a
    // one-shot counts as run, and a repeating timer is already re-armed for nextFiring(), so a task
    // that cancels its own handle stops the next firing. Absent when nothing is due by then.
    struct Due {
        TimePoint due;
        std::shared_ptr<Task> task;
    };
    std::optional<Due> takeNextDueBy(TimePoint limit);

    // Moves the work from other threads into the queue, as posts in the order it came.
    void drainInbox();
    // Blocks for at most `timeout` of real time until work from another thread waits.
    bool waitForInbox(std::chrono::milliseconds timeout);
    // When the earliest work in the queue (not the inbox) falls due.
    [[nodiscard]] std::optional<TimePoint> earliestQueued() const;
    // Drops everything held without running it; the handles that outlive the loop lose their hooks.
    // Call it once closed.
    void dropAll();

    // When a repeating timer that was due at `due` fires next: by default one interval on.
    [[nodiscard]] virtual TimePoint nextFiring(TimePoint due, Duration interval) const { return due + interval; }
    // The earliest piece of work in the queue may have changed (work added, cancelled or taken).
    virtual void queueChanged() {}
    // Any thread: work arrived in an empty inbox.
    virtual void inboxFilled() {}

private:
    struct Scheduled {
        std::shared_ptr<Task> task;
        TimerRecord record;
        Duration interval{};  // zero for one-shots
        std::uint64_t id = 0;  // stays the same across a repeating timer's firings
    };
    using Key = std::pair<TimePoint, std::uint64_t>;

    void doPost(Task task) final;
    void doPostAt(TimePoint when, Task task, TimerRecord record) final;
    void doRepeatEvery(Duration interval, Task task, TimerRecord record) final;
    void doPostFromAnyThread(Task task) final;

    void schedule(TimePoint when, Scheduled work);
    // A handle cancelled the work: it leaves the queue at once, releasing its task.
    void forget(std::uint64_t id);

    std::uint64_t nextSequence_ = 0;
    std::map<Key, Scheduled> queue_;
    std::map<std::uint64_t, Key> positions_;  // where each piece of work waits, by id

    mutable std::mutex inboxMutex_;
    std::condition_variable inboxSignal_;
    std::vector<Task> inbox_;
};

}  // namespace quillbeam
