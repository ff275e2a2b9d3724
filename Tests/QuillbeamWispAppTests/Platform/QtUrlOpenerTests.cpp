#include "QuillbeamWispApp/Platform/QtUrlOpener.hpp"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

class Handler final : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A scheme of our own, so the test never starts a browser.
const QString scheme = QStringLiteral("quillbeam-test");

TEST(QtUrlOpenerTest, HandsValidLocationsToTheDesktopsHandler) {
    Handler handler;
    QDesktopServices::setUrlHandler(scheme, &handler, "open");
    QtUrlOpener opener;
    EXPECT_TRUE(opener.open("quillbeam-test:com.example.pane?Privacy_Accessibility"));
    QDesktopServices::unsetUrlHandler(scheme);
    ASSERT_EQ(handler.opened.size(), 1);
    EXPECT_EQ(handler.opened.front().toString(), QStringLiteral("quillbeam-test:com.example.pane?Privacy_Accessibility"));
}

TEST(QtUrlOpenerTest, RefusesWhatIsNoLocation) {
    Handler handler;
    QDesktopServices::setUrlHandler(scheme, &handler, "open");
    QtUrlOpener opener;
    for (const char* text : {"", "no location at all", "quillbeam-test://bad host/", "://x"}) {
        EXPECT_FALSE(opener.open(text)) << text;
    }
    QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_TRUE(handler.opened.isEmpty());
}

}  // namespace
}  // namespace quillbeam

#include "QtUrlOpenerTests.moc"
