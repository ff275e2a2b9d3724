#include "QuillbeamPlatform/TurnQueue.hpp"

namespace quillbeam {

bool TurnQueue::take(LifetimeToken owner, std::function<void()> start) {
    if (taken_) {
        waiting_.emplace_back(std::move(owner), std::move(start));
        return false;
    }
    taken_ = true;
    start();
    return true;
}

void TurnQueue::done() {
    taken_ = false;
    while (!waiting_.empty()) {
        auto [owner, start] = std::move(waiting_.front());
        waiting_.pop_front();
        if (!owner.alive()) continue;
        taken_ = true;
        // It may give the turn back at once (its work could not start), which passes it on.
        start();
        return;
    }
}

}  // namespace quillbeam
