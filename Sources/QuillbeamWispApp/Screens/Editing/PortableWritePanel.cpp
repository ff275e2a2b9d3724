#include "QuillbeamWispApp/Screens/Editing/PortableWritePanel.hpp"

#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"

#include <QVBoxLayout>

#include <utility>

namespace quillbeam {
namespace {

using TextKey = L10n::Key;
using Kind = PortableWriteViewModel::WriteStatus::Kind;

constexpr qreal kCardRadius = 14;

}  // namespace

PortableWritePanel::PortableWritePanel(std::shared_ptr<TryadLinking> link, PadLink padLink, AllModes allModes,
                                       EventLoop& loop, BackgroundWork& background, QWidget* parent)
    : Card(Theme::panel, kCardRadius, parent),
      allModes_(std::move(allModes)),
      padLink_(std::move(padLink)),
      writeVM_(std::make_unique<PortableWriteViewModel>(std::move(link), loop, background)),
      bridge_(*this, [this] { relabelAll(*this); }) {
    setObjectName(QStringLiteral("editing.writePanel"));
    // Preferred: the column gives it the height its wrapped texts need at its width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    ContentRow label;
    label.symbol = Symbol::arrowUpToLine;
    label.symbolPointSize = 12;
    label.spacing = 7;
    label.text = [] { return L10n::t(TextKey::writeToPad); };
    label.font = Fonts::system(11.5, QFont::Bold);
    SurfaceShape shape{QMarginsF(0, 9, 0, 9), 9};
    shape.fillsWidth = true;
    button_ = new SurfaceButton(
        label, shape,
        [](const QWidget*) {
            return SurfaceLooks{SurfaceLooks::Fill::gradient, {}, Qt::white, Qt::transparent, {}};
        },
        this);
    button_->setObjectName(QStringLiteral("editing.writePanel.write"));
    // The pairs are taken at the click, so the write carries the live bindings of the edited mode.
    connect(button_, &QAbstractButton::clicked, this, [this] { writeVM_->writeAll(allModes_()); });

    status_ = new PaintedText([this] { return statusText(writeVM_->status()); }, Fonts::system(10.5),
                              paletteColor(Theme::muted), PaintedText::Wrap::wraps, this);
    status_->setObjectName(QStringLiteral("editing.writePanel.status"));

    helper_ = new PaintedText([] { return L10n::t(TextKey::writeHelper); }, Fonts::system(10),
                              paletteColor(Theme::muted, 0.8), PaintedText::Wrap::wraps, this);
    helper_->setObjectName(QStringLiteral("editing.writePanel.helper"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(button_);
    column->addWidget(status_);
    column->addWidget(helper_);

    bridge_.observe(*writeVM_);
    relabel();
}

PortableWritePanel::~PortableWritePanel() = default;

void PortableWritePanel::setPadLink(const PadLink& padLink) {
    const bool changed = padLink != padLink_;
    padLink_ = padLink;
    if (changed && padLink_.kind() == PadLink::Kind::usb) writeVM_->clearNeedPad();
}

void PortableWritePanel::relabel() {
    const Kind kind = writeVM_->status().kind();
    status_->setVisible(kind != Kind::idle);
    button_->setEnabled(kind != Kind::writing && kind != Kind::waiting);
    updateGeometry();
    update();
}

}  // namespace quillbeam
