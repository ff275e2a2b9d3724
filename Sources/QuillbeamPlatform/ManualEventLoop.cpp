#include "QuillbeamPlatform/ManualEventLoop.hpp"

#include <stdexcept>

namespace quillbeam {

ManualEventLoop::ManualEventLoop(TimePoint start) : now_(start) {}

ManualEventLoop::~ManualEventLoop() = default;

EventLoop::TimePoint ManualEventLoop::now() const {
    return now_;
}

void ManualEventLoop::post(Task task) {
    schedule(now_, std::move(task), Duration::zero());
}

TaskHandle ManualEventLoop::postAt(TimePoint when, Task task) {
    return schedule(when < now_ ? now_ : when, std::move(task), Duration::zero());
}

TaskHandle ManualEventLoop::repeatEvery(Duration interval, Task task) {
    if (interval <= Duration::zero()) {
        throw std::invalid_argument("repeating timer needs a positive interval");
    }
    return schedule(now_ + interval, std::move(task), interval);
}

void ManualEventLoop::postFromAnyThread(Task task) {
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(task));
    }
    inboxSignal_.notify_all();
}

TaskHandle ManualEventLoop::schedule(TimePoint when, Task task, Duration interval) {
    auto state = std::make_shared<TaskHandle::State>();
    queue_.emplace(Key{when, nextSequence_++},
                   Scheduled{std::make_shared<Task>(std::move(task)), state, interval});
    return TaskHandle(state);
}

void ManualEventLoop::drainInbox() {
    std::vector<Task> arrived;
    {
        std::lock_guard lock(inboxMutex_);
        arrived.swap(inbox_);
    }
    for (auto& task : arrived) {
        post(std::move(task));
    }
}

bool ManualEventLoop::runNextDueBy(TimePoint limit) {
    drainInbox();
    while (!queue_.empty()) {
        auto first = queue_.begin();
        if (first->first.first > limit) {
            return false;
        }
        const TimePoint due = first->first.first;
        Scheduled work = std::move(first->second);
        queue_.erase(first);
        if (work.state->cancelled) {
            continue;
        }
        if (due > now_) {
            now_ = due;
        }
        if (work.interval > Duration::zero()) {
            // Re-armed before running, so a task that cancels its own handle stops the next firing.
            queue_.emplace(Key{due + work.interval, nextSequence_++}, work);
        } else {
            work.state->finished = true;
        }
        (*work.task)();
        return true;
    }
    return false;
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
    std::unique_lock lock(inboxMutex_);
    return inboxSignal_.wait_for(lock, realTimeout, [this] { return !inbox_.empty(); });
}

std::size_t ManualEventLoop::pendingCount() const {
    std::size_t count = 0;
    for (const auto& [key, work] : queue_) {
        if (!work.state->cancelled) {
            ++count;
        }
    }
    std::lock_guard lock(inboxMutex_);
    return count + inbox_.size();
}

std::optional<EventLoop::TimePoint> ManualEventLoop::nextDue() const {
    {
        std::lock_guard lock(inboxMutex_);
        if (!inbox_.empty()) {
            return now_;
        }
    }
    for (const auto& [key, work] : queue_) {
        if (!work.state->cancelled) {
            return key.first;
        }
    }
    return std::nullopt;
}

}  // namespace quillbeam
