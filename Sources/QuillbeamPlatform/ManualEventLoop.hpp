#pragma once

#include "QuillbeamPlatform/QueuedEventLoop.hpp"

#include <chrono>

namespace quillbeam {

// An event loop on a virtual clock for tests: time moves only when the test calls advance(), and
// work runs only inside advance() and runUntilIdle(), on the thread that calls them.
class ManualEventLoop final : public QueuedEventLoop {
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

    // pendingCount() and nextDue() (from QueuedEventLoop): work scheduled and not cancelled,
    // including work waiting from other threads, and when the earliest of it falls due.

private:
    bool runNextDueBy(TimePoint limit);

    TimePoint now_;
};

}  // namespace quillbeam
