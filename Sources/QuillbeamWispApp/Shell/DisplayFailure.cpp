#include "QuillbeamWispApp/Shell/DisplayFailure.hpp"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quillbeam {
namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QByteArray file;
    QByteArray function;
    int line;
    QString message;
};

// Only one guard exists at a time (the entry's); the handler is a plain function, so it finds its
// state here. Messages may come from Qt's own threads, hence the lock.
std::mutex heldMutex;
QList<Held>* held = nullptr;
std::optional<QString> failedDisplay;

void holdBack(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::lock_guard lock(heldMutex);
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (const auto display = unreachableDisplay(category, message)) failedDisplay = display;
    if (type == QtFatalMsg && failedDisplay) {
        const QByteArray line = displayFailureLine(*failedDisplay).toLocal8Bit();
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stdout);
        std::fflush(stderr);
        // Half a QApplication stands: nothing of it may run on the way out.
        std::_Exit(1);
    }
    if (type == QtFatalMsg || !held) {
        // Not the failure this guard is for: Qt's own report, and its abort after it.
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
        return;
    }
    held->append({type, context.category ? QByteArray(context.category) : QByteArray(),
                  context.file ? QByteArray(context.file) : QByteArray(),
                  context.function ? QByteArray(context.function) : QByteArray(), context.line, message});
}

}  // namespace

std::optional<QString> unreachableDisplay(const QString& category, const QString& message) {
    static constexpr QLatin1StringView prefix("could not connect to display");
    if (category != QLatin1StringView("qt.qpa.xcb") || !message.startsWith(prefix)) return std::nullopt;
    return message.mid(prefix.size()).trimmed();
}

QString displayFailureLine(const QString& display) {
    if (display.isEmpty()) return QStringLiteral("quillbeam: cannot open a display: DISPLAY is not set");
    return QStringLiteral("quillbeam: cannot open display %1").arg(display);
}

DisplayFailureGuard::DisplayFailureGuard() {
    {
        const std::lock_guard lock(heldMutex);
        held = new QList<Held>();
        failedDisplay.reset();
    }
    previous_ = qInstallMessageHandler(holdBack);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    qInstallMessageHandler(previous_);
    QList<Held> messages;
    {
        const std::lock_guard lock(heldMutex);
        messages = std::move(*held);
        delete held;
        held = nullptr;
    }
    for (const Held& message : messages) {
        const QMessageLogContext context(message.file.isEmpty() ? nullptr : message.file.constData(), message.line,
                                         message.function.isEmpty() ? nullptr : message.function.constData(),
                                         message.category.isEmpty() ? nullptr : message.category.constData());
        qt_message_output(message.type, context, message.message);
    }
}

}  // namespace quillbeam
