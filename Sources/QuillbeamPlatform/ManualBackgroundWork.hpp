#pragma once

#include "QuillbeamPlatform/BackgroundWork.hpp"

#include <cstddef>
#include <deque>

namespace quillbeam {

// Background work for tests: run() only queues, and queued work runs when the test says, on the
// calling thread, in the order it came. Main thread only.
class ManualBackgroundWork final : public BackgroundWork {
public:
    ManualBackgroundWork() = default;
    ManualBackgroundWork(const ManualBackgroundWork&) = delete;
    ManualBackgroundWork& operator=(const ManualBackgroundWork&) = delete;

    bool run(Work work) override;
    // Drops what is queued; nothing runs while stop() is called from work it runs, so it returns at once.
    void stop() override;
    [[nodiscard]] bool isStopped() const override { return stopped_; }

    // Runs the oldest queued piece; answers whether there was one.
    bool runNext();
    // Runs queued work until none is left, work queued meanwhile included; answers how many ran.
    std::size_t runAll();
    [[nodiscard]] std::size_t queuedCount() const { return queue_.size(); }

private:
    bool stopped_ = false;
    std::deque<Work> queue_;
};

}  // namespace quillbeam
