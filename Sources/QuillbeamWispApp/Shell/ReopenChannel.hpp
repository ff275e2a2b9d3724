#pragma once

// One running instance per user and runtime directory. The instance holds an exclusive lock on a
// file beside its reopen socket from before it listens until it ends (the kernel drops it however
// the process ends). A later start that finds the lock taken hands a reopen request to the holder
// over the socket, a local socket only this user can reach, and ends; the holder answers and
// brings its windows to the front. Only the lock's holder listens, so only the socket's owner ever
// replaces or removes it.

#include "QuillbeamWispApp/Shell/UserDirectories.hpp"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalSocket;

namespace quillbeam {

class ReopenChannel final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        handedOver,  // the running instance took the request: this start ends
        listening,   // this is the running instance now
        alone,       // no lock to be trusted here, or the socket would not listen: run without the channel
        unanswered,  // an instance holds the lock but took no request within the wait: this start ends
    };

    static constexpr std::chrono::milliseconds defaultTimeout{2000};
    // How long a start keeps trying a holder that is still starting, or already ending; longer than
    // a pad write that quitting waits for.
    static constexpr std::chrono::milliseconds startWait{30000};
    static constexpr std::chrono::milliseconds retryInterval{20};

    // In the user's runtime directory when the desktop gives one, else a name with the uid in the
    // system's temporary directory.
    static QString serverName(const EnvironmentLookup& environment);
    // Where the socket of `name` lies, and the lock file beside it.
    static QString socketPath(const QString& name);
    static QString lockPath(const QString& name);

    // Sends the request to the instance listening under `name`; true once that instance, running
    // as this user, has answered it.
    static bool handToRunningInstance(const QString& name, std::chrono::milliseconds timeout = defaultTimeout);

    explicit ReopenChannel(QString name, QObject* parent = nullptr);
    // Stops listening, which removes the socket, then lets the lock go.
    ~ReopenChannel() override;

    // Takes the instance lock without waiting; true when this channel holds it, now or already.
    bool takeLock();

    // Becomes the running instance when it can take the lock: removes a socket that an ended holder
    // left and listens. Otherwise hands the request to the holder, trying again for at most `wait`
    // while the holder is still starting (or ending): a start that gets the lock meanwhile becomes
    // the running instance itself.
    Role claim(std::chrono::milliseconds wait = startWait);

    // Quitting has begun: requests are no longer taken, so a start waits to become the holder
    // instead of handing over to a process that is ending. The lock stays until the end.
    void stopListening();

    // Called on the main loop for each request a later start sends.
    void setOnReopen(std::function<void()> handler) { onReopen_ = std::move(handler); }

    [[nodiscard]] bool isListening() const { return server_.isListening(); }
    [[nodiscard]] bool holdsLock() const { return lock_ >= 0; }
    [[nodiscard]] const QString& name() const { return name_; }

private:
    enum class Lock { taken, held, unusable };

    Lock tryLock();
    Role listen();
    void accept();
    void read(QLocalSocket& socket);

    QString name_;
    int lock_ = -1;
    QLocalServer server_;
    std::function<void()> onReopen_;
};

}  // namespace quillbeam
