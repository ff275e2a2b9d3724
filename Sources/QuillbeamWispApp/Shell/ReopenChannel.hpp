#pragma once

// A second start of the application hands a reopen request to the running one over a local socket
// that only this user can reach, and ends; the running one then brings its windows to the front.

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
        handedOver,  // another instance took the request: this start ends
        listening,   // this is the running instance now
        alone,       // no instance answered and listening failed: run without the channel
    };

    static constexpr std::chrono::milliseconds defaultTimeout{2000};

    // In the user's runtime directory when the desktop gives one, else a name with the uid in the
    // system's temporary directory.
    static QString serverName(const EnvironmentLookup& environment);

    // Sends the request to the instance listening under `name`; true once it is written to a peer
    // that runs as this user.
    static bool handToRunningInstance(const QString& name, std::chrono::milliseconds timeout = defaultTimeout);

    explicit ReopenChannel(QString name, QObject* parent = nullptr);
    ~ReopenChannel() override;

    // Hands the request over when an instance runs, else starts listening. A socket that an instance
    // left behind when it ended is removed first.
    Role claim();

    // Called on the main loop for each request a later start sends.
    void setOnReopen(std::function<void()> handler) { onReopen_ = std::move(handler); }

    [[nodiscard]] bool isListening() const { return server_.isListening(); }
    [[nodiscard]] const QString& name() const { return name_; }

private:
    void accept();
    void read(QLocalSocket& socket);

    QString name_;
    QLocalServer server_;
    std::function<void()> onReopen_;
};

}  // namespace quillbeam
