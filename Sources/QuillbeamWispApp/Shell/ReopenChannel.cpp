#include "QuillbeamWispApp/Shell/ReopenChannel.hpp"

#include <QDir>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace quillbeam {
namespace {

constexpr QByteArrayView request = "reopen\n";

// Sockets of another user in a shared directory must not take our requests, nor send us theirs.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

int milliseconds(std::chrono::milliseconds timeout) { return static_cast<int>(timeout.count()); }

}  // namespace

QString ReopenChannel::serverName(const EnvironmentLookup& environment) {
    if (const auto runtime = runtimeDirectory(environment)) {
        return QString::fromStdString((*runtime / "quillbeam-reopen").string());
    }
    return QStringLiteral("quillbeam-reopen-%1").arg(::getuid());
}

bool ReopenChannel::handToRunningInstance(const QString& name, std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(milliseconds(timeout)) || !peerIsThisUser(socket)) return false;
    socket.write(request.data(), request.size());
    if (!socket.waitForBytesWritten(milliseconds(timeout))) return false;
    socket.disconnectFromServer();
    return true;
}

ReopenChannel::ReopenChannel(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

ReopenChannel::~ReopenChannel() = default;

ReopenChannel::Role ReopenChannel::claim() {
    if (handToRunningInstance(name_)) return Role::handedOver;
    if (server_.listen(name_)) return Role::listening;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return Role::alone;
    // The name is taken: an instance that started since the first try, or the socket of one that
    // ended without removing it.
    if (handToRunningInstance(name_)) return Role::handedOver;
    QLocalServer::removeServer(name_);
    return server_.listen(name_) ? Role::listening : Role::alone;
}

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
    const QByteArray received = socket.read(request.size());
    // One request per connection; anything else is not ours to answer.
    socket.disconnectFromServer();
    if (received == request && onReopen_) onReopen_();
}

}  // namespace quillbeam
