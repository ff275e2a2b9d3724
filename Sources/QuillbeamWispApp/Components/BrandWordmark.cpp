#include "QuillbeamWispApp/Components/BrandWordmark.hpp"

#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace quillbeam {
namespace {

const QString brandWord = QStringLiteral("quillbeam");
constexpr qreal textHeightFactor = 0.62;

}  // namespace

BrandWordmark::BrandWordmark(qreal height, const AppResources& resources, QWidget* parent)
    : QWidget(parent), height_(height) {
    setObjectName(QStringLiteral("brandWordmark"));
    setAccessibleName(QStringLiteral("Quillbeam"));
    setFont(Fonts::system(textHeightFactor * height, QFont::Bold));

    if (const auto png = resources.url(QStringLiteral("quillbeam-logo"), QStringLiteral("png"))) {
        png_ = QImage(*png);
        if (!png_.isNull()) {
            imageFile_ = *png;
        }
    } else if (const auto svg = resources.url(QStringLiteral("quillbeam-logo"), QStringLiteral("svg"))) {
        QFile file(*svg);
        if (file.open(QIODevice::ReadOnly)) {
            svgSource_ = file.readAll();
            auto renderer = std::make_unique<QSvgRenderer>(svgSource_);
            if (renderer->isValid() && !renderer->defaultSize().isEmpty()) {
                svg_ = std::move(renderer);
                imageFile_ = *svg;
            }
        }
    }
    const QSize size = sizeHint();
    setFixedSize(size);
    // The word in the SVG takes the text colour of the appearance it is drawn in.
    connect(&AppearanceNotifier::instance(), &AppearanceNotifier::appearanceChanged, this, [this] { update(); });
}

BrandWordmark::~BrandWordmark() = default;

QString BrandWordmark::text() const { return showsImage() ? QString() : brandWord; }

QSizeF BrandWordmark::imageSize() const {
    const QSizeF natural = !png_.isNull() ? QSizeF(png_.size()) : QSizeF(svg_->defaultSize());
    return {natural.width() * height_ / natural.height(), height_};
}

QSize BrandWordmark::sizeHint() const {
    if (showsImage()) {
        const QSizeF size = imageSize();
        return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
    }
    const Fonts::Metrics metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(brandWord))), static_cast<int>(std::ceil(height_))};
}

void BrandWordmark::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(QPointF(0, 0), showsImage() ? imageSize() : QSizeF(size()));
    if (!png_.isNull()) {
        painter.drawImage(frame, png_);
        return;
    }
    if (svg_ != nullptr) {
        // currentColor is what the SVG's word is filled with: the text colour of this appearance.
        const QString colour = Theme::txt.on(this).name();
        if (colour != colouredFor_) {
            QByteArray source = svgSource_;
            source.replace("currentColor", colour.toLatin1());
            coloured_ = std::make_unique<QSvgRenderer>(source);
            colouredFor_ = colour;
        }
        coloured_->render(&painter, frame);
        return;
    }
    painter.setPen(Theme::txt.on(this));
    Fonts::drawText(painter, frame, Qt::AlignLeft | Qt::AlignVCenter, brandWord, font());
}

}  // namespace quillbeam
