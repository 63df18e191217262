#pragma once
#include "look/async_guard.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

struct OutboxCommand;
struct OutboxResult;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class TextField;

namespace retail_form {

class FormColumns;

// What a money form tells the operator when the outbox answers.
struct MoneyFormTexts {
    QString booked;
    QString queuedNoNetwork;
    QString queuedNetworkProblem;
    QString notRecorded;  // followed by the reason
};

// A retail money form (Cash Out, Direct Pay): the glass frame with its loader
// and scroll page, the two form columns, an amount and a remarks field, and
// the booking through the outbox with the answer told to the operator.
//
// Once confirmed, an entry is never dropped: if the operator leaves the form
// while it is being posted and the server then cannot be reached, it is still
// queued (only the form's own updates are skipped).
class MoneyForm : public QWidget {
public:
    bool isLoading() const { return _isLoading; }
    QLineEdit* amountField() const { return _amountCtrl; }
    QLineEdit* remarksField() const { return _remarksCtrl; }

protected:
    MoneyForm(MoneyFormTexts texts, QWidget* parent);

    // Builds the view, shows it, follows the display scale and theme, and loads.
    void _start();
    virtual void _buildView() = 0;
    virtual void _refresh() = 0;
    // Loads what the form shows (after the start and after a booked entry).
    virtual QCoro::Task<> _reload() = 0;
    // Empties the form after a booked or queued entry: the amount and the remarks.
    virtual void _clearForm();

    // The frame of `_buildView`: the background, the loader and the scroll page.
    void _buildFrame();
    // The columns of the page, `gap` design pixels apart.
    FormColumns* _addColumns(double gap, QWidget* page);
    // The amount field: a figure typed, never a scan; `changed` on each edit.
    void _takeAmount(TextField* field, std::function<void()> changed);
    // The button that books, at the foot of the right column. Enter goes from
    // the amount to the remarks, and from there confirms.
    AsyncActionButton* _addConfirm(const AsyncActionButton::Options& options);
    // Lays the columns out for the width and shows `page` in the scroll view.
    void _finishView(QWidget* page);

    // The typed amount when the counter can book it; otherwise says
    // "Enter a valid amount!".
    std::optional<double> _amountToBook();
    // Posts `command`, or queues it; the answer is told while the form lives.
    QCoro::Task<> _book(OutboxCommand command);
    void _toast(const QString& message, const QColor& background, const QColor& text = Qt::white);

    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    bool _isLoading = true;
    bool _dark = false;
    QLineEdit* _amountCtrl = nullptr;
    QLineEdit* _remarksCtrl = nullptr;
    QStackedLayout* _pages = nullptr;
    QScrollArea* _scroll = nullptr;
    FormColumns* _columns = nullptr;

private:
    void _answered(const OutboxResult& result);
    // Builds the view again (display scale or theme changed), keeping what is typed.
    void _rebuildView();

    MoneyFormTexts _texts;
    QWidget* _background = nullptr;
    QWidget* _host = nullptr;
};

}  // namespace retail_form
