#include "QuillbeamPlatform/ThreadBackgroundWork.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace quillbeam {

ThreadBackgroundWork::~ThreadBackgroundWork() {
    stop();
}

bool ThreadBackgroundWork::run(Work work) {
    std::unique_lock lock(mutex_);
    if (stopped_ || !work) {
        return false;
    }
    joinFinished(lock);
    const std::uint64_t id = nextId_++;
    try {
        threads_.emplace_back(id, std::thread([this, id, work = std::move(work)] {
                                  try {
                                      work();
                                  } catch (...) {
                                      // Work reports its own failures; one that escapes ends it alone.
                                  }
                                  const std::lock_guard lock(mutex_);
                                  finished_.push_back(id);
                              }));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ThreadBackgroundWork::stop() {
    std::vector<std::pair<std::uint64_t, std::thread>> running;
    {
        const std::lock_guard lock(mutex_);
        const auto self = std::this_thread::get_id();
        if (std::ranges::any_of(threads_, [self](const auto& entry) { return entry.second.get_id() == self; })) {
            throw std::logic_error("background work cannot wait for itself");
        }
        stopped_ = true;
        running.swap(threads_);
        finished_.clear();
    }
    // Joined without the lock: each thread takes it once more as it ends.
    for (auto& [id, thread] : running) {
        thread.join();
    }
}

bool ThreadBackgroundWork::isStopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

std::size_t ThreadBackgroundWork::threadCount() const {
    const std::lock_guard lock(mutex_);
    return threads_.size();
}

void ThreadBackgroundWork::joinFinished(std::unique_lock<std::mutex>& lock) {
    std::vector<std::thread> ended;
    for (const std::uint64_t id : finished_) {
        const auto it = std::ranges::find(threads_, id, &decltype(threads_)::value_type::first);
        if (it != threads_.end()) {
            ended.push_back(std::move(it->second));
            threads_.erase(it);
        }
    }
    finished_.clear();
    lock.unlock();
    for (auto& thread : ended) {
        thread.join();
    }
    lock.lock();
}

}  // namespace quillbeam
