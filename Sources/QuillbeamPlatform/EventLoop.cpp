#include "QuillbeamPlatform/EventLoop.hpp"

#include <utility>

namespace quillbeam {

TaskHandle::TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

void TaskHandle::cancel() {
    if (state_) {
        state_->cancelled = true;
    }
}

bool TaskHandle::isPending() const {
    return state_ && !state_->cancelled && !state_->finished;
}

TaskHandle EventLoop::postAfter(Duration delay, Task task) {
    return postAt(now() + (delay < Duration::zero() ? Duration::zero() : delay), std::move(task));
}

}  // namespace quillbeam
