#include <QApplication>

#include <gtest/gtest.h>

// Widgets need one QApplication for the whole program; the offscreen platform keeps tests headless and
// their rendering identical on every machine.
int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
