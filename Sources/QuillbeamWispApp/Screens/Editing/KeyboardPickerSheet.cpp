#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"

#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPainter>

#include <utility>

namespace quillbeam {

KeyboardPickerSheet::KeyboardPickerSheet(MappingViewModel& vm, FlagBinding isPresented, QWidget* parent)
    : QWidget(parent), vm_(vm), isPresented_(std::move(isPresented)) {
    setObjectName(QStringLiteral("keyboardPickerSheet"));
    setFixedWidth(width);
}

QSize KeyboardPickerSheet::sizeHint() const { return {width, 360}; }

void KeyboardPickerSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink.on(this));
}

}  // namespace quillbeam
