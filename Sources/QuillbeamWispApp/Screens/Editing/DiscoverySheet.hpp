#pragma once

// The modal sheet in which the user discovers one hardware mode of the pad, step by step through
// the discovery wizard. It closes by clearing the presenting screen's flag.

#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"

#include <QWidget>

namespace quillbeam {

class DiscoveryViewModel;

class DiscoverySheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 460;
    static constexpr int height = 380;

    DiscoverySheet(DiscoveryViewModel& vm, FlagBinding isPresented, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DiscoveryViewModel& vm_;
    FlagBinding isPresented_;
};

}  // namespace quillbeam
