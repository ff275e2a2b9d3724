#include "QuillbeamWispApp/Screens/Editing/KeycapView.hpp"

#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"
#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quillbeam {
namespace {

constexpr qreal kSelectedBorder = 2.5;
constexpr qreal kBorder = 1;
constexpr qreal kGlowOpacity = 0.6;
constexpr qreal kGlowRadius = 12;
constexpr qreal kDepth = 4;
constexpr qreal kDepthOpacity = 0.5;
constexpr qreal kCornerInset = 8;
constexpr qreal kLegendSpacing = 6;
constexpr qreal kMappedLegend = 12;
constexpr qreal kEmptyLegend = 18;
// Room either side of the legend and caption before they are cut.
constexpr qreal kTextInset = 6;

QColor rgb(float red, float green, float blue) { return QColor::fromRgbF(red, green, blue); }

// Fixed colours of the keycap faces and borders, the same in both appearances.
struct FaceColors {
    QColor top, bottom, border;
};
FaceColors mappedFace() { return {rgb(0.169F, 0.204F, 0.275F), rgb(0.129F, 0.157F, 0.216F), rgb(0.357F, 0.451F, 0.643F)}; }
FaceColors emptyFace() { return {rgb(0.204F, 0.208F, 0.227F), rgb(0.145F, 0.149F, 0.165F), rgb(0.275F, 0.282F, 0.306F)}; }

QRectF faceRect() { return {0, 0, KeycapView::capWidth, KeycapView::capHeight}; }

}  // namespace

KeycapView::KeycapView(const PhysicalKey& key, MappingViewModel& vm, QWidget* parent)
    : InteractiveButton(parent), vm_(vm), keyId_(key.id) {
    setObjectName(QStringLiteral("editing.stage.keycap.%1").arg(keyId_));
    setFixedSize(capWidth, capHeight);
    selection_.setValue(selected() ? 1.0 : 0.0);
    connect(&selection_, &AnimatedValue::changed, this, [this] {
        effect_->update();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { vm_.select(keyId_); });
    // The hard depth shadow and the glow fall outside the keycap's own rectangle.
    effect_ = new ShadowEffect(this, kGlowRadius * 2, [this] {
        const QPainterPath face = continuousRoundedRect(faceRect(), cornerRadius);
        std::vector<Shadow> shadows;
        const Looks now = looks();
        if (now.glow.alpha() > 0) shadows.push_back({face, now.glow, kGlowRadius, QPointF()});
        shadows.push_back({face, QColor::fromRgbF(0, 0, 0, kDepthOpacity), 0, QPointF(0, kDepth)});
        return shadows;
    });
    relabel();
}

bool KeycapView::selected() const { return vm_.selectedKeyId() == keyId_; }
bool KeycapView::mapped() const { return vm_.mapping(keyId_).has_value(); }

KeycapView::Looks KeycapView::looks() const {
    const bool isMapped = mapped();
    const qreal amount = std::clamp(selection(), 0.0, 1.0);
    const FaceColors face = isMapped ? mappedFace() : emptyFace();
    const QColor brandHi = Theme::brandHi.on(this);
    const QColor restingLegend = isMapped ? Theme::padLegend() : Theme::padLabel();
    return {face.top,
            face.bottom,
            blend(face.border, brandHi, amount),
            kBorder + (kSelectedBorder - kBorder) * amount,
            blend(restingLegend, Theme::padLegendSelected(), amount),
            isMapped ? kMappedLegend : kEmptyLegend,
            isMapped,
            withOpacity(brandHi, kGlowOpacity * amount)};
}

QString KeycapView::legend() const { return QString::fromStdString(legendText(vm_.mapping(keyId_))); }
QString KeycapView::caption() const { return QString::fromStdString(legendLabel(vm_.mapping(keyId_))); }
QString KeycapView::cornerCaption() const { return QString::fromStdString(L10n::t(L10n::Key::keyN, {keyId_})); }

void KeycapView::relabel() {
    const qreal target = selected() ? 1.0 : 0.0;
    if (!qFuzzyCompare(1.0 + selection_.target(), 1.0 + target)) {
        selection_.animateTo(target, selectionDurationMs, easeOut());
    }
    setAccessibleName(cornerCaption());
    const QString shown = mapped() ? legend() + QLatin1Char(' ') + caption() : legend();
    setAccessibleDescription(shown);
    effect_->update();
    update();
}

void KeycapView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Selects, like its clicks, and nothing more.
    QAbstractButton::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) vm_.select(keyId_);
}

QPainterPath KeycapView::focusOutline(qreal outset) const {
    return continuousRoundedRect(faceRect().adjusted(-outset, -outset, outset, outset), cornerRadius + outset);
}

bool KeycapView::hitButton(const QPoint& pos) const {
    return continuousRoundedRect(faceRect(), cornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void KeycapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Looks now = looks();
    const QRectF face = faceRect();

    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, now.faceTop);
    fill.setColorAt(1, now.faceBottom);
    painter.fillPath(continuousRoundedRect(face, cornerRadius), fill);
    paintInteraction(painter, continuousRoundedRect(face, cornerRadius), Surface::dark);
    painter.strokePath(continuousBorderPath(face, cornerRadius, now.borderWidth), QPen(now.border, now.borderWidth));

    const QFont cornerFont = Fonts::system(8.5);
    const Fonts::Metrics cornerMetrics(cornerFont);
    painter.setPen(Theme::padLabel());
    Fonts::drawText(painter, QRectF(kCornerInset, kCornerInset, capWidth - 2 * kCornerInset, cornerMetrics.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    cornerMetrics.elidedText(cornerCaption(), Qt::ElideRight, capWidth - 2 * kCornerInset), cornerFont);

    // The legend over its caption, centred as one column.
    const QFont legendFont = Fonts::system(now.legendSize, QFont::Bold);
    const QFont captionFont = Fonts::system(10, QFont::DemiBold);
    const Fonts::Metrics legendMetrics(legendFont);
    const Fonts::Metrics captionMetrics(captionFont);
    const qreal room = capWidth - 2 * kTextInset;
    // An empty caption (a binding of no keys) takes no room: the legend stays in the middle.
    const bool withCaption = now.caption && !caption().isEmpty();
    const qreal columnHeight =
        legendMetrics.height() + (withCaption ? kLegendSpacing + captionMetrics.height() : 0.0);
    qreal y = (capHeight - columnHeight) / 2;
    painter.setPen(now.legend);
    Fonts::drawText(painter, QRectF(kTextInset, y, room, legendMetrics.height()), Qt::AlignCenter | Qt::TextSingleLine,
                    legendMetrics.elidedText(legend(), Qt::ElideRight, room), legendFont);
    if (withCaption) {
        y += legendMetrics.height() + kLegendSpacing;
        painter.setPen(Theme::padLegend());
        Fonts::drawText(painter, QRectF(kTextInset, y, room, captionMetrics.height()),
                        Qt::AlignCenter | Qt::TextSingleLine, captionMetrics.elidedText(caption(), Qt::ElideRight, room),
                        captionFont);
    }
}

}  // namespace quillbeam
