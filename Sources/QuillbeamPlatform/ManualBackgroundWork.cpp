#include "QuillbeamPlatform/ManualBackgroundWork.hpp"

#include <utility>

namespace quillbeam {

bool ManualBackgroundWork::run(Work work) {
    if (stopped_ || !work) {
        return false;
    }
    queue_.push_back(std::move(work));
    return true;
}

void ManualBackgroundWork::stop() {
    stopped_ = true;
    // Released outside the queue: a task's captures may queue more on the way out (refused).
    const auto dropped = std::move(queue_);
    queue_.clear();
}

bool ManualBackgroundWork::runNext() {
    if (queue_.empty()) {
        return false;
    }
    Work work = std::move(queue_.front());
    queue_.pop_front();
    try {
        work();
    } catch (...) {
        // As on a thread: an escaping exception ends this piece only.
    }
    return true;
}

std::size_t ManualBackgroundWork::runAll() {
    std::size_t count = 0;
    while (runNext()) {
        ++count;
    }
    return count;
}

}  // namespace quillbeam
