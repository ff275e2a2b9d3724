#include "QuillbeamPlatform/QueuedEventLoop.hpp"

namespace quillbeam {

QueuedEventLoop::~QueuedEventLoop() {
    close();
    dropAll();
}

void QueuedEventLoop::doPost(Task task) {
    schedule(now(), Scheduled{std::make_shared<Task>(std::move(task)), TimerRecord(), Duration::zero(), 0});
}

void QueuedEventLoop::doPostAt(TimePoint when, Task task, TimerRecord record) {
    const TimePoint now = this->now();
    schedule(when < now ? now : when,
             Scheduled{std::make_shared<Task>(std::move(task)), std::move(record), Duration::zero(), 0});
}

void QueuedEventLoop::doRepeatEvery(Duration interval, Task task, TimerRecord record) {
    schedule(now() + interval, Scheduled{std::make_shared<Task>(std::move(task)), std::move(record), interval, 0});
}

void QueuedEventLoop::doPostFromAnyThread(Task task) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(inboxMutex_);
        wasEmpty = inbox_.empty();
        inbox_.push_back(std::move(task));
    }
    inboxSignal_.notify_all();
    // Never called once close() has returned, and loops close first in their destructors, so the
    // loop on top is whole here.
    if (wasEmpty) {
        inboxFilled();
    }
}

void QueuedEventLoop::schedule(TimePoint when, Scheduled work) {
    const Key key{when, nextSequence_++};
    if (work.id == 0) {
        work.id = key.second + 1;
        work.record.onCancel([this, id = work.id] { forget(id); });
    }
    positions_.insert_or_assign(work.id, key);
    queue_.emplace(key, std::move(work));
    queueChanged();
}

void QueuedEventLoop::forget(std::uint64_t id) {
    const auto position = positions_.find(id);
    if (position == positions_.end()) {
        return;
    }
    // Out of the queue before the task is destroyed, so whatever its captures do on the way out
    // finds the queue whole.
    auto node = queue_.extract(position->second);
    positions_.erase(position);
    queueChanged();
}

std::optional<QueuedEventLoop::Due> QueuedEventLoop::takeNextDueBy(TimePoint limit) {
    while (!queue_.empty()) {
        const auto first = queue_.begin();
        if (first->first.first > limit) {
            return std::nullopt;
        }
        const TimePoint due = first->first.first;
        Scheduled work = std::move(first->second);
        queue_.erase(first);
        positions_.erase(work.id);
        if (work.record.cancelled()) {
            continue;
        }
        if (work.interval > Duration::zero()) {
            schedule(nextFiring(due, work.interval), work);
        } else {
            work.record.finish();
            queueChanged();
        }
        return Due{due, std::move(work.task)};
    }
    return std::nullopt;
}

void QueuedEventLoop::drainInbox() {
    std::vector<Task> arrived;
    {
        const std::lock_guard lock(inboxMutex_);
        arrived.swap(inbox_);
    }
    for (auto& task : arrived) {
        doPost(std::move(task));
    }
}

bool QueuedEventLoop::waitForInbox(std::chrono::milliseconds timeout) {
    std::unique_lock lock(inboxMutex_);
    return inboxSignal_.wait_for(lock, timeout, [this] { return !inbox_.empty(); });
}

std::optional<EventLoop::TimePoint> QueuedEventLoop::earliestQueued() const {
    for (const auto& [key, work] : queue_) {
        if (!work.record.cancelled()) {
            return key.first;
        }
    }
    return std::nullopt;
}

void QueuedEventLoop::dropAll() {
    // The tasks go last, with the queue already empty: whatever their captures do on the way out
    // finds nothing to reach.
    const auto queue = std::move(queue_);
    queue_.clear();
    positions_.clear();
    for (const auto& [key, work] : queue) {
        work.record.onCancel(nullptr);
    }
}

std::size_t QueuedEventLoop::pendingCount() const {
    std::size_t count = 0;
    for (const auto& [key, work] : queue_) {
        if (!work.record.cancelled()) {
            ++count;
        }
    }
    const std::lock_guard lock(inboxMutex_);
    return count + inbox_.size();
}

std::optional<EventLoop::TimePoint> QueuedEventLoop::nextDue() const {
    {
        const std::lock_guard lock(inboxMutex_);
        if (!inbox_.empty()) {
            return now();
        }
    }
    return earliestQueued();
}

}  // namespace quillbeam
