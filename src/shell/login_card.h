#pragma once
#include "look/shadow.h"
#include "look/text_field.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// Colours of the sign-in card in the skin it stands in (see skinPalette).
struct LoginColours {
    bool dark = false;
    QColor page, title, secondary, accent, pinButton;
};

// The card's text fields: filled, no outline at rest, the accent when focused.
FieldDecoration loginFieldDecoration(const LoginColours& c, const QString& icon, const QString& hint);
// The retail card's fields: an emerald outline at rest and when focused.
FieldDecoration retailLoginFieldDecoration(const LoginColours& c, const QString& icon, const QString& hint);
// The PIN field: large spaced digits, centred.
FieldDecoration loginPinDecoration(const LoginColours& c);

// The card's full-width button (55 high, radius 15): a gradient or a flat
// fill with a white label; while busy, a spinner in the accent takes its place.
class LoginButton : public QAbstractButton {
    Q_OBJECT
public:
    LoginButton(const QString& label, QList<QColor> fill, bool glow, const QColor& spinner, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    // The gradient button's glow: a red shadow below it, painted by the card
    // behind (a widget cannot paint beyond its own bounds).
    bool hasGlow() const { return _glow && !_busy; }
    static BoxShadow glowShadow();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    void updateGlowArea();
    QList<QColor> _fill;
    bool _glow;
    QColor _spinnerColour;
    bool _busy = false;
    QVariantAnimation* _spin;
};

// One row of the saved-user panel: avatar, name over subtitle, and at the
// right a user count with an expand arrow (header) or a check (selected row).
class SavedUserRow : public QWidget {
    Q_OBJECT
public:
    struct Look {
        LoginColours colours;
        QString name;
        QString subtitle;
        bool selected = false;    // filled avatar
        bool checked = false;     // check mark at the right
        QString count;            // "<n> users" in the header
        bool expandable = false;  // expand arrow in the header
        bool expanded = false;
    };
    SavedUserRow(const Look& look, std::function<void()> onTap, QWidget* parent = nullptr);
    QString name() const { return _look.name; }
    QSize sizeHint() const override;
    void setTapEnabled(bool on) { _tapEnabled = on; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool _pressed = false;
    bool _hovered = false;
    Look _look;
    std::function<void()> _onTap;
    bool _tapEnabled = true;
};

// A box with the field fill and an accent outline (the saved-user box).
class UserBox : public QWidget {
    Q_OBJECT
public:
    UserBox(const LoginColours& c, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LoginColours _c;
};
