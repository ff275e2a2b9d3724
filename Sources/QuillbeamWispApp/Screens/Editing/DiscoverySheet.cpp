#include "QuillbeamWispApp/Screens/Editing/DiscoverySheet.hpp"

#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPainter>

#include <utility>

namespace quillbeam {

DiscoverySheet::DiscoverySheet(DiscoveryViewModel& vm, FlagBinding isPresented, QWidget* parent)
    : QWidget(parent), vm_(vm), isPresented_(std::move(isPresented)) {
    setObjectName(QStringLiteral("discoverySheet"));
    setFixedSize(width, height);
}

void DiscoverySheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink.on(this));
}

}  // namespace quillbeam
