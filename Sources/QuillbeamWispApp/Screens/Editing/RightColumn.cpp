#include "QuillbeamWispApp/Screens/Editing/RightColumn.hpp"

#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <QVBoxLayout>

namespace quillbeam {

RightColumn::RightColumn(MappingViewModel& vm, ProfileListViewModel& profiles, DeviceListViewModel& deviceList,
                         EditingViewState& state, std::shared_ptr<TryadLinking> serialLink, EventLoop& loop,
                         BackgroundWork& background, QWidget* parent)
    : QWidget(parent), deviceList_(deviceList) {
    setObjectName(QStringLiteral("editing.rightColumn"));
    setFixedWidth(columnWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    assign_ = new AssignPanel(vm, state, this);
    write_ = new PortableWritePanel(
        std::move(serialLink), deviceList.padLink(),
        [&vm, &profiles] { return allModes(profiles.profiles(), vm.profile()); }, loop, background, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(assign_);
    column->addWidget(write_);
    column->addStretch(1);
}

void RightColumn::relabel() { write_->setPadLink(deviceList_.padLink()); }

}  // namespace quillbeam
