#pragma once

// Work that must not overlap, started by several owners: each start takes the one turn, or waits
// for it in order behind those that came first. The turn's holder gives it back with done(), also
// when the holder itself is gone by then. Main thread only.

#include "QuillbeamPlatform/Lifetime.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace quillbeam {

class TurnQueue {
public:
    TurnQueue() = default;
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    // Runs `start` at once, with the turn, when nobody holds it, and answers true. Otherwise
    // queues it and answers false; it runs when its turn comes, unless `owner` has gone by then.
    bool take(LifetimeToken owner, std::function<void()> start);
    // The holder is done: the turn goes to the first waiting start whose owner is still there.
    void done();

    [[nodiscard]] bool taken() const { return taken_; }
    [[nodiscard]] std::size_t waiting() const { return waiting_.size(); }

private:
    bool taken_ = false;
    std::deque<std::pair<LifetimeToken, std::function<void()>>> waiting_;
};

}  // namespace quillbeam
