#pragma once
// Small pieces the dashboard's cards share: the hover row, panels, the right
// number column, names with avatars, tiny icons, gap lists, labels that shrink
// to fit, and the "View" button.
#include "core/json.h"
#include "manager/manager_theme.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
using MgrColour = std::function<QColor(const Mgr&)>;

namespace dashparts {

// A row that slides 4 px right under the pointer (slide) or is tinted with
// the hover colour (no slide).
class HoverRow : public QWidget {
    Q_OBJECT
public:
    HoverRow(QWidget* child, bool slide, MgrColour hover, QWidget* parent = nullptr);
    bool hovered() const { return _hovered; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void apply();
    bool _slide;
    MgrColour _hover;
    bool _hovered = false;
};

// A rounded panel in a colour of the look (optionally with a border).
class Panel : public QWidget {
    Q_OBJECT
public:
    Panel(MgrColour fill, double radius, QWidget* parent = nullptr, MgrColour border = {});

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MgrColour _fill, _border;
    double _radius;
};

// One line of text drawn at its size, or smaller until it fits the width.
class FitLabel : public QWidget {
    Q_OBJECT
public:
    FitLabel(const QString& text, double size, int weight, MgrColour colour, QWidget* parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    double _size;
    int _weight;
    MgrColour _colour;
};

// An outlined teal button ("View", pager buttons); without an action it is
// disabled and drawn at 45 % opacity.
class OutlineButton : public QAbstractButton {
    Q_OBJECT
public:
    OutlineButton(const QString& text, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<void()> _action;
};

QLabel* text(const QString& t, double size, int weight, MgrColour colour, QWidget* parent = nullptr,
             bool elide = false);
QWidget* rightNum(const QString& main, const QString& sub = {}, MgrColour colour = {});
QWidget* row(QWidget* left, QWidget* right, QWidget* trailing = nullptr);
// An avatar (plain, or a gradient square of the initial) and the name.
QWidget* avatarName(const QString& name, const QString& extra = {},
                    std::optional<std::pair<quint32, quint32>> gradient = {});
QWidget* tinyIcon(const QString& icon);
// Children stacked at full width, 8 apart.
QWidget* listGap(const QList<QWidget*>& children);
// Cards side by side in flex proportions (top-aligned), or stacked.
QWidget* split(bool sideBySide, const QList<QWidget*>& cards, double gap, const QList<int>& flex = {});
// Tiles in rows of `perRow`, every tile of a row as tall as the tallest.
QWidget* grid(const QList<QWidget*>& tiles, int perRow, double gap);
// A summary card: the section head and the body.
QWidget* card(const QString& icon, const QString& title, const QString& subtitle, QWidget* body,
              QWidget* trailing = nullptr);
QWidget* fixedHeight(QWidget* w, double height);

QString textOf(const Json& v);
const Json& member(const Json& o, const char* key);
const Json& listOf(const Json& o, const char* key);  // an empty list when not a list

}  // namespace dashparts
