#pragma once

// The modal sheet in which the user discovers one hardware mode of the pad, step by step through
// the discovery wizard: each step's texts and its one button, the wizard's last error in red, and
// Close. It owns nothing but its widgets and closes by clearing the presenting screen's flag;
// whichever way it goes, a capture still running is left to the wizard.

#include "QuillbeamWispApp/Platform/ObservableBridge.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"
#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"
#include "QuillbeamPlatform/CallbackList.hpp"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace quillbeam {

class DiscoveryViewModel;
class SurfaceButton;

class DiscoverySheet : public QWidget, public Relabels {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    static constexpr int sheetHeight = 380;

    DiscoverySheet(DiscoveryViewModel& vm, FlagBinding isPresented, QWidget* parent = nullptr);

    // Shows the error line and the current step's content as the wizard says.
    void relabel() override;

protected:
    // Return presses the current step's button.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    using Compose = std::function<std::string(const DiscoveryViewModel&)>;

    // A text composed from the wizard when drawn; empty once the wizard is gone (the presenting
    // screen releases it right after the sheet's flag turns false, before the sheet is deleted).
    [[nodiscard]] PaintedText::TextSource fromWizard(Compose compose) const;
    [[nodiscard]] bool wizardAlive() const { return watch_.active(); }

    QWidget* page(const char* name, int spacing);
    PaintedText* stepTitle(const char* name, Compose compose, QWidget* page);
    PaintedText* explanation(const char* name, Compose compose, QWidget* page);
    SurfaceButton* primaryButton(const char* name, Compose title, std::function<void()> action, QWidget* page);
    void buildReviewRows(QWidget* page);
    void dismiss();

    DiscoveryViewModel& vm_;
    FlagBinding isPresented_;
    // Registered with the wizard only to tell whether it still lives.
    Subscription watch_;

    PaintedText* error_ = nullptr;
    QWidget* flipSwitch_ = nullptr;
    QWidget* pressKey_ = nullptr;
    QWidget* review_ = nullptr;
    QWidget* done_ = nullptr;
    std::vector<SurfaceButton*> primaries_;  // one per step, in the steps' order

    // Last, so it unsubscribes before the widgets its handler touches go.
    ObservableBridge bridge_;
};

}  // namespace quillbeam
