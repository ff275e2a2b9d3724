#include "QuillbeamWispApp/Theme/Shadow.hpp"

#include <QCache>
#include <QCryptographicHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace quillbeam {
namespace {

// Three box blurs in a row approximate a Gaussian closely; these are the box widths for sigma.
std::array<int, 3> boxesForGaussian(qreal sigma) {
    constexpr int passes = 3;
    const qreal ideal = std::sqrt((12.0 * sigma * sigma / passes) + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const qreal m = std::round((12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                               (-4.0 * lower - 4.0));
    std::array<int, 3> sizes{};
    for (int i = 0; i < passes; ++i) {
        sizes.at(static_cast<std::size_t>(i)) = i < m ? lower : upper;
    }
    return sizes;
}

// One box pass along rows (or columns) of premultiplied ARGB32 pixels, `half` pixels either side.
void boxPass(QImage& image, int half, bool horizontal) {
    if (half <= 0) {
        return;
    }
    // Walked by pointer: asking the image for a scan line per pixel costs more than the blur itself.
    const qsizetype rowStride = image.bytesPerLine() / 4;
    const qsizetype lineStride = horizontal ? rowStride : 1;
    const qsizetype pixelStride = horizontal ? 1 : rowStride;
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    const int window = 2 * half + 1;
    quint32* const pixels = reinterpret_cast<quint32*>(image.bits());
    // The rounded mean of every sum a window can reach, looked up: dividing by a width known only
    // now is the dearest step of the pass. The mean steps up by one every `window` sums.
    std::vector<quint32> mean(static_cast<std::size_t>(255 * window + 1));
    quint32 value = 0;
    std::size_t nextStep = static_cast<std::size_t>(window - window / 2);
    for (std::size_t sum = 0; sum < mean.size(); ++sum) {
        if (sum == nextStep) {
            ++value;
            nextStep += static_cast<std::size_t>(window);
        }
        mean[sum] = value;
    }
    // The four channels' sums side by side in 16-bit lanes of one word, while no lane can carry
    // into the next (a window and the pixel coming in, at 255 each).
    if (255 * (window + 1) < 65536) {
        const auto lanes = [](quint32 p) {
            return (quint64{p & 0xFFU}) | (quint64{(p >> 8) & 0xFFU} << 16) | (quint64{(p >> 16) & 0xFFU} << 32) |
                   (quint64{p >> 24} << 48);
        };
        // The line's lanes with `half` clear pixels either side, so the window never leaves it;
        // clear again after each line.
        std::vector<quint64> padded(static_cast<std::size_t>(length + 2 * half + 1), 0U);
        for (int l = 0; l < lines; ++l) {
            quint32* const first = pixels + l * lineStride;
            // A glow's image is clear far around its shape, and a clear window averages to clear:
            // only the pixels within `half` of the line's coloured ones change.
            int from = 0;
            while (from < length && first[from * pixelStride] == 0U) {
                ++from;
            }
            if (from == length) {
                continue;
            }
            int to = length - 1;
            while (first[to * pixelStride] == 0U) {
                --to;
            }
            for (int i = from; i <= to; ++i) {
                padded[static_cast<std::size_t>(half + i)] = lanes(first[i * pixelStride]);
            }
            const int start = std::max(0, from - half);
            const int end = std::min(length - 1, to + half);
            quint64 sum = 0;
            for (int i = start; i < start + window; ++i) {
                sum += padded[static_cast<std::size_t>(i)];
            }
            for (int i = start; i <= end; ++i) {
                first[i * pixelStride] = mean[sum & 0xFFFFU] | (mean[(sum >> 16) & 0xFFFFU] << 8) |
                                         (mean[(sum >> 32) & 0xFFFFU] << 16) | (mean[sum >> 48] << 24);
                // The pixel going out is part of the sum, so no lane borrows from the next.
                sum = sum + padded[static_cast<std::size_t>(i + window)] - padded[static_cast<std::size_t>(i)];
            }
            std::fill(padded.begin() + half + from, padded.begin() + half + to + 1, 0U);
        }
        return;
    }
    std::vector<quint32> padded(static_cast<std::size_t>(length + 2 * half + 1), 0U);
    for (int l = 0; l < lines; ++l) {
        quint32* const first = pixels + l * lineStride;
        for (int i = 0; i < length; ++i) {
            padded[static_cast<std::size_t>(half + i)] = first[i * pixelStride];
        }
        std::array<int, 4> sum{};
        for (int i = 0; i < window; ++i) {
            const quint32 p = padded[static_cast<std::size_t>(i)];
            for (std::size_t c = 0; c < 4; ++c) {
                sum[c] += static_cast<int>((p >> (8 * c)) & 0xFFU);
            }
        }
        for (int i = 0; i < length; ++i) {
            quint32 out = 0;
            for (std::size_t c = 0; c < 4; ++c) {
                out |= mean[static_cast<std::size_t>(sum[c])] << (8 * c);
            }
            first[i * pixelStride] = out;
            // Slides the window one pixel on: in comes i + half + 1, out goes i - half.
            const quint32 in = padded[static_cast<std::size_t>(i + window)];
            const quint32 gone = padded[static_cast<std::size_t>(i)];
            for (std::size_t c = 0; c < 4; ++c) {
                sum[c] += static_cast<int>((in >> (8 * c)) & 0xFFU) - static_cast<int>((gone >> (8 * c)) & 0xFFU);
            }
        }
    }
}

void gaussianBlur(QImage& image, qreal sigma) {
    for (const int size : boxesForGaussian(sigma)) {
        const int half = (size - 1) / 2;
        boxPass(image, half, true);
        boxPass(image, half, false);
    }
}

QByteArray cacheKey(const QPainterPath& shape, const QColor& color, qreal radius, qreal scale) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QPointF origin = shape.boundingRect().topLeft();
    for (int i = 0; i < shape.elementCount(); ++i) {
        const QPainterPath::Element e = shape.elementAt(i);
        const std::array<double, 3> values = {e.x - origin.x(), e.y - origin.y(), static_cast<double>(e.type)};
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(values.data()), sizeof(values)));
    }
    const std::array<double, 3> rest = {radius, scale, static_cast<double>(shape.fillRule())};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(rest.data()), sizeof(rest)));
    const QRgb rgba = color.rgba();
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&rgba), sizeof(rgba)));
    return hash.result();
}

QCache<QByteArray, QImage>& imageCache() {
    static QCache<QByteArray, QImage> cache(32 * 1024);  // in KiB
    return cache;
}

}  // namespace

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QColor blend(const QColor& from, const QColor& to, qreal amount) {
    const auto mix = [amount](float a, float b) { return a + (b - a) * static_cast<float>(amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

qreal paintDensity(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* target = engine != nullptr && engine->paintDevice() != nullptr ? engine->paintDevice() : painter.device();
    return target != nullptr ? target->devicePixelRatioF() : 1.0;
}

void paintShadow(QPainter& painter, const Shadow& shadow) {
    if (!shadow.isVisible()) {
        return;
    }
    const QTransform& t = painter.worldTransform();
    const qreal scale = paintDensity(painter) * std::sqrt(std::abs(t.determinant()));
    const qreal sigma = std::max(shadow.radius, 0.0) / 2.0;
    const qreal margin = shadowReach(shadow.radius);
    const QRectF bounds = shadow.shape.boundingRect().adjusted(-margin, -margin, margin, margin);

    const QByteArray key = cacheKey(shadow.shape, shadow.color, shadow.radius, scale);
    const QImage* image = imageCache().object(key);
    std::unique_ptr<QImage> uncached;
    if (image == nullptr) {
        const QSize pixels(static_cast<int>(std::ceil(bounds.width() * scale)),
                           static_cast<int>(std::ceil(bounds.height() * scale)));
        auto blurred = std::make_unique<QImage>(pixels, QImage::Format_ARGB32_Premultiplied);
        blurred->fill(Qt::transparent);
        {
            QPainter p(blurred.get());
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.translate(-bounds.topLeft());
            p.fillPath(shadow.shape, shadow.color);
        }
        gaussianBlur(*blurred, sigma * scale);
        const auto cost = std::max<qsizetype>(1, blurred->sizeInBytes() / 1024);
        if (cost < imageCache().maxCost()) {
            image = blurred.get();
            imageCache().insert(key, blurred.release(), cost);
        } else {
            uncached = std::move(blurred);
            image = uncached.get();
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(bounds.translated(shadow.offset), *image);
    painter.restore();
}

ShadowEffect::ShadowEffect(QWidget* target, qreal reach, Provider provider)
    : QGraphicsEffect(target), reach_(reach), partReach_(reach), provider_(std::move(provider)) {
    target->setGraphicsEffect(this);
}

void ShadowEffect::setContentOpacity(qreal opacity) {
    if (qFuzzyCompare(opacity, contentOpacity_)) {
        return;
    }
    contentOpacity_ = opacity;
    update();
}

QRectF ShadowEffect::boundingRectFor(const QRectF& rect) const {
    // Qt asks with the source's whole rectangle (wherever it places it: in the parent's or the
    // device's coordinates) for the effect's extent, and with the rectangle an update names for the
    // area to repaint.
    const QSizeF whole = sourceBoundingRect().size();
    const bool part = rect.width() < whole.width() || rect.height() < whole.height();
    const qreal reach = part ? partReach_ : reach_;
    return rect.adjusted(-reach, -reach, reach, reach);
}

void ShadowEffect::draw(QPainter* painter) {
    for (const Shadow& shadow : provider_()) {
        paintShadow(*painter, shadow);
    }
    if (contentOpacity_ <= 0.0) {
        return;
    }
    // The widget's drawing as an image at the device's pixel density, placed by hand: drawing the
    // source straight into the painter lands it at twice its offset when a window is rendered into
    // an image (QWidget::render), which the tests and the screenshots do.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) {
        return;
    }
    painter->save();
    painter->setOpacity(painter->opacity() * contentOpacity_);
    painter->drawPixmap(offset, pixmap);
    if (overlay_) {
        overlay_(*painter);
    }
    painter->restore();
}

}  // namespace quillbeam
