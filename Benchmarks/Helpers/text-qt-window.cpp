// The fair yardstick for the application's start: a Qt window of the application's size that pays
// what any window with text pays, and nothing more. It shows one Latin and one Chinese line in the
// application's own fonts (as its font set-up gives them, Inter with the Chinese fallback) at each
// size and weight the onboarding's first frame draws text in: its title, subtitle, section label,
// caption and Continue. The step cards are still hidden by their entrance in that frame, so their
// sizes are not among them. The labels measure and draw as the application's do, so a fractional
// size pays for its exact drawing here too.

#include "QuillbeamWispApp/Screens/Onboarding/ThemedLabel.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <array>

using namespace quillbeam;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    // The name the start benchmark looks for in the painting log, as for the application's window.
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setWindowTitle(QStringLiteral("Text window"));
    auto* layout = new QVBoxLayout(&window);
    struct Size {
        qreal pixels;
        QFont::Weight weight;
    };
    // Title, Continue, subtitle, caption, section label.
    constexpr std::array<Size, 5> sizes{
        {{20, QFont::Bold}, {13, QFont::Bold}, {12, QFont::Normal}, {11.5, QFont::Normal}, {10, QFont::ExtraBold}}};
    for (const Size size : sizes) {
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
            auto* label = new ThemedLabel(Fonts::system(size.pixels, size.weight), Theme::txt, &window);
            label->setText(QString::fromUtf8(L10n::text(L10n::Key::onboardTitle, language)));
            layout->addWidget(label);
        }
    }
    layout->addStretch(1);
    window.resize(1000, 680);
    window.show();
    return QApplication::exec();
}
