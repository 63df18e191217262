#pragma once
#include "look/navigator.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class Spinner;

// The order screen's modal kit: the frame, the action row and the amount
// field of the split and ledger dialogs, and the two-way choice tile.
namespace modalkit {

// The dialog card: a header band in the accent's gradient (icon tile, title,
// subtitle, badge), the body (scrolls when tall), the action row.
QWidget* _modalShell(QWidget* actions, QWidget* body, QWidget* badge, const QString& icon, bool dark,
                     const QString& subtitle, const QColor& accent, const QString& title);

// A new accent and icon for a shell's header (a dialog whose look follows a choice).
void setShellLook(QWidget* shell, const QString& icon, const QColor& accent);

// CANCEL (one part) and the confirm button (two parts), 50 high.
class ModalActions : public QWidget {
    Q_OBJECT
public:
    ModalActions(const QString& icon, const QString& label, const QColor& accent, bool dark,
                 std::function<void()> cancel, std::function<void()> confirm, bool busy = false,
                 QWidget* parent = nullptr);
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* confirmButton() const { return _confirm; }
    // No confirm action: grey and deaf to taps.
    void setConfirmEnabled(bool on);
    // A spinner in place of icon and label; CANCEL and confirm disabled.
    void setBusy(bool on);
    void setLook(const QString& icon, const QString& label, const QColor& accent);
    bool busy() const { return _busy; }

private:
    void restyle();
    QPushButton* _cancel;
    QPushButton* _confirm;
    Spinner* _spinner;
    QString _icon, _label;
    QColor _accent;
    bool _dark, _enabled = true, _busy = false, _hasCancel, _hasConfirm;
};
ModalActions* _modalActions(const QString& icon, const QString& label, const QColor& accent, bool dark,
                            std::function<void()> cancel, std::function<void()> confirm, bool busy = false);

// One line of digits and a point ("₹ " before it, hint "0"); `change` runs on every edit.
// The field is the returned widget's `amountField` child.
QWidget* _modalAmountField(QLineEdit* field, bool dark, std::function<void(const QString&)> change,
                           const QColor& accent, double fontSize, const QString& label = QString());

// One tile of a two-way choice, 46 high.
class ModalChoice : public QPushButton {
    Q_OBJECT
public:
    ModalChoice(const QString& icon, bool dark, const QString& label, std::function<void()> tap, bool selected,
                const QColor& accent, QWidget* parent = nullptr);
    void setSelected(bool on);
    bool isSelectedChoice() const { return _selected; }

private:
    void restyle();
    QString _iconName;
    bool _dark, _selected;
    QColor _accent;
};
ModalChoice* _modalChoice(const QString& icon, bool dark, const QString& label, std::function<void()> tap,
                          bool selected, const QColor& accent);

// Opens `card` as a dialog a tap outside does not close, over 55 % black.
RouteFuture pushModal(QWidget* context, QWidget* card, const QString& name);

}  // namespace modalkit
