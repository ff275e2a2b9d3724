#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"

#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>
#include <utility>

namespace quillbeam {
namespace {

constexpr qreal kDot = 6;
// A pressed plain-style button shows its content dimmed.
constexpr qreal kPressedOpacity = 0.7;

int ceilToInt(qreal value) { return static_cast<int>(std::ceil(value - 1e-6)); }

}  // namespace

QString ContentRow::currentText() const { return text ? QString::fromStdString(text()) : QString(); }

QSizeF ContentRow::size() const {
    qreal width = 0;
    qreal height = 0;
    const auto add = [&](QSizeF part) {
        if (width > 0) width += spacing;
        width += part.width();
        height = qMax(height, part.height());
    };
    if (dot) add({kDot, kDot});
    if (symbol) add(symbolSize(*symbol, symbolPointSize));
    if (text) {
        const Fonts::Metrics metrics(font);
        add({metrics.horizontalAdvance(currentText()), metrics.height()});
    }
    return {width, height};
}

qreal ContentRow::marksWidth() const {
    qreal width = 0;
    if (dot) width += kDot + spacing;
    if (symbol) width += symbolSize(*symbol, symbolPointSize).width() + spacing;
    return width;
}

QString ContentRow::shownText(qreal width) const {
    const QString whole = currentText();
    if (whole.isEmpty() || size().width() <= width + 1e-6) return whole;
    return Fonts::Metrics(font).elidedText(whole, Qt::ElideRight, qMax<qreal>(width - marksWidth(), 0));
}

void ContentRow::paint(QPainter& painter, const QRectF& area, const QColor& color, const QColor& markColor) const {
    const QSizeF total = size();
    qreal x = qMax(area.left(), area.center().x() - total.width() / 2);
    const qreal middle = area.center().y();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal rowWidth = area.right() - x;
    if (dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(markColor);
        painter.drawEllipse(QRectF(x, middle - kDot / 2, kDot, kDot));
        x += kDot + spacing;
    }
    if (symbol) {
        const QSizeF box = symbolSize(*symbol, symbolPointSize);
        paintSymbol(painter, *symbol, QRectF(QPointF(x, middle - box.height() / 2), box), symbolPointSize, color,
                    symbolWeight);
        x += box.width() + spacing;
    }
    if (text) {
        const Fonts::Metrics metrics(font);
        painter.setPen(color);
        const QString shown = shownText(rowWidth);
        const qreal height = metrics.height();
        Fonts::drawText(painter, QRectF(x, middle - height / 2, metrics.horizontalAdvance(shown) + 1, height),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown, font);
    }
    painter.restore();
}

void paintSurface(QPainter& painter, const QRectF& rect, qreal radius, const SurfaceLooks& looks,
                  const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    switch (looks.fill) {
        case SurfaceLooks::Fill::clear: break;
        case SurfaceLooks::Fill::color: painter.fillPath(continuousRoundedRect(rect, radius), looks.fillColor); break;
        case SurfaceLooks::Fill::gradient:
            painter.fillPath(continuousRoundedRect(rect, radius), Theme::wispGradient(rect, widget));
            break;
    }
    if (looks.border.alpha() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(looks.border, 1.0));
        painter.drawPath(continuousBorderPath(rect, radius, 1.0));
    }
    painter.restore();
}

QColor platformRed(const QWidget* widget) {
    return Theme::appearanceOf(widget) == Appearance::dark ? QColor::fromRgbF(1.0f, 0.271f, 0.227f)
                                                           : QColor::fromRgbF(1.0f, 0.231f, 0.188f);
}

SurfaceButton::SurfaceButton(ContentRow content, SurfaceShape shape, LooksSource looks, QWidget* parent)
    : InteractiveButton(parent), content_(std::move(content)), shape_(shape), looks_(std::move(looks)) {
    setSizePolicy(shape_.fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    relabel();
}

void SurfaceButton::setAccessibleText(PaintedText::TextSource text) {
    accessibleText_ = std::move(text);
    relabel();
}

void SurfaceButton::relabel() {
    if (accessibleText_) {
        setAccessibleName(QString::fromStdString(accessibleText_()));
    } else if (content_.text) {
        setAccessibleName(currentText());
    }
    updateGeometry();
    update();
}

QSize SurfaceButton::sizeHint() const {
    if (shape_.fixedSize) return shape_.fixedSize->toSize();
    const QSizeF content = content_.size();
    const qreal width = qMax(content.width(), shape_.minContentWidth) + shape_.padding.left() + shape_.padding.right();
    const qreal height = content.height() + shape_.padding.top() + shape_.padding.bottom();
    return {ceilToInt(width), ceilToInt(height)};
}

QSize SurfaceButton::minimumSizeHint() const {
    // A button that fills its column may be squeezed to its column; every other keeps its ideal size.
    if (shape_.fillsWidth) return {0, sizeHint().height()};
    return sizeHint();
}

QPainterPath SurfaceButton::shapePath() const { return continuousRoundedRect(QRectF(rect()), shape_.radius); }

QPainterPath SurfaceButton::focusOutline(qreal outset) const {
    return continuousRoundedRect(QRectF(rect()).adjusted(-outset, -outset, outset, outset), shape_.radius + outset);
}

bool SurfaceButton::hitButton(const QPoint& pos) const {
    return shapePath().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void SurfaceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SurfaceLooks now = looks();
    const QRectF area(rect());
    const qreal opacity = isEnabled() || now.readsDisabled ? 1.0 : disabledOpacity;
    painter.setOpacity(opacity);
    paintSurface(painter, area, shape_.radius, now, this);
    QColor content = now.content;
    if (now.fill == SurfaceLooks::Fill::clear && now.border.alpha() == 0) {
        // A text alone: nothing to tint, the text itself answers.
        if (hovered()) content = blend(content, Theme::txt.on(this), 0.6);
    } else {
        paintInteraction(painter, shapePath(),
                         now.fill == SurfaceLooks::Fill::gradient ? Surface::dark : Surface::palette);
    }
    painter.setOpacity(opacity * (isDown() ? kPressedOpacity : 1.0));
    painter.setClipPath(shapePath());
    content_.paint(painter, area.marginsRemoved(shape_.padding), content, now.mark);
}

ContentLabel::ContentLabel(ContentRow content, PaintedText::ColorSource color, PaintedText::ColorSource markColor,
                           QWidget* parent)
    : QWidget(parent), content_(std::move(content)), color_(std::move(color)), markColor_(std::move(markColor)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    relabel();
}

void ContentLabel::relabel() {
    setAccessibleName(content_.currentText());
    updateGeometry();
    update();
}

QSize ContentLabel::sizeHint() const {
    const QSizeF size = content_.size();
    return {ceilToInt(size.width()), ceilToInt(size.height())};
}

QSize ContentLabel::minimumSizeHint() const {
    const qreal ellipsis = content_.text ? Fonts::Metrics(content_.font).horizontalAdvance(QString(QChar(0x2026))) : 0.0;
    return {ceilToInt(content_.marksWidth() + ellipsis), sizeHint().height()};
}

void ContentLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = color_(this);
    content_.paint(painter, QRectF(rect()), color, markColor_ ? markColor_(this) : color);
}

Card::Card(const DynamicColor& fill, qreal radius, QWidget* parent) : QWidget(parent), fill_(fill), radius_(radius) {}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), radius_,
                 {SurfaceLooks::Fill::color, fill_.on(this), {}, Theme::stroke.on(this), {}}, this);
}

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::stroke.on(this));
}

// One segment: the picker paints the track and the raised segment; a segment draws its text.
class SegmentedPicker::SegmentButton final : public InteractiveButton {
public:
    static constexpr qreal radius = 5;

    SegmentButton(SegmentedPicker& picker, int index, PaintedText::TextSource text)
        : InteractiveButton(&picker), picker_(picker), index_(index), text_(std::move(text)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    [[nodiscard]] QString currentText() const { return QString::fromStdString(text_()); }
    [[nodiscard]] bool selected() const { return picker_.selectedIndex() == index_; }
    [[nodiscard]] QFont segmentFont() const {
        return Fonts::system(11.5, selected() ? QFont::DemiBold : QFont::Medium);
    }

    [[nodiscard]] QSize sizeHint() const override {
        const Fonts::Metrics metrics(Fonts::system(11.5, QFont::DemiBold));
        return {ceilToInt(metrics.horizontalAdvance(currentText()) + 20), ceilToInt(metrics.height() + 8)};
    }

    [[nodiscard]] QPainterPath focusOutline(qreal outset) const override {
        return continuousRoundedRect(QRectF(rect()).adjusted(-outset, -outset, outset, outset), radius + outset);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintInteraction(painter, continuousRoundedRect(QRectF(rect()), radius), Surface::palette);
        painter.setOpacity(isDown() ? kPressedOpacity : 1.0);
        painter.setPen(selected() ? Theme::txt.on(this) : Theme::muted.on(this));
        Fonts::drawText(painter, QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, currentText(), segmentFont());
    }

private:
    SegmentedPicker& picker_;
    int index_;
    PaintedText::TextSource text_;
};

SegmentedPicker::SegmentedPicker(std::vector<Segment> segments, Selected selected, Choose choose, QWidget* parent)
    : QWidget(parent), selected_(std::move(selected)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (int index = 0; index < static_cast<int>(segments.size()); ++index) {
        auto* button = new SegmentButton(*this, index, std::move(segments[static_cast<std::size_t>(index)].text));
        button->setObjectName(QString::fromStdString(segments[static_cast<std::size_t>(index)].objectName));
        connect(button, &QAbstractButton::clicked, this, [choose, index] { choose(index); });
        row->addWidget(button, 1);
        buttons_.push_back(button);
    }
    relabel();
}

QAbstractButton* SegmentedPicker::segment(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

void SegmentedPicker::relabel() {
    for (SegmentButton* button : buttons_) {
        button->setAccessibleName(button->currentText());
        button->updateGeometry();
        button->update();
    }
    updateGeometry();
    update();
}

QSize SegmentedPicker::sizeHint() const {
    int width = 4;
    int height = 0;
    for (const SegmentButton* button : buttons_) {
        width += button->sizeHint().width();
        height = qMax(height, button->sizeHint().height());
    }
    return {width, height + 4};
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF track(rect());
    constexpr qreal trackRadius = 7;
    paintSurface(painter, track, trackRadius,
                 {SurfaceLooks::Fill::color, Theme::panel2.on(this), {}, Theme::stroke.on(this), {}}, this);
    const QAbstractButton* chosen = segment(selectedIndex());
    if (!chosen) return;
    // The raised segment stands out from the track in both appearances.
    const QColor raised =
        Theme::appearanceOf(this) == Appearance::dark ? Theme::stroke.on(this) : Theme::panel.on(this);
    const QRectF segmentRect = QRectF(chosen->geometry());
    paintSurface(painter, segmentRect, trackRadius - 2,
                 {SurfaceLooks::Fill::color, raised, {}, withOpacity(Theme::stroke.on(this), 0.8), {}}, this);
}

SmallSwitch::SmallSwitch(PaintedText::TextSource accessibleText, IsOn isOn, Toggle toggle, QWidget* parent)
    : InteractiveButton(parent), accessibleText_(std::move(accessibleText)), isOn_(std::move(isOn)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this, toggle = std::move(toggle)] { toggle(!isOn_()); });
    relabel();
}

void SmallSwitch::relabel() {
    setAccessibleName(QString::fromStdString(accessibleText_()));
    update();
}

QSize SmallSwitch::sizeHint() const { return {static_cast<int>(trackWidth), static_cast<int>(trackHeight)}; }

QPainterPath SmallSwitch::focusOutline(qreal outset) const {
    return capsule(QRectF(0, 0, trackWidth, trackHeight).adjusted(-outset, -outset, outset, outset));
}

void SmallSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, trackWidth, trackHeight);
    const bool on = isOn();
    painter.setOpacity(isDown() ? kPressedOpacity : 1.0);
    painter.fillPath(capsule(track), on ? Theme::brandHi.on(this) : Theme::stroke.on(this));
    paintInteraction(painter, capsule(track), on ? Surface::dark : Surface::palette);
    constexpr qreal inset = 2;
    const qreal knob = trackHeight - 2 * inset;
    const QRectF knobRect(on ? trackWidth - inset - knob : inset, inset, knob, knob);
    QPainterPath knobPath;
    knobPath.addEllipse(knobRect);
    paintShadow(painter, {knobPath, QColor(0, 0, 0, 60), 2, QPointF(0, 0.5)});
    painter.fillPath(knobPath, Qt::white);
}

int heightForWidthOf(const QLayout& layout, int width) {
    return layout.hasHeightForWidth() ? layout.heightForWidth(width) : layout.sizeHint().height();
}

void relabelAll(QWidget& root) {
    if (auto* self = dynamic_cast<Relabels*>(&root)) self->relabel();
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if (auto* piece = dynamic_cast<Relabels*>(child)) piece->relabel();
    }
}

}  // namespace quillbeam
