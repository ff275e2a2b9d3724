#pragma once

// A display that does not answer ends Qt's start with an abort and advice to reinstall. While the
// application object is built, this guard catches that one failure and ends the process the way a
// command-line program does: one line on standard error naming the display, exit status 1. Every
// other message of that time is passed on as usual once the application object stands.

#include <QString>
#include <QtMessageHandler>

#include <optional>

namespace quillbeam {

// The display named by the platform's report that it could not connect to one; absent for any
// other message. An empty name means no display was set.
std::optional<QString> unreachableDisplay(const QString& category, const QString& message);

// The line printed for it, without its line break.
QString displayFailureLine(const QString& display);

class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    // Passes on what was held back, to the handler that was installed before.
    ~DisplayFailureGuard();

    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;

private:
    QtMessageHandler previous_;
};

}  // namespace quillbeam
