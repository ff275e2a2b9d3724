#pragma once

#include "QuillbeamPlatform/ThreadBackgroundWork.hpp"

#include <QMetaObject>

namespace quillbeam {

// The application's background work: threads of their own, stopped when the application is about
// to quit (QCoreApplication::aboutToQuit), while the loop and the objects the work reports to still
// exist. Build it on the main thread once the QCoreApplication exists.
class AppBackgroundWork final : public BackgroundWork {
public:
    AppBackgroundWork();
    // Stops too, should the application not have quit through its loop.
    ~AppBackgroundWork() override;

    AppBackgroundWork(const AppBackgroundWork&) = delete;
    AppBackgroundWork& operator=(const AppBackgroundWork&) = delete;

    bool run(Work work) override { return threads_.run(std::move(work)); }
    void stop() override { threads_.stop(); }
    [[nodiscard]] bool isStopped() const override { return threads_.isStopped(); }

private:
    ThreadBackgroundWork threads_;
    QMetaObject::Connection quit_;
};

}  // namespace quillbeam
