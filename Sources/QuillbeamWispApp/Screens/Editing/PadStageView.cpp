#include "QuillbeamWispApp/Screens/Editing/PadStageView.hpp"

#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <utility>

namespace quillbeam {

PadStageView::PadStageView(MappingViewModel& vm, ProfileListViewModel& profiles, DeviceListViewModel& deviceList,
                           EditingViewState& state, OpenDiscovery openDiscovery, QWidget* parent)
    : Card(Theme::panel2, cornerRadius, parent),
      vm_(vm),
      profiles_(profiles),
      deviceList_(deviceList),
      state_(state),
      openDiscovery_(std::move(openDiscovery)) {
    setObjectName(QStringLiteral("editing.stage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PadStageView::discover(const std::string& modeId) { openDiscovery_(modeId); }

}  // namespace quillbeam
