#include "QuillbeamPlatform/ManualEventLoop.hpp"

#include <stdexcept>

namespace quillbeam {

ManualEventLoop::ManualEventLoop(TimePoint start) : now_(start) {}

ManualEventLoop::~ManualEventLoop() {
    close();
    dropAll();
}

EventLoop::TimePoint ManualEventLoop::now() const {
    return now_;
}

bool ManualEventLoop::runNextDueBy(TimePoint limit) {
    drainInbox();
    const auto next = takeNextDueBy(limit);
    if (!next) {
        return false;
    }
    if (next->due > now_) {
        now_ = next->due;
    }
    (*next->task)();
    return true;
}

void ManualEventLoop::advance(Duration span) {
    if (span < Duration::zero()) {
        throw std::invalid_argument("the virtual clock cannot move backwards");
    }
    const TimePoint target = now_ + span;
    while (runNextDueBy(target)) {
    }
    now_ = target;
}

void ManualEventLoop::runUntilIdle() {
    while (runNextDueBy(now_)) {
    }
}

bool ManualEventLoop::waitForPosted(std::chrono::milliseconds realTimeout) {
    return waitForInbox(realTimeout);
}

}  // namespace quillbeam
