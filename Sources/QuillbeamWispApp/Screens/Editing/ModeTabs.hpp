#pragma once

// The mode tabs: one per profile of the profile list, in list order, labelled with the profile's
// name; clicking one makes its profile active. The row sits in a horizontally scrolling strip
// without scroll indicators, with a hairline along the strip's bottom edge.

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispCore/Uuid.hpp"

#include <QScrollArea>
#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace quillbeam {

class ProfileListViewModel;

class ModeTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit ModeTabStrip(ProfileListViewModel& profiles, QWidget* parent = nullptr);

    // Builds one tab per profile again when the list's ids changed; otherwise keeps the tabs.
    void sync();
    // In list order.
    [[nodiscard]] const std::vector<SurfaceButton*>& tabs() const { return tabs_; }
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }

protected:
    // A mouse wheel turns the strip sideways, so tabs beyond the window can be reached without
    // scroll bars.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SurfaceButton* makeTab(const Uuid& id);

    ProfileListViewModel& profiles_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QWidget* bottomLine_;
    std::vector<Uuid> tabIds_;
    std::vector<SurfaceButton*> tabs_;
};

}  // namespace quillbeam
