#pragma once
#include "look/face_cache.h"
#include <QBasicTimer>
#include <QColor>
#include <QLineEdit>
#include <QMarginsF>
#include <QString>

// How a single-line text field is drawn: fill, outline at rest and when
// focused, corner radius, inner padding, hint, a label that floats onto the
// outline once the field has focus or text, and icons before and after.
// Lengths and sizes are design pixels.
struct FieldDecoration {
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 1.0;
    QColor focusedBorder = Qt::transparent;
    double focusedBorderWidth = 2.0;
    double radius = 4;
    QMarginsF contentPadding{12, 16, 12, 16};
    double labelGap = 4;

    QString hint;
    QColor hintColor = QColor(0, 0, 0, 140);
    double hintSize = 0;  // 0: the text's own size
    int hintWeight = 400;
    QString label;
    QColor labelColor = QColor(0, 0, 0, 160);

    QString prefixIcon;
    QColor prefixIconColor = QColor(0, 0, 0, 140);
    double prefixIconSize = 24;
    double prefixMinBox = 48;  // the prefix icon's box, at least this wide and high
    QString suffixIcon;
    QColor suffixIconColor = QColor(0, 0, 0, 140);
    double suffixIconSize = 24;
    // A text after the input (a unit, say), shown while the field has focus or text.
    QString suffix;
    QColor suffixColor = QColor(0, 0, 0, 140);

    QColor textColor = QColor(0, 0, 0, 222);
    QColor cursorColor;  // invalid (or the text colour): the cursor QLineEdit draws itself
    double textSize = 16;
    int textWeight = 400;
    double letterSpacing = 0;
    Qt::Alignment textAlignment = Qt::AlignLeft;
    bool dense = false;
};

// A text field that draws a FieldDecoration. The decoration follows the
// display scale: call setDecoration again after a scale change.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(const FieldDecoration& d = {}, QWidget* parent = nullptr);
    void setDecoration(const FieldDecoration& d);
    const FieldDecoration& decoration() const { return _d; }
    // Whether the field draws its own text cursor (in the decoration's cursor
    // colour), and whether that cursor is in the shown half of its blink.
    bool drawsOwnCursor() const { return _ownCursor; }
    bool cursorShown() const;
    // Whether the label sits on the outline (focus or text).
    bool labelFloats() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void keepPanelClear();
    void useOwnCursor(bool on);
    void restartBlink();
    QRectF cursorBar() const;
    void applyMargins();
    double prefixBox() const;
    // Room above the outline for the upper half of the floating label.
    double labelInset() const;
    // The suffix text's width in pixels, with its gap before it.
    double suffixRoom() const;
    FieldDecoration _d;
    look::KeptFace _frame;  // the fill, the outline and the icons
    bool _ownCursor = false;
    bool _blinkOn = false;
    QBasicTimer _blink;
};
