#include "QuillbeamWispApp/Components/AppResources.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quillbeam {

AppResources::AppResources(const QStringList& candidateDirectories) {
    for (const QString& directory : candidateDirectories) {
        const QFileInfo candidate(QDir(directory).filePath(QString::fromLatin1(bundleName)));
        if (candidate.isDir() && candidate.isReadable()) {
            bundle_ = candidate.absoluteFilePath();
            return;
        }
    }
}

QStringList AppResources::defaultCandidates() {
    const QString executableDirectory = QCoreApplication::applicationDirPath();
    QStringList candidates = {executableDirectory,
                              QDir(executableDirectory).filePath(QStringLiteral("../share/quillbeam"))};
#ifdef QUILLBEAM_INSTALL_DATADIR
    candidates.append(QStringLiteral(QUILLBEAM_INSTALL_DATADIR));
#endif
    return candidates;
}

const AppResources& AppResources::shared() {
    static const AppResources resources(defaultCandidates());
    return resources;
}

std::optional<QString> AppResources::url(const QString& resource, const QString& extension) const {
    if (!bundle_) {
        return std::nullopt;
    }
    const QFileInfo file(QDir(*bundle_).filePath(resource + QLatin1Char('.') + extension));
    if (!file.isFile()) {
        return std::nullopt;
    }
    return file.absoluteFilePath();
}

}  // namespace quillbeam
