#pragma once
#include "manager/manager_theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;
class QVBoxLayout;

namespace mgr {
// A ring's track (`trackOpacity` of the colour) and a clockwise arc from
// 3 o'clock over `sweep` of a turn that fades in toward its leading end.
void paintArc(QPainter& p, const QRectF& box, const QColor& colour, double stroke, double sweep, double trackOpacity);
// A rounded rectangle outline in dashes of 5 with gaps of 4 (width 1.2).
void paintDashedBorder(QPainter& p, const QRectF& box, const QColor& colour, double radius);
// A label that shows plain text only (server texts are never read as markup)
// in a colour of the manager look, recoloured when the theme changes.
QLabel* label(const QString& text, double size, int weight, std::function<QColor(const Mgr&)> colour,
              QWidget* parent = nullptr, double letterSpacing = 0);
}  // namespace mgr

// A card that lifts under the pointer when `lift` is on. Widgets inside read
// the lifted state with hoverOf() and follow hoverChanged().
class MgrCard : public QWidget {
    Q_OBJECT
public:
    MgrCard(QWidget* child, QMarginsF padding = QMarginsF(18, 18, 18, 18), bool lift = true, QWidget* parent = nullptr);
    bool hovered() const { return _hovered; }
    // The effective hover of the nearest enclosing card; false outside any card.
    static bool hoverOf(const QWidget* w);
    static MgrCard* cardOf(const QWidget* w);

Q_SIGNALS:
    void hoverChanged(bool on);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setHovered(bool on);
    void applyLift();
    QMarginsF _padding;
    bool _lift;
    bool _hovered = false;
    double _t = 0;  // 0 at rest, 1 lifted
    QVariantAnimation* _anim;
    QVBoxLayout* _layout;
};

class MgrLoader : public QWidget {
    Q_OBJECT
public:
    explicit MgrLoader(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _caption;
    double _t = 0;
    QVariantAnimation* _c;
};

class MgrButton : public QAbstractButton {
    Q_OBJECT
public:
    MgrButton(const QString& label, const QString& icon, std::function<void()> onTap, bool busy = false,
              LinearGradient gradient = Mgr::brandGradient(), QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icon;
    std::function<void()> _onTap;
    bool _busy;
    LinearGradient _gradient;
    QVariantAnimation* _spin;
    double _phase = 0;
};

class MgrError : public QWidget {
    Q_OBJECT
public:
    MgrError(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);
};

class MgrEmpty : public QWidget {
    Q_OBJECT
public:
    MgrEmpty(const QString& text, double height, QWidget* parent = nullptr);
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
};

class MgrIconBox : public QWidget {
    Q_OBJECT
public:
    MgrIconBox(const QString& icon, double size, bool filled, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString _icon;
    double _size;
    bool _filled;
    bool _hover = false;
    double _h = 0;  // hover motion, 0..1 (elastic)
    QVariantAnimation* _anim;
    QPointer<MgrCard> _card;
};

class MgrSectionHead : public QWidget {
    Q_OBJECT
public:
    MgrSectionHead(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing = nullptr,
                   QWidget* parent = nullptr);
};

class MgrPill : public QWidget {
    Q_OBJECT
public:
    MgrPill(const QString& text, const QColor& colour, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    QColor _colour;
};

class MgrTag : public QWidget {
    Q_OBJECT
public:
    MgrTag(const QString& text, const QColor& foreground, const QColor& background, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    QColor _fg, _bg;
};

class MgrAvatar : public QWidget {
    Q_OBJECT
public:
    explicit MgrAvatar(const QString& name, QWidget* parent = nullptr);
    // The first character (code point) of the trimmed name, upper-cased; "?" when empty.
    static QString initialOf(const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _initial;
};

class MgrBar : public QWidget {
    Q_OBJECT
public:
    explicit MgrBar(double fraction, QWidget* parent = nullptr);
    double fraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double _fraction;
};

// A full page for a sub-tool of the console, pushed as a route of its own;
// its back button closes it.
class MgrSubPage : public QWidget {
    Q_OBJECT
public:
    MgrSubPage(const QString& title, const QString& subtitle, QWidget* body, QWidget* parent = nullptr);
    // Design padding of the body at a given design width.
    static double paddingFor(double width) { return width >= 700 ? 20 : 12; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* _bodyBox;
};
