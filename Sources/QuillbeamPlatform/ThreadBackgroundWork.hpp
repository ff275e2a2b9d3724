#pragma once

#include "QuillbeamPlatform/BackgroundWork.hpp"

#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillbeam {

// Background work on threads of its own: each piece begins at once on a new thread (pieces are
// few and long, a pad write at a time). Finished threads are joined on the next run() or stop().
class ThreadBackgroundWork final : public BackgroundWork {
public:
    ThreadBackgroundWork() = default;
    // Stops first.
    ~ThreadBackgroundWork() override;

    ThreadBackgroundWork(const ThreadBackgroundWork&) = delete;
    ThreadBackgroundWork& operator=(const ThreadBackgroundWork&) = delete;

    // Refused too when no thread can be started.
    bool run(Work work) override;
    // Called from inside a piece of work it would wait for that work itself: it throws
    // std::logic_error instead.
    void stop() override;
    [[nodiscard]] bool isStopped() const override;

    // Pieces begun and not yet joined; for tests.
    [[nodiscard]] std::size_t threadCount() const;

private:
    void joinFinished(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::uint64_t nextId_ = 0;
    std::vector<std::pair<std::uint64_t, std::thread>> threads_;
    std::vector<std::uint64_t> finished_;  // ended and posted nothing more; joining costs no wait
};

}  // namespace quillbeam
