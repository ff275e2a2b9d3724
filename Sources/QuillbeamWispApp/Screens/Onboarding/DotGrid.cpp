#include "QuillbeamWispApp/Screens/Onboarding/DotGrid.hpp"

namespace quillbeam::DotGrid {

std::vector<QRectF> dots(QSizeF size) {
    std::vector<QRectF> result;
    // Counted in whole steps so that no rounding of repeated additions adds or drops a row.
    for (int row = 0; row * pitch < size.height(); ++row) {
        for (int column = 0; column * pitch < size.width(); ++column) {
            result.emplace_back(column * pitch, row * pitch, dotSize, dotSize);
        }
    }
    return result;
}

QPainterPath path(QSizeF size) {
    QPainterPath result;
    for (const QRectF& square : dots(size)) {
        result.addEllipse(square);
    }
    return result;
}

}  // namespace quillbeam::DotGrid
