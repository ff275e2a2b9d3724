#include "QuillbeamPlatform/EventLoop.hpp"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace quillbeam {

struct TaskHandle::State {
    bool cancelled = false;
    bool finished = false;  // a one-shot that ran
    std::function<void()> onCancel;
};

TaskHandle::TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

void TaskHandle::cancel() {
    if (!state_ || state_->cancelled || state_->finished) {
        return;
    }
    state_->cancelled = true;
    // Taken out first: the hook may release the task that holds the last other handle.
    if (const auto hook = std::exchange(state_->onCancel, nullptr)) {
        hook();
    }
}

bool TaskHandle::isPending() const {
    return state_ && !state_->cancelled && !state_->finished;
}

EventLoop::TimerRecord::TimerRecord(std::shared_ptr<TaskHandle::State> state) : state_(std::move(state)) {}

bool EventLoop::TimerRecord::cancelled() const {
    return state_ && state_->cancelled;
}

void EventLoop::TimerRecord::finish() const {
    if (state_) {
        state_->finished = true;
        state_->onCancel = nullptr;
    }
}

void EventLoop::TimerRecord::onCancel(std::function<void()> hook) const {
    if (state_ && !state_->cancelled && !state_->finished) {
        state_->onCancel = std::move(hook);
    }
}

// Shared by the loop and every LoopMailbox: the loop leaves it when it closes, under the lock, so
// a post either reaches a loop that is still whole or nothing at all.
struct EventLoop::Mailbox {
    std::mutex mutex;
    EventLoop* loop = nullptr;

    bool post(Task task) {
        const std::lock_guard lock(mutex);
        if (loop == nullptr || !task) {
            return false;
        }
        loop->doPostFromAnyThread(std::move(task));
        return true;
    }
};

namespace {

EventLoop::Task guarded(LifetimeToken owner, EventLoop::Task task) {
    if (!task) {
        return {};
    }
    return [owner = std::move(owner), task = std::move(task)] {
        if (owner.alive()) {
            task();
        }
    };
}

}  // namespace

EventLoop::EventLoop() : mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->loop = this;
}

EventLoop::~EventLoop() {
    close();
}

void EventLoop::close() {
    closed_ = true;
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->loop = nullptr;
}

void EventLoop::post(Task task) {
    if (!closed_ && task) {
        doPost(std::move(task));
    }
}

void EventLoop::post(const LifetimeToken& owner, Task task) {
    if (owner.alive()) {
        post(guarded(owner, std::move(task)));
    }
}

TaskHandle EventLoop::postAt(TimePoint when, Task task) {
    if (closed_ || !task) {
        return {};
    }
    auto state = std::make_shared<TaskHandle::State>();
    doPostAt(when, std::move(task), TimerRecord(state));
    return TaskHandle(std::move(state));
}

TaskHandle EventLoop::postAt(TimePoint when, const LifetimeToken& owner, Task task) {
    if (!owner.alive()) {
        return {};
    }
    return postAt(when, guarded(owner, std::move(task)));
}

TaskHandle EventLoop::postAfter(Duration delay, Task task) {
    return postAt(now() + (delay < Duration::zero() ? Duration::zero() : delay), std::move(task));
}

TaskHandle EventLoop::postAfter(Duration delay, const LifetimeToken& owner, Task task) {
    if (!owner.alive()) {
        return {};
    }
    return postAfter(delay, guarded(owner, std::move(task)));
}

TaskHandle EventLoop::repeatEvery(Duration interval, Task task) {
    if (interval <= Duration::zero()) {
        throw std::invalid_argument("repeating timer needs a positive interval");
    }
    if (closed_ || !task) {
        return {};
    }
    auto state = std::make_shared<TaskHandle::State>();
    doRepeatEvery(interval, std::move(task), TimerRecord(state));
    return TaskHandle(std::move(state));
}

TaskHandle EventLoop::repeatEvery(Duration interval, const LifetimeToken& owner, Task task) {
    if (!owner.alive()) {
        // Still refuses a bad interval, like the plain overload.
        return interval <= Duration::zero() ? repeatEvery(interval, Task{}) : TaskHandle{};
    }
    // The timer holds its own handle, to stop itself once the owner is gone; the handle holds only
    // the timer's state, not the task, so nothing keeps itself alive.
    auto self = std::make_shared<TaskHandle>();
    *self = repeatEvery(interval, [owner, task = std::move(task), self] {
        if (owner.alive()) {
            task();
        } else {
            self->cancel();
        }
    });
    return *self;
}

void EventLoop::postFromAnyThread(Task task) {
    mailbox_->post(std::move(task));
}

void EventLoop::postFromAnyThread(LifetimeToken owner, Task task) {
    mailbox_->post(guarded(std::move(owner), std::move(task)));
}

LoopMailbox EventLoop::mailbox() const {
    return LoopMailbox(mailbox_);
}

LoopMailbox::LoopMailbox(std::shared_ptr<EventLoop::Mailbox> box) : box_(std::move(box)) {}

bool LoopMailbox::post(EventLoop::Task task) const {
    return box_ && box_->post(std::move(task));
}

bool LoopMailbox::post(LifetimeToken owner, EventLoop::Task task) const {
    return box_ && box_->post(guarded(std::move(owner), std::move(task)));
}

}  // namespace quillbeam
