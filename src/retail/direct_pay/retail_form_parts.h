#pragma once
#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

class IconView;
class QLabel;
class QLineEdit;

// Pieces of the retail money forms (Direct Pay and Cash Out).
namespace retail_form {

inline constexpr quint32 kGreen = 0xFF10B981;
inline constexpr quint32 kDeepGreen = 0xFF059669;
inline constexpr quint32 kRose = 0xFFF43F5E;
inline constexpr quint32 kDeepRose = 0xFFBE123C;
inline constexpr quint32 kRedAccent = 0xFFFF5252;
inline constexpr quint32 kOrangeAccent = 0xFFFFAB40;
inline constexpr quint32 kDoneGreen = 0xFF4CAF50;

QColor primaryText(bool dark);
QColor secondaryText(bool dark);

// A section caption: green, heaviest weight, spaced letters.
QLabel* caption(const QString& text, double size, double spacing, QWidget* parent);

// A retail text field (filled, outlined, emerald outline while focused) with
// an icon before the text.
class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(bool dark, const QString& hint, const QString& icon, double iconSize, const QColor& iconColour,
              QWidget* parent = nullptr);
    QLineEdit* edit() const { return _edit; }
    void setIconColour(const QColor& c);
    void setTextStyle(double size, int weight, const QColor& colour);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark;
    QLineEdit* _edit;
    IconView* _icon;
};

// A pill chip with an optional icon; selected chips take the accent gradient.
class Chip : public QWidget {
    Q_OBJECT
public:
    Chip(bool dark, const QString& label, const QString& icon, QColor accent, double fontSize, QMargins padding,
         QWidget* parent = nullptr);
    std::function<void()> onTap;
    void setSelected(bool on);
    void setLabel(const QString& label);
    QString label() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void _recolour();
    bool _dark;
    QColor _accent;
    bool _selected = false;
    IconView* _icon = nullptr;
    QLabel* _label;
};

// A glass card: a rounded pane with a border and a fill (or gradient).
class Card : public QWidget {
    Q_OBJECT
public:
    Card(bool dark, double radius, QMargins padding, QWidget* parent = nullptr);
    void setBorder(const QColor& colour, double width);
    void setGradient(const QColor& from, const QColor& to);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark;
    double _radius;
    QColor _border;
    double _borderWidth = 1.2;
    QColor _from, _to;
};

// The full-width gradient button that runs one asynchronous action at a time.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& label, const QString& busyLabel, const QString& icon, double height, double fontSize,
                 QWidget* parent = nullptr);
    std::function<QCoro::Task<>()> action;
    void setColours(const QList<QColor>& colours);
    void setLabel(const QString& label);
    bool isBusy() const { return _busy; }
    QCoro::Task<> run();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _label, _busyLabel, _iconName;
    double _fontSize;
    QList<QColor> _colours;
    bool _busy = false;
};

} // namespace retail_form
