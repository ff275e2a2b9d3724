#include "QuillbeamWispApp/Shell/ReopenChannel.hpp"

#include <QDir>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace quillbeam {
namespace {

using Clock = std::chrono::steady_clock;

constexpr QByteArrayView request = "reopen\n";
constexpr QByteArrayView answer = "reopening\n";

// Sockets of another user in a shared directory must not take our requests, nor send us theirs.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

// What is left of the time until `deadline`, in Qt's whole milliseconds; 0 once it has passed.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

QString ReopenChannel::serverName(const EnvironmentLookup& environment) {
    if (const auto runtime = runtimeDirectory(environment)) {
        return QString::fromStdString((*runtime / "quillbeam-reopen").string());
    }
    return QStringLiteral("quillbeam-reopen-%1").arg(::getuid());
}

QString ReopenChannel::socketPath(const QString& name) {
    // Where QLocalServer puts a name that is not a path.
    return QDir::isAbsolutePath(name) ? name : QDir::temp().absoluteFilePath(name);
}

QString ReopenChannel::lockPath(const QString& name) { return socketPath(name) + QStringLiteral(".lock"); }

bool ReopenChannel::handToRunningInstance(const QString& name, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(millisecondsUntil(deadline)) || !peerIsThisUser(socket)) return false;
    socket.write(request.data(), request.size());
    if (!socket.waitForBytesWritten(millisecondsUntil(deadline))) return false;
    // Only the answer says the request was taken: an instance that stopped listening as it quits
    // drops the connection instead.
    QByteArray received;
    while (received.size() < answer.size()) {
        if (socket.bytesAvailable() == 0) {
            const int left = millisecondsUntil(deadline);
            if (left == 0 || !socket.waitForReadyRead(left)) return false;
        }
        received += socket.read(answer.size() - received.size());
    }
    socket.disconnectFromServer();
    return received == answer;
}

ReopenChannel::ReopenChannel(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

ReopenChannel::~ReopenChannel() {
    server_.close();
    if (lock_ >= 0) ::close(lock_);
}

ReopenChannel::Lock ReopenChannel::tryLock() {
    if (lock_ >= 0) return Lock::taken;
    const QByteArray path = QFile::encodeName(lockPath(name_));
    // Never through a link, and only a file of this user: in a shared temporary directory anyone
    // could have put one there first.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        qWarning("reopen: cannot open the instance lock %s: %s", path.constData(), std::strerror(errno));
        return Lock::unusable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        qWarning("reopen: the instance lock %s is not a file of this user", path.constData());
        ::close(fd);
        return Lock::unusable;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        lock_ = fd;
        return Lock::taken;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return Lock::held;
    qWarning("reopen: cannot lock %s: %s", path.constData(), std::strerror(error));
    return Lock::unusable;
}

bool ReopenChannel::takeLock() { return tryLock() == Lock::taken; }

ReopenChannel::Role ReopenChannel::claim(std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        switch (tryLock()) {
            case Lock::taken: return listen();
            // Without a lock to go by, this start listens nowhere, so it can take no one's socket.
            case Lock::unusable: return handToRunningInstance(name_) ? Role::handedOver : Role::alone;
            case Lock::held: break;
        }
        // A holder that is still starting answers once its loop runs: the request waits for it.
        const auto left = std::chrono::milliseconds(millisecondsUntil(deadline));
        if (left.count() > 0 && handToRunningInstance(name_, left)) return Role::handedOver;
        if (millisecondsUntil(deadline) == 0) return Role::unanswered;
        // The holder has not listened yet, or has stopped as it quits: its socket or its lock will
        // soon be there to take.
        std::this_thread::sleep_for(std::min(retryInterval, std::chrono::milliseconds(millisecondsUntil(deadline))));
    }
}

ReopenChannel::Role ReopenChannel::listen() {
    if (server_.isListening()) return Role::listening;
    // Whatever is at the name was left by an earlier holder: this one holds the lock now.
    QLocalServer::removeServer(name_);
    return server_.listen(name_) ? Role::listening : Role::alone;
}

void ReopenChannel::stopListening() { server_.close(); }

void ReopenChannel::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(*socket); });
        read(*socket);
    }
}

void ReopenChannel::read(QLocalSocket& socket) {
    if (socket.bytesAvailable() < request.size()) return;
    if (!server_.isListening()) {
        // Quitting: unanswered, the start tries again and becomes the next holder.
        socket.abort();
        return;
    }
    const QByteArray received = socket.read(request.size());
    // One request per connection; anything else is not ours to answer.
    if (received != request) {
        socket.disconnectFromServer();
        return;
    }
    socket.write(answer.data(), answer.size());
    socket.disconnectFromServer();
    if (onReopen_) onReopen_();
}

}  // namespace quillbeam
