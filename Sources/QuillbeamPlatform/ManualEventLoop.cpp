#include "QuillbeamPlatform/ManualEventLoop.hpp"

#include <stdexcept>

namespace quillbeam {

ManualEventLoop::ManualEventLoop(TimePoint start) : now_(start) {}

ManualEventLoop::~ManualEventLoop() {
    close();
    // The tasks go last, with the loop closed: whatever their captures do on the way out finds
    // nothing to reach.
    const auto queue = std::move(queue_);
    queue_.clear();
    positions_.clear();
    for (const auto& [key, work] : queue) {
        work.record.onCancel(nullptr);
    }
}

EventLoop::TimePoint ManualEventLoop::now() const {
    return now_;
}

void ManualEventLoop::doPost(Task task) {
    schedule(now_, Scheduled{std::make_shared<Task>(std::move(task)), TimerRecord(), Duration::zero(), 0});
}

void ManualEventLoop::doPostAt(TimePoint when, Task task, TimerRecord record) {
    schedule(when < now_ ? now_ : when,
             Scheduled{std::make_shared<Task>(std::move(task)), std::move(record), Duration::zero(), 0});
}

void ManualEventLoop::doRepeatEvery(Duration interval, Task task, TimerRecord record) {
    schedule(now_ + interval, Scheduled{std::make_shared<Task>(std::move(task)), std::move(record), interval, 0});
}

void ManualEventLoop::doPostFromAnyThread(Task task) {
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(task));
    }
    inboxSignal_.notify_all();
}

void ManualEventLoop::schedule(TimePoint when, Scheduled work) {
    const Key key{when, nextSequence_++};
    if (work.id == 0) {
        work.id = key.second + 1;
        work.record.onCancel([this, id = work.id] { forget(id); });
    }
    positions_.insert_or_assign(work.id, key);
    queue_.emplace(key, std::move(work));
}

void ManualEventLoop::forget(std::uint64_t id) {
    const auto position = positions_.find(id);
    if (position == positions_.end()) {
        return;
    }
    // Out of the queue before the task is destroyed, so whatever its captures do on the way out
    // finds the queue whole.
    auto node = queue_.extract(position->second);
    positions_.erase(position);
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
        positions_.erase(work.id);
        if (work.record.cancelled()) {
            continue;
        }
        if (due > now_) {
            now_ = due;
        }
        if (work.interval > Duration::zero()) {
            // Re-armed before running, so a task that cancels its own handle stops the next firing.
            schedule(due + work.interval, work);
        } else {
            work.record.finish();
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
        if (!work.record.cancelled()) {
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
        if (!work.record.cancelled()) {
            return key.first;
        }
    }
    return std::nullopt;
}

}  // namespace quillbeam
