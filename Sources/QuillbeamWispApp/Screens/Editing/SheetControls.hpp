#pragma once

// What both sheets draw alike: the muted text button of their header or footer (Close, Cancel).

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"

namespace quillbeam {

// A borderless text button in 12 pt semibold, muted, without padding.
SurfaceButton* sheetTextButton(PaintedText::TextSource text, QWidget* parent);

}  // namespace quillbeam
