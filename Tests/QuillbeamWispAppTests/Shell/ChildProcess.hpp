#pragma once

// A program a test starts, ended however the test ends: asked first, killed when it stays.

#include <QProcess>

namespace quillbeam::testing {

class Child {
public:
    static constexpr int endTimeoutMs = 5000;

    Child() { process_.setProcessChannelMode(QProcess::SeparateChannels); }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    QProcess& process() { return process_; }
    [[nodiscard]] const QProcess& process() const { return process_; }
    [[nodiscard]] bool running() const { return process_.state() != QProcess::NotRunning; }

    // False when it had to be killed.
    bool end() {
        if (!running()) return true;
        process_.terminate();
        if (process_.waitForFinished(endTimeoutMs)) return true;
        process_.kill();
        process_.waitForFinished(endTimeoutMs);
        return false;
    }

private:
    QProcess process_;
};

}  // namespace quillbeam::testing
