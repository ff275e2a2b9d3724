// The shared visual components: the brand wordmark and the pad drawing.

#include "Shots.hpp"

#include "QuillbeamWispApp/Components/AppResources.hpp"
#include "QuillbeamWispApp/Components/BrandWordmark.hpp"
#include "QuillbeamWispApp/Components/DeviceBodyView.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace quillbeam::shots {
namespace {

// A surface in `ink` that lays its items out in a column.
class Board : public QWidget {
public:
    explicit Board(int spacing = 26) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(56, 48, 56, 48);
        layout->setSpacing(spacing);
    }
    void add(QWidget* item, Qt::Alignment alignment = Qt::AlignHCenter) {
        static_cast<QVBoxLayout*>(layout())->addWidget(item, 0, alignment);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override { QPainter(this).fillRect(rect(), Theme::ink.on(this)); }
};

void presentPads(ShotEnv& env, bool dashed, std::chrono::milliseconds at) {
    auto board = std::make_unique<Board>();
    board->add(new DeviceBodyView(env.loop, 3, QSizeF(56, 62), true, dashed, false));
    board->add(new DeviceBodyView(env.loop, 3, QSizeF(90, 100), true, dashed, false));
    board->add(new DeviceBodyView(env.loop, 0, QSizeF(56, 62), true, dashed, false));
    env.present(std::move(board), QSize(520, 430));
    env.loop.advance(at);
    env.settle();
}

}  // namespace

QUILLBEAM_SHOT("wordmark", "logo") {
    auto board = std::make_unique<Board>();
    for (const qreal height : {20.0, 26.0, 40.0}) {
        board->add(new BrandWordmark(height));
    }
    env.present(std::move(board), QSize(400, 240));
}

QUILLBEAM_SHOT("wordmark", "textFallback") {
    static const AppResources none(QStringList{});
    auto board = std::make_unique<Board>();
    for (const qreal height : {20.0, 26.0, 40.0}) {
        board->add(new BrandWordmark(height, none));
    }
    env.present(std::move(board), QSize(400, 240));
}

// Between passes: every key dark.
QUILLBEAM_SHOT("padDrawing", "solid") { presentPads(env, false, std::chrono::milliseconds(1500)); }

// The sweep on its second key.
QUILLBEAM_SHOT("padDrawing", "litKey") { presentPads(env, false, std::chrono::milliseconds(400)); }

QUILLBEAM_SHOT("padDrawing", "dashed") { presentPads(env, true, std::chrono::milliseconds(1500)); }

QUILLBEAM_SHOT("padDrawing", "dashedLitKey") { presentPads(env, true, std::chrono::milliseconds(400)); }

}  // namespace quillbeam::shots
