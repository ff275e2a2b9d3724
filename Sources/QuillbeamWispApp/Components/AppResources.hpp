#pragma once

// The application's resource bundle: the folder "QuillbeamWispCore_QuillbeamWispApp.bundle", looked up
// beside the executable and then in the installed data directory, found once per process.

#include <QString>
#include <QStringList>

#include <optional>

namespace quillbeam {

class AppResources {
public:
    static constexpr const char* bundleName = "QuillbeamWispCore_QuillbeamWispApp.bundle";

    // The bundle found in the first of `candidateDirectories` that holds it (a test's own folders).
    explicit AppResources(const QStringList& candidateDirectories);

    // The process's bundle: beside the executable, then "<prefix>/share/quillbeam" relative to it,
    // then the data directory the build was configured to install into.
    static const AppResources& shared();
    static QStringList defaultCandidates();

    // The bundle folder; none when no candidate holds one.
    [[nodiscard]] const std::optional<QString>& bundle() const { return bundle_; }
    // The file of the named resource inside the bundle; none without the bundle or the resource.
    [[nodiscard]] std::optional<QString> url(const QString& resource, const QString& extension) const;

private:
    std::optional<QString> bundle_;
};

}  // namespace quillbeam
