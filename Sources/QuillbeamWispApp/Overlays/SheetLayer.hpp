#pragma once

// A modal sheet inside the window: while a sheet is presented the layer covers its host, dims what
// lies behind, takes every click there, and keeps the keyboard focus inside the sheet (Tab cycles
// through the sheet's controls; focus that leaves for a control behind is brought back).

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace quillbeam {

class SheetLayer : public QWidget {
    Q_OBJECT
public:
    enum class EscapeKey { dismisses, ignored };

    // The layer lives on `host` (the window's root widget) and follows its size.
    explicit SheetLayer(QWidget* host);
    ~SheetLayer() override;

    // Shows `content` (taking it over) centred on the host at its fixed size or size hint. A sheet
    // already shown is dismissed first.
    void present(QWidget* content, EscapeKey escape = EscapeKey::ignored);
    // Removes the sheet; emits dismissed() once. Nothing happens when no sheet is shown.
    void dismiss();

    [[nodiscard]] bool isPresented() const { return content_ != nullptr; }
    [[nodiscard]] QWidget* content() const { return content_; }
    // Where the sheet stands, in the layer's coordinates.
    [[nodiscard]] QRect sheetRect() const;

signals:
    // Whatever way the sheet closed (its own button through dismiss(), Escape).
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeContent();
    void focusFirstControl();
    void keepFocus(QWidget* now);

    QPointer<QWidget> content_;
    // Where the focus was before the sheet took it; it goes back there when the sheet goes.
    QPointer<QWidget> focusBefore_;
    QMetaObject::Connection focusWatch_;
    EscapeKey escape_ = EscapeKey::ignored;
};

}  // namespace quillbeam
