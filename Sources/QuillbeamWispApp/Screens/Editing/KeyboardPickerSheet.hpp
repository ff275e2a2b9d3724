#pragma once

// The sheet in which the user composes an action on an on-screen keyboard and assigns it to the
// selected pad key. Its selection starts empty with every presentation; it closes by clearing the
// presenting screen's flag.

#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"

#include <QWidget>

namespace quillbeam {

class MappingViewModel;

class KeyboardPickerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 760;

    KeyboardPickerSheet(MappingViewModel& vm, FlagBinding isPresented, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MappingViewModel& vm_;
    FlagBinding isPresented_;
};

}  // namespace quillbeam
