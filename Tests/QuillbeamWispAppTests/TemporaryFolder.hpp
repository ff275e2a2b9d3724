#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace quillbeam::testing {

// A temporary folder for a test's files, removed with its content afterwards.
class TemporaryFolder {
public:
    TemporaryFolder() {
        if (!dir_.isValid()) {
            throw std::runtime_error("cannot create a temporary folder");
        }
    }

    [[nodiscard]] QString path() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }

    // Writes the file, creating its folders.
    QString write(const QString& relative, const QByteArray& content) const {
        const QString file = filePath(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) {
            throw std::runtime_error("cannot write " + file.toStdString());
        }
        return file;
    }

private:
    QTemporaryDir dir_;
};

}  // namespace quillbeam::testing
