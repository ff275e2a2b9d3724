#include "QuillbeamWispApp/Platform/AppBackgroundWork.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillbeam {
namespace {

TEST(AppBackgroundWorkTest, QuittingWaitsForRunningWorkThenRefusesMore) {
    std::atomic<bool> quitting = false;
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    bool finishedWhenStopReturned = false;
    QCoreApplication* const app = QCoreApplication::instance();
    // Quit handlers run in the order they were connected: this one before the service's stop(),
    // the last one after it.
    const auto before = QObject::connect(app, &QCoreApplication::aboutToQuit, [&] { quitting = true; });
    AppBackgroundWork work;
    const auto after = QObject::connect(app, &QCoreApplication::aboutToQuit, [&] { finishedWhenStopReturned = finished; });
    ASSERT_TRUE(work.run([&] {
        started = true;
        while (!quitting) {
            std::this_thread::yield();
        }
        // Still busy for a moment once the application quits.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (std::chrono::steady_clock::now() < until) {
        }
        finished = true;
    }));
    while (!started) {
        std::this_thread::yield();
    }

    QTimer::singleShot(0, app, &QCoreApplication::quit);
    QCoreApplication::exec();
    QObject::disconnect(before);
    QObject::disconnect(after);

    EXPECT_TRUE(finishedWhenStopReturned);
    EXPECT_TRUE(work.isStopped());
    bool ranLater = false;
    EXPECT_FALSE(work.run([&] { ranLater = true; }));
    EXPECT_FALSE(ranLater);
}

}  // namespace
}  // namespace quillbeam
