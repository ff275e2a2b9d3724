// quillbeam-reopen-probe NAME MODE: a start of the application reduced to its reopen channel, for
// the tests that race real processes over one. It says on standard output, a line each, what it
// became ("listening", "handed over", "alone", "unanswered") and every request it takes
// ("reopened"). MODE "now" claims at once; "on-go" says "ready" and claims when a line comes on
// standard input, so a test can let two go at the same instant; "lock-first" takes the lock, says
// "locked" and claims on the next line, as a holder still starting would. A holder then reads
// standard input: "stop" stops listening as quitting does (it answers "stopped" and keeps the
// lock), the end of input ends it.

#include "QuillbeamWispApp/Shell/ReopenChannel.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

using quillbeam::ReopenChannel;

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// One line of standard input, read byte by byte so nothing of the next is taken; false at its end.
bool readLine(std::string& line) {
    line.clear();
    char c = 0;
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        if (count <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

const char* roleName(ReopenChannel::Role role) {
    switch (role) {
        case ReopenChannel::Role::handedOver: return "handed over";
        case ReopenChannel::Role::listening: return "listening";
        case ReopenChannel::Role::alone: return "alone";
        case ReopenChannel::Role::unanswered: return "unanswered";
    }
    return "?";
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NAME now|on-go|lock-first\n", argv[0]);
        return 2;
    }
    ReopenChannel channel(QString::fromLocal8Bit(argv[1]));
    const std::string mode = argv[2];
    std::string line;
    if (mode == "on-go") {
        say("ready");
        if (!readLine(line)) return 2;
    } else if (mode == "lock-first") {
        if (!channel.takeLock()) return 3;
        say("locked");
        if (!readLine(line)) return 2;
    } else if (mode != "now") {
        return 2;
    }

    const ReopenChannel::Role role = channel.claim();
    say(roleName(role));
    if (role != ReopenChannel::Role::listening) return 0;

    channel.setOnReopen([] { say("reopened"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            if (pending.substr(0, end) == "stop") {
                channel.stopListening();
                say("stopped");
            }
            pending.erase(0, end + 1);
        }
    });
    return QCoreApplication::exec();
}
