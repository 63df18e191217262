#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class TextField;

// The dialog in which the signed-in user sets or changes the four-digit
// login PIN of this terminal. Modal; a tap outside does not close it.
class SetPinDialog : public QWidget {
    Q_OBJECT
public:
    SetPinDialog(bool isChange, bool dark, QWidget* parent = nullptr);
    TextField* pinField() const { return _pin; }
    TextField* confirmField() const { return _confirm; }
    QString errorText() const;

    QCoro::Task<> _save();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setError(const QString& text);
    void setSaving(bool on);
    bool _dark;
    bool _saving = false;
    TextField* _pin;
    TextField* _confirm;
    QLabel* _error;
    QPushButton* _cancel;
    QPushButton* _savePin;
};

// Shows the dialog over the navigator of `context`; true only when a PIN was saved.
QCoro::Task<bool> showSetPinDialog(QWidget* context, bool isChange = false);

// A home's "Login PIN": sets or changes the signed-in user's PIN and, once it
// is saved, says so over `home` in `saved` (while `stillShown` answers true).
QCoro::Task<> offerPinSetup(QWidget* home, std::function<bool()> stillShown, quint32 saved);
