// The fair yardstick for the application's start: a Qt window of the application's size that pays
// what any window with text pays, and nothing more. It shows a few labels in the application's own
// fonts (as its font set-up gives them, Inter with the Chinese fallback), one Latin and one Chinese
// line at each of the sizes the onboarding sets its title and its cards in.

#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispCore/L10n.hpp"

#include <QApplication>
#include <QLabel>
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
    constexpr std::array<Size, 4> sizes{{{20, QFont::Bold}, {13, QFont::Bold}, {12, QFont::Normal}, {11, QFont::Normal}}};
    for (const Size size : sizes) {
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
            auto* label = new QLabel(QString::fromUtf8(L10n::text(L10n::Key::onboardTitle, language)), &window);
            label->setFont(Fonts::system(size.pixels, size.weight));
            layout->addWidget(label);
        }
    }
    layout->addStretch(1);
    window.resize(1000, 680);
    window.show();
    return QApplication::exec();
}
