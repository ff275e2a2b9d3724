#pragma once

// A D-Bus session bus of a test's own: a dbus-daemon on a socket in a temporary directory, with no
// service activation, so nothing of the machine's desktop answers on it.

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString config = directory_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(directory_.path())
                       .toUtf8());
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) {
            return;
        }
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }

    ~PrivateSessionBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False where no dbus-daemon could be started.
    [[nodiscard]] bool running() const { return !address_.isEmpty(); }

    // What a program started on the bus is given as DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] const QString& address() const { return address_; }

    // A new connection to the bus, closed with it.
    QDBusConnection connect() {
        const QString name = QStringLiteral("quillbeam-test-bus-%1").arg(nextName_++);
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    static inline int nextName_ = 0;
    QTemporaryDir directory_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
