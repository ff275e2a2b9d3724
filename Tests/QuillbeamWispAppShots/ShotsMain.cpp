// Renders every registered screen state into PNG files: quillbeam-shots <output directory> [filter].
// A filter keeps only the shots whose file name contains it.

#include "Shots.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <array>
#include <cstdio>
#include <utility>

namespace quillbeam::shots {

std::vector<Shot>& registry() {
    static std::vector<Shot> shots;
    return shots;
}

void ShotEnv::present(std::unique_ptr<QWidget> widget, QSize size) {
    widget_ = std::move(widget);
    testing::showSettled(*widget_, size);
}

void ShotEnv::settle(int ms) { animations.advance(ms); }

namespace {

int runAll(const QString& outputDirectory, const QString& filter) {
    if (!QDir().mkpath(outputDirectory)) {
        std::fprintf(stderr, "quillbeam-shots: cannot create %s\n", qPrintable(outputDirectory));
        return 1;
    }
    constexpr std::array<std::pair<Appearance, const char*>, 2> appearances = {
        {{Appearance::dark, "dark"}, {Appearance::light, "light"}}};
    constexpr std::array<std::pair<qreal, const char*>, 2> scales = {{{1.0, "1x"}, {2.0, "2x"}}};
    int written = 0;
    for (const Shot& shot : registry()) {
        for (const AppLanguage language : allAppLanguages()) {
            for (const auto& [appearance, appearanceName] : appearances) {
                for (const auto& [scale, scaleName] : scales) {
                    const QString name = QStringLiteral("%1_%2_%3_%4_%5.png")
                                             .arg(QString::fromStdString(shot.screen), QString::fromStdString(shot.state),
                                                  QString::fromUtf8(rawValue(language)), QLatin1String(appearanceName),
                                                  QLatin1String(scaleName));
                    if (!filter.isEmpty() && !name.contains(filter)) {
                        continue;
                    }
                    L10n::setCurrent(language);
                    Theme::setApplicationAppearance(appearance);
                    ManualEventLoop loop;
                    testing::AnimationClock animations;
                    ShotEnv env(loop, animations, language, appearance);
                    shot.run(env);
                    std::unique_ptr<QWidget> widget = env.takePresented();
                    if (widget == nullptr) {
                        std::fprintf(stderr, "quillbeam-shots: %s presented nothing\n", qPrintable(name));
                        return 1;
                    }
                    env.settle();
                    const QImage image = testing::render(*widget, scale);
                    const QString path = QDir(outputDirectory).filePath(name);
                    if (!image.save(path, "PNG")) {
                        std::fprintf(stderr, "quillbeam-shots: cannot write %s\n", qPrintable(path));
                        return 1;
                    }
                    widget.reset();
                    testing::processPending();
                    ++written;
                }
            }
        }
    }
    std::printf("quillbeam-shots: %d shots in %s\n", written, qPrintable(outputDirectory));
    return 0;
}

}  // namespace
}  // namespace quillbeam::shots

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quillbeam-shots <output directory> [filter]\n");
        return 2;
    }
    return quillbeam::shots::runAll(args.at(1), args.size() > 2 ? args.at(2) : QString());
}
