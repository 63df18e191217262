#pragma once
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

// Asks for the manager PIN before a protected retail action. The PIN is
// checked by PinAuth::verifyAdminPin (the server, or offline the last PIN
// it accepted on this till) and never stored here.
class RetailManagerPin {
public:
    static constexpr int kGraceMs = 20'000;

    // True when the PIN was verified now, or (with `allowGrace`) while a grace
    // from an earlier verified PIN still runs; false when the manager cancelled.
    // A verified PIN in a confirmation that allows the grace starts a 20 s grace;
    // one with `allowGrace` false neither uses nor starts one.
    static QCoro::Task<bool> confirm(QWidget* context, QString reason, bool allowGrace = true);

    // Until this moment a confirmation that allows the grace is granted without asking.
    static std::optional<QDateTime>& graceUntil();
    // Ends the grace (the sale screen does after every completed sale).
    static void endGrace() { graceUntil().reset(); }
};

// The PIN prompt's content: a padlock, the reason, a PIN field of at most
// 8 digits, the error of the last try, CANCEL and UNLOCK. It closes its
// route with true after a verified PIN and false on CANCEL.
class RetailManagerPinDialog : public QWidget {
    Q_OBJECT
public:
    static QString offlineMessage();
    static QString invalidMessage();

    RetailManagerPinDialog(const QString& reason, bool dark, QWidget* parent = nullptr);
    QLineEdit* field() const { return _field; }
    bool isBusy() const { return _busy; }
    QString error() const;

    QCoro::Task<> _verify();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _setBusy(bool busy);
    void _setError(const QString& error);

    bool _dark;
    QLineEdit* _field;
    QLabel* _error;
    QPushButton* _cancel;
    QPushButton* _unlock;
    bool _busy = false;
    QPointer<QVariantAnimation> _errorAnim;
};
