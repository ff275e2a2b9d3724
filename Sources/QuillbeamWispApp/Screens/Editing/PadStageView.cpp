#include "QuillbeamWispApp/Screens/Editing/PadStageView.hpp"

#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamWispApp/Screens/Editing/ActionPill.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeycapView.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyringLoop.hpp"
#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillbeam {
namespace {

using TextKey = L10n::Key;

constexpr int kContentSpacing = 22;  // between the pad drawing and the hint
constexpr int kHintSpacing = 7;      // between the hint and the note
constexpr int kColumnSpacing = 7;    // between pill, connector and keycap
constexpr int kNoteSpacing = 3;
constexpr int kDiscoverExtraSpace = 2;
constexpr int kDetailMaxWidth = 340;
constexpr qreal kGlowCentreY = 0.35;
constexpr qreal kShadowRadius = 26;
constexpr qreal kShadowOffset = 14;
constexpr qreal kDiscoverOutlineOpacity = 0.45;
constexpr qreal kDetailOpacity = 0.85;

// The connector between a pill and its keycap: a thin bar over a dot.
class KeyConnector final : public QWidget {
public:
    static constexpr qreal barWidth = 1.5;
    static constexpr qreal barHeight = 13;
    static constexpr qreal dot = 6;
    static constexpr int connectorHeight = 19;

    KeyConnector(MappingViewModel& vm, int keyId, QWidget* parent) : QWidget(parent), vm_(vm), keyId_(keyId) {
        setObjectName(QStringLiteral("editing.stage.connector.%1").arg(keyId));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(PadStageView::columnWidth, connectorHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vm_.selectedKeyId() == keyId_ ? Theme::brandHi.on(this) : Theme::faded.on(this));
        const qreal middle = width() / 2.0;
        painter.drawRect(QRectF(middle - barWidth / 2, 0, barWidth, barHeight));
        painter.drawEllipse(QRectF(middle - dot / 2, barHeight, dot, dot));
    }

private:
    MappingViewModel& vm_;
    int keyId_;
};

// The pad's body: fixed dark colours, the same in both appearances.
class PadBody final : public QWidget {
public:
    explicit PadBody(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("editing.stage.padBody"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body(rect());
        QLinearGradient face(body.topLeft(), body.bottomLeft());
        face.setColorAt(0, QColor::fromRgbF(0.176F, 0.18F, 0.196F));
        face.setColorAt(1, QColor::fromRgbF(0.11F, 0.114F, 0.129F));
        painter.fillPath(continuousRoundedRect(body, PadStageView::bodyRadius), face);
        painter.strokePath(continuousBorderPath(body, PadStageView::bodyRadius, 1),
                           QPen(QColor::fromRgbF(0.255F, 0.263F, 0.286F), 1));
    }
};

int columnHeight() { return ActionPill::pillHeight() + kColumnSpacing + KeyConnector::connectorHeight + kColumnSpacing + KeycapView::capHeight; }

}  // namespace

PadStageView::PadStageView(MappingViewModel& vm, ProfileListViewModel& profiles, DeviceListViewModel& deviceList,
                           EditingViewState& state, EventLoop& loop, OpenDiscovery openDiscovery, QWidget* parent)
    : QWidget(parent),
      vm_(vm),
      profiles_(profiles),
      deviceList_(deviceList),
      state_(state),
      loop_(loop),
      openDiscovery_(std::move(openDiscovery)) {
    setObjectName(QStringLiteral("editing.stage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Made first, so it lies behind the body.
    keyring_ = new KeyringLoop(true, this);
    body_ = new PadBody(this);

    hint_ = new PaintedText(
        [this] { return L10n::t(deviceList_.selected() ? TextKey::stageHintConnected : TextKey::stageHintOffline); },
        Fonts::system(11.5), paletteColor(Theme::muted), PaintedText::Wrap::singleLine, this);
    hint_->setObjectName(QStringLiteral("editing.stage.hint"));

    note_ = new QWidget(this);
    note_->setObjectName(QStringLiteral("editing.stage.note"));
    auto* noteColumn = new QVBoxLayout(note_);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(0);
    auto* title = new PaintedText(
        [this] {
            const auto active = profiles_.active();
            return L10n::t(TextKey::undiscoveredTitle, {active ? active->name : std::string()});
        },
        Fonts::system(11, QFont::DemiBold), paletteColor(Theme::muted), PaintedText::Wrap::singleLine, note_);
    title->setObjectName(QStringLiteral("editing.stage.note.title"));
    auto* detail = new PaintedText([] { return L10n::t(TextKey::undiscoveredDetail); }, Fonts::system(10.5),
                                   paletteColor(Theme::muted, kDetailOpacity), PaintedText::Wrap::wraps, note_);
    detail->setObjectName(QStringLiteral("editing.stage.note.detail"));
    detail->setAlignment(Qt::AlignHCenter);
    ContentRow label;
    label.text = [] { return L10n::t(TextKey::discoverThisMode); };
    label.font = Fonts::system(10.5, QFont::Bold);
    discover_ = new SurfaceButton(
        label, SurfaceShape(QMarginsF(12, 5, 12, 5), 1000),
        [](const QWidget* widget) {
            return SurfaceLooks{SurfaceLooks::Fill::clear, {}, Theme::brandSoft.on(widget),
                                withOpacity(Theme::brandSoft.on(widget), kDiscoverOutlineOpacity), {}};
        },
        note_);
    discover_->setObjectName(QStringLiteral("editing.stage.discover"));
    connect(discover_, &QAbstractButton::clicked, this, [this] {
        if (const auto active = profiles_.active()) discover(active->name);
    });
    noteColumn->addWidget(title, 0, Qt::AlignHCenter);
    noteColumn->addSpacing(kNoteSpacing);
    noteColumn->addWidget(detail);
    noteColumn->addSpacing(kNoteSpacing + kDiscoverExtraSpace);
    noteColumn->addWidget(discover_, 0, Qt::AlignHCenter);

    relabel();
}

int PadStageView::bodyWidth(int keyCount) {
    if (keyCount <= 0) return 2 * rowInset;
    return columnWidth * keyCount + columnSpacing * (keyCount - 1) + 2 * rowInset;
}

void PadStageView::discover(const std::string& modeId) { openDiscovery_(modeId); }

bool PadStageView::isUndiscoveredMode() const {
    const auto active = profiles_.active();
    return quillbeam::isUndiscoveredMode(active ? std::optional<std::string>(active->name) : std::nullopt,
                                         state_.discoveredModeIds());
}

std::vector<ActionPill*> PadStageView::pills() const {
    std::vector<ActionPill*> all;
    for (const Column& column : columns_) all.push_back(column.pill);
    return all;
}

std::vector<KeycapView*> PadStageView::keycaps() const {
    std::vector<KeycapView*> all;
    for (const Column& column : columns_) all.push_back(column.keycap);
    return all;
}

void PadStageView::relabel() {
    syncColumns();
    for (Column& column : columns_) syncRename(column);
    note_->setVisible(isUndiscoveredMode());
    layoutContent();
    update();
}

void PadStageView::syncColumns() {
    std::vector<int> ids;
    for (const PhysicalKey& key : vm_.device().layout.keys) ids.push_back(key.id);
    if (ids == keyIds_) return;
    // Gone later, not now: the screen may be walking these widgets while it re-labels.
    for (Column& column : columns_) {
        for (QWidget* widget : std::initializer_list<QWidget*>{column.pill, column.connector, column.keycap, column.field}) {
            if (widget == nullptr) continue;
            widget->hide();
            widget->deleteLater();
        }
    }
    columns_.clear();
    keyIds_ = ids;
    for (const PhysicalKey& key : vm_.device().layout.keys) {
        Column column{key.id, new ActionPill(vm_, state_, key.id, [this] { focusRenameNextTurn(); }, this),
                      new KeyConnector(vm_, key.id, this), new KeycapView(key, vm_, this), nullptr};
        column.pill->show();
        column.connector->show();
        column.keycap->show();
        columns_.push_back(column);
    }
    // Pills and keycaps stay above the body; the note and hint above the pads' glows.
    hint_->raise();
    note_->raise();
}

void PadStageView::syncRename(Column& column) {
    const bool renaming = state_.renamingKeyId() == column.keyId;
    if (renaming && !column.field) {
        column.field = new RenameField(vm_, state_, column.keyId, this);
        column.field->setGeometry(column.pill->geometry());
        column.pill->hide();
        column.field->show();
        column.field->relabel();
    } else if (!renaming && column.field) {
        column.pill->show();
        RenameField* field = column.field;
        column.field = nullptr;
        // Letting the focus go first keeps it from moving on to the next control (a keycap) when the
        // field hides; that may end a rename. The field itself goes later.
        field->clearFocus();
        field->hide();
        field->deleteLater();
    }
}

void PadStageView::focusRenameNextTurn() {
    loop_.post(life_.token(), [this] { state_.setRenameFocused(true); });
}

void PadStageView::layoutContent() {
    const int count = static_cast<int>(columns_.size());
    const int padWidth = bodyWidth(count);
    const int rowHeight = count > 0 ? columnHeight() : 0;
    const int drawingHeight = std::max(bodyHeight, count > 0 ? rowHeight + rowInset : 0);

    const QSize hintSize = hint_->sizeHint();
    int noteWidth = 0;
    int noteHeight = 0;
    if (!note_->isHidden()) {
        for (QWidget* piece : note_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const int natural = piece->sizeHint().width();
            noteWidth = std::max(noteWidth, piece->hasHeightForWidth() ? std::min(natural, kDetailMaxWidth) : natural);
        }
        noteWidth = std::min(noteWidth, width());
        noteHeight = heightForWidthOf(*note_->layout(), noteWidth);
    }
    const int hintColumnHeight = hintSize.height() + (note_->isHidden() ? 0 : kHintSpacing + noteHeight);
    const int total = drawingHeight + kContentSpacing + hintColumnHeight;
    const int top = (height() - total) / 2;
    const int left = (width() - padWidth) / 2;

    const int bodyTop = top + drawingHeight - bodyHeight;
    body_->setGeometry(left, bodyTop, padWidth, bodyHeight);
    // The keyring's frame sits at the body's trailing edge, centred vertically, then moves out.
    const QRectF frame = KeyringLoop::frameRect();
    keyring_->move(left + padWidth - static_cast<int>(frame.width()) + keyringOffset - static_cast<int>(frame.left()),
                   bodyTop + (bodyHeight - static_cast<int>(frame.height())) / 2 - static_cast<int>(frame.top()));

    const int rowTop = top + drawingHeight - rowInset - rowHeight;
    for (int index = 0; index < count; ++index) {
        Column& column = columns_.at(static_cast<std::size_t>(index));
        const int x = left + rowInset + index * (columnWidth + columnSpacing);
        column.pill->move(x, rowTop);
        if (column.field) column.field->move(x, rowTop);
        column.connector->move(x, rowTop + ActionPill::pillHeight() + kColumnSpacing);
        column.keycap->move(x, rowTop + ActionPill::pillHeight() + kColumnSpacing + KeyConnector::connectorHeight + kColumnSpacing);
    }

    const int hintTop = top + drawingHeight + kContentSpacing;
    hint_->setGeometry((width() - hintSize.width()) / 2, hintTop, hintSize.width(), hintSize.height());
    if (!note_->isHidden()) {
        note_->setGeometry((width() - noteWidth) / 2, hintTop + hintSize.height() + kHintSpacing, noteWidth, noteHeight);
    }
}

void PadStageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

QPainterPath PadStageView::padShadowShape() const {
    QPainterPath shape = continuousRoundedRect(QRectF(body_->geometry()), bodyRadius);
    shape.addPath(keyring_->strokeShape().translated(keyring_->pos()));
    return shape.simplified();
}

void PadStageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const QPainterPath surface = continuousRoundedRect(area, cornerRadius);
    painter.save();
    painter.setClipPath(surface);
    painter.fillPath(surface, Theme::panel2.on(this));
    const QColor glow = Theme::stageGlow.on(this);
    QRadialGradient light(QPointF(area.width() / 2, area.height() * kGlowCentreY), glowRadius);
    light.setColorAt(0, glow);
    // Towards the same colour made clear, so the light fades without greying.
    light.setColorAt(1, withOpacity(glow, 0));
    painter.fillRect(area, light);
    paintShadow(painter, {padShadowShape(), Theme::padShadow.on(this), kShadowRadius, QPointF(0, kShadowOffset)});
    painter.restore();
    painter.strokePath(continuousBorderPath(area, cornerRadius, 1), QPen(Theme::stroke.on(this), 1));
}

}  // namespace quillbeam
