#include "QuillbeamWispApp/Screens/Editing/SheetControls.hpp"

#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <utility>

namespace quillbeam {

SurfaceButton* sheetTextButton(PaintedText::TextSource text, QWidget* parent) {
    ContentRow content;
    content.text = std::move(text);
    content.font = Fonts::system(12, QFont::DemiBold);
    return new SurfaceButton(
        content, {QMarginsF(), 0},
        [](const QWidget* widget) {
            return SurfaceLooks{SurfaceLooks::Fill::clear, {}, Theme::muted.on(widget), Qt::transparent, {}};
        },
        parent);
}

}  // namespace quillbeam
