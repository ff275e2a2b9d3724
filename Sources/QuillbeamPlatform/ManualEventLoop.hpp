#pragma once

#include "QuillbeamPlatform/EventLoop.hpp"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillbeam {

// An event loop on a virtual clock for tests: time moves only when the test calls advance(), and
// work runs only inside advance() and runUntilIdle(), on the thread that calls them.
class ManualEventLoop final : public EventLoop {
public:
    explicit ManualEventLoop(TimePoint start = TimePoint{});
    ~ManualEventLoop() override;

    ManualEventLoop(const ManualEventLoop&) = delete;
    ManualEventLoop& operator=(const ManualEventLoop&) = delete;

    [[nodiscard]] TimePoint now() const override;

    // Moves the clock forward by `span` (negative spans throw std::invalid_argument), running every
    // piece of work that falls due on the way in time order (same instant: posting order), with the
    // clock set to each piece's due time while it runs. Work that running work schedules runs too
    // when it falls due within the span. Afterwards the clock reads the old time plus `span`.
    void advance(Duration span);

    // Runs everything due now, including work posted by the work it runs and work that arrived from
    // other threads, without moving the clock.
    void runUntilIdle();

    // Blocks the calling thread for at most `realTimeout` of real time until work posted from
    // another thread is waiting. Answers whether some is; it does not run it (runUntilIdle does).
    bool waitForPosted(std::chrono::milliseconds realTimeout);

    // Work scheduled and not cancelled, including work waiting from other threads.
    [[nodiscard]] std::size_t pendingCount() const;
    // When the earliest such work falls due.
    [[nodiscard]] std::optional<TimePoint> nextDue() const;

private:
    struct Scheduled {
        std::shared_ptr<Task> task;
        TimerRecord record;
        Duration interval{};  // zero for one-shots
        std::uint64_t id = 0;  // stays the same across a repeating timer's firings
    };
    using Key = std::pair<TimePoint, std::uint64_t>;

    void doPost(Task task) override;
    void doPostAt(TimePoint when, Task task, TimerRecord record) override;
    void doRepeatEvery(Duration interval, Task task, TimerRecord record) override;
    void doPostFromAnyThread(Task task) override;

    void schedule(TimePoint when, Scheduled work);
    // A handle cancelled the work: it leaves the queue at once, releasing its task.
    void forget(std::uint64_t id);
    void drainInbox();
    bool runNextDueBy(TimePoint limit);

    TimePoint now_;
    std::uint64_t nextSequence_ = 0;
    std::map<Key, Scheduled> queue_;
    std::map<std::uint64_t, Key> positions_;  // where each piece of work waits, by id

    mutable std::mutex inboxMutex_;
    std::condition_variable inboxSignal_;
    std::vector<Task> inbox_;
};

}  // namespace quillbeam
