#pragma once
#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>

class QLineEdit;
class QVariantAnimation;

// Small pieces shared by the retail pickers: a one-line label that cuts with
// an ellipsis (and can cross-fade a change), a tappable box with a hover flag,
// a dense search field and a count badge. Texts stay whole in QLabel::text().
namespace retail_pick {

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

// A dense retail search field with a search icon in deep emerald and, when
// `clearable`, a close icon after the text while there is any; a tap on it
// empties the field.
class SearchField : public QWidget {
    Q_OBJECT
public:
    SearchField(bool dark, const QString& hint, double iconSize, double textSize, bool clearable,
                QWidget* parent = nullptr);
    QLineEdit* edit;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void _decorate(bool withClear);
    bool _dark;
    QString _hint;
    double _iconSize, _textSize;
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

}  // namespace retail_pick
