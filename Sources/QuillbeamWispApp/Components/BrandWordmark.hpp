#pragma once

// The brand logo at a given height: the bundle's "quillbeam-logo" image (PNG preferred, else SVG),
// as wide as its aspect ratio makes it, or, without one, the word "quillbeam" in bold at 0.62 times
// the height in the text colour.

#include "QuillbeamWispApp/Components/AppResources.hpp"

#include <QImage>
#include <QWidget>

#include <memory>

class QSvgRenderer;

namespace quillbeam {

class BrandWordmark : public QWidget {
    Q_OBJECT
public:
    explicit BrandWordmark(qreal height, const AppResources& resources = AppResources::shared(),
                           QWidget* parent = nullptr);
    ~BrandWordmark() override;

    [[nodiscard]] bool showsImage() const { return !png_.isNull() || svg_ != nullptr; }
    // The file the logo was loaded from; empty for the text wordmark.
    [[nodiscard]] const QString& imageFile() const { return imageFile_; }
    // "quillbeam" while the text is shown (font(): its font), else empty.
    [[nodiscard]] QString text() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QSizeF imageSize() const;

    qreal height_;
    QString imageFile_;
    QImage png_;
    QByteArray svgSource_;
    std::unique_ptr<QSvgRenderer> svg_;
    std::unique_ptr<QSvgRenderer> coloured_;  // the SVG with its word in the current text colour
    QString colouredFor_;
};

}  // namespace quillbeam
