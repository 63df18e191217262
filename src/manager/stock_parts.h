#pragma once
#include "look/text_field.h"
#include "manager/manager_theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <functional>

class LazyRows;
class QLayout;
class QScrollArea;
class QVBoxLayout;

// Small pieces of the stock tab's forms and rows.
namespace stockui {

QFont mono(double size, int weight = 700);

// A rounded box with a fill and an optional outline (none when `border` is transparent).
class RoundBox : public QWidget {
public:
    RoundBox(QColor fill, QColor border, double radius, QWidget* parent = nullptr, double borderWidth = 1);
    void setColours(QColor fill, QColor border);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _fill, _border;
    double _radius, _borderWidth;
};

// `_act`: a small rounded button (label in fg on bg, outline at 25 % of fg
// unless given, an optional count pill). Painted by hand in lists, so the
// same geometry serves the widget and the painted rows.
struct ActLook {
    QString label;
    QColor fg, bg, border;
    int count = 0;
    enum Lead { none, dotLive, dotHidden, spinner } lead = none;
};
QSizeF actSize(const ActLook& a);
void paintAct(QPainter& p, const QRectF& r, const ActLook& a, double spinPhase = 0);

class ActButton : public QAbstractButton {
    Q_OBJECT
public:
    ActButton(ActLook look, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ActLook _look;
};

// `_input`: a dense single-line field. Numeric unless `text`; numeric fields
// drop every character but digits and "." (and "-" with `minus`) as typed or pasted.
struct InputStyle {
    QString hint;
    QString tone;  // "green", "blue", "amber" or plain
    bool strong = false;
    bool text = false;
    bool minus = false;
    bool dim = false;
    bool centred = false;
};
TextField* input(const InputStyle& s, QWidget* parent = nullptr);
// Keeps only the characters a numeric field takes.
QString numericOnly(const QString& text, bool minus);

// A plain-text label (never read as markup) in the given size, weight and colour.
QLabel* plainText(const QString& text, double size, int weight, const QColor& colour, QWidget* parent = nullptr);
// `_label`: the caption over a field ("*" in red when required, a muted note).
QLabel* caption(const QString& text, const QColor& colour = {}, bool req = false, const QString& small = {},
                QWidget* parent = nullptr);
QString captionHtml(const QString& text, const QColor& colour = {}, bool req = false, const QString& small = {});
// `_field`: the caption over the input.
QWidget* field(QLabel* caption, QWidget* input, QWidget* parent = nullptr);
// `_grid2`: two equal columns 10 apart.
QWidget* grid2(QWidget* a, QWidget* b, QWidget* parent = nullptr);

// `_toggle`: a rounded row with a check box; a tap anywhere flips it.
class CheckRow : public QAbstractButton {
    Q_OBJECT
public:
    CheckRow(const QString& text, const QString& note, bool orange, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _note;
    bool _orange;
};

// The closed face of a dropdown (`_ddTrigger`): a value or a placeholder, a
// "✕" that clears while it has a value, else a chevron.
class DropTrigger : public QWidget {
    Q_OBJECT
public:
    explicit DropTrigger(const QString& placeholder, QWidget* parent = nullptr);
    // `value` empty: the placeholder.
    void setValue(const QString& value, const QString& sub, bool monoValue);
    void setOpen(bool open);
    bool hasValue() const { return !_value.isEmpty(); }
    QString value() const { return _value; }
    QString sub() const { return _sub; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void cleared();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QRectF clearBox() const;
    QString _placeholder, _value, _sub;
    bool _mono = false;
    bool _open = false;
};

// An open dropdown panel (`_ddMenu`): a search field over a list of rows at
// most 280 high.
class DropMenu : public QWidget {
    Q_OBJECT
public:
    DropMenu(const QString& hint, QWidget* parent = nullptr);
    TextField* search() const { return _search; }
    // Replaces the rows; each row is made by `_ddItem`.
    void setRows(const QList<QWidget*>& rows);
    // Replaces the rows with `count` rows of one height, made by `make` only
    // as they scroll into sight (a long list costs what is seen).
    void setLazyRows(int count, int rowHeight, std::function<QWidget*(int index, QWidget* parent)> make);
    // The rows that exist now.
    QList<QWidget*> rows() const;

Q_SIGNALS:
    void queryChanged(const QString& text);
    void entered();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextField* _search;
    QWidget* _list;
    QVBoxLayout* _listLayout;
    QScrollArea* _scroll;
    QList<QWidget*> _rows;
    QPointer<LazyRows> _lazy;
};

// One row of a dropdown (`_ddItem`): a tappable row with its content and a side view.
class DropItem : public QAbstractButton {
    Q_OBJECT
public:
    DropItem(QWidget* child, QWidget* side, bool picked, bool add, std::function<void()> onTap,
             QWidget* parent = nullptr);
    bool picked() const { return _picked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _picked, _add;
};

void clearLayout(QLayout* layout);

}  // namespace stockui
