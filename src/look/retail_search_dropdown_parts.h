#pragma once
#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>

class QLineEdit;
class QVariantAnimation;

// Small pieces shared by the retail pickers: the kit's text colours, a
// one-line label that cuts with an ellipsis, and a tappable box with a hover
// flag. Texts stay readable through QLabel::text() in full.
namespace retail_pick {

inline constexpr quint32 kEmerald = 0xFF10B981;
inline constexpr quint32 kDeepEmerald = 0xFF059669;
inline constexpr quint32 kAlertRed = 0xFFBE123C;
QColor primaryText(bool dark);
QColor mutedText(bool dark);
QColor borderColor(bool dark);

// One line of text cut with an ellipsis at the available width. With
// `crossFade` a change of text fades the old text out and the new one in.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setCrossFadeMs(int ms) { _fadeMs = ms; }
    void setTextColour(const QColor& c);
    void setFullText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _colour;
    QString _old;
    QVariantAnimation* _fade = nullptr;
    int _fadeMs = 0;
};

// A box that reacts to a tap (press and release inside) and keeps a hover
// flag; the pointer shows a hand over it.
class TapBox : public QWidget {
    Q_OBJECT
public:
    explicit TapBox(QWidget* parent = nullptr);
    std::function<void()> onTap;
    bool isHovered() const { return _hover; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    virtual void hoverChanged() { update(); }

private:
    bool _hover = false;
    bool _pressed = false;
};

// A dense retail search field: filled, outlined (emerald while focused), a
// search icon in deep emerald before the text and, when `clearable`, a close
// icon after it while there is text; a tap on it empties the field.
class SearchField : public QWidget {
    Q_OBJECT
public:
    SearchField(bool dark, const QString& hint, double iconSize, double textSize, bool clearable, QWidget* parent = nullptr);
    QLineEdit* edit;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark;
    QWidget* _clear = nullptr;
};

// A count badge: a pill with the number in the muted colour.
class CountBadge : public QLabel {
    Q_OBJECT
public:
    CountBadge(int count, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark;
};

} // namespace retail_pick
