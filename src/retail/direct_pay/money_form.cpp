/*
 * Carries the steps that money forms share: building the frame, checking the amount, booking, and
 * reacting to the outcome. A subclass calls _start() from its own constructor, and its
 * _buildView() uses the helpers here, with the frame and columns first and _finishView() last. On
 * confirming, _amountToBook() checks the text, _book() hands the command to the outbox, and
 * _answered() shows a toast and clears the form if the entry was booked or queued.
 */
#include "retail/direct_pay/money_form.h"

#include "look/metrics.h"
#include "look/scan_refusal.h"
#include "look/see_through_scroll.h"
#include "look/tap_burst.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "offline/outbox.h"
#include "platform/coro_callback.h"
#include "retail/direct_pay/direct_payment_payload.h"
#include "retail/direct_pay/retail_form_parts.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedLayout>

namespace retail_form {

MoneyForm::MoneyForm(MoneyFormTexts texts, QWidget* parent) : QWidget(parent), _texts(std::move(texts)) { }

void MoneyForm::_start()
{
    _buildView();
    _refresh();
    // Registered after the first build, so _rebuildView() finds fields to read and widgets to
    // delete.
    look::onLookChanged(this, [this] { _rebuildView(); });
    _reload();
}

void MoneyForm::_clearForm()
{
    _amountCtrl->clear();
    _remarksCtrl->clear();
}

void MoneyForm::_buildFrame()
{
    _dark = theme::isDark();
    const FormFrame frame = buildFrame(this, _dark);
    _background = frame.background;
    _host = frame.host;
    _pages = frame.pages;
    _scroll = frame.scroll;
}

FormColumns* MoneyForm::_addColumns(double gap, QWidget* page)
{
    _columns = new FormColumns(gap, page);
    return _columns;
}

void MoneyForm::_takeAmount(TextField* field, std::function<void()> changed)
{
    _amountCtrl = field;
    _amountCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A barcode scanned into the amount is no amount; it goes nowhere here.
    ScanRefusal::guard(_amountCtrl);
    // textChanged also fires for setText() and clear(), so the callback has to cope with changes
    // made by the code.
    connect(_amountCtrl, &QLineEdit::textChanged, this, std::move(changed));
}

// Enter in the amount moves on to the remarks, and Enter there presses the button. Both fields and
// _columns must already be set.
AsyncActionButton* MoneyForm::_addConfirm(const AsyncActionButton::Options& options)
{
    auto* confirm = new AsyncActionButton(options, _columns);
    connect(_amountCtrl, &QLineEdit::returnPressed, _remarksCtrl, [r = _remarksCtrl] { r->setFocus(); });
    connect(_remarksCtrl, &QLineEdit::returnPressed, confirm, [confirm] { confirm->click(); });
    _columns->add(confirm, 1);
    return confirm;
}

void MoneyForm::_finishView(QWidget* page)
{
    // A rebuild does not change the form's size and so brings no resize event; the column
    // arrangement has to be chosen here as well.
    _columns->setSideBySide(FormColumns::sideBySideAt(look::logical(width())));
    look::setSeeThroughWidget(_scroll, page);
}

// Typed text lives only in the fields, so it is read before they are deleted and put back
// afterwards; _refresh() restores the rest from the members.
void MoneyForm::_rebuildView()
{
    const QString amount = _amountCtrl->text();
    const QString remarks = _remarksCtrl->text();
    delete _background;
    delete _host;
    // A widget can hold only one layout, so the old one has to go before a new frame is built.
    delete layout();
    _buildView();
    _amountCtrl->setText(amount);
    _remarksCtrl->setText(remarks);
    _refresh();
}

std::optional<double> MoneyForm::_amountToBook()
{
    const double amount = direct_pay::parseAmount(_amountCtrl->text());
    if (direct_pay::bookable(amount))
        return amount;
    _toast(QStringLiteral("Enter a valid amount!"), QColor::fromRgba(kRedAccent));
    return std::nullopt;
}

QCoro::Task<> MoneyForm::_book(OutboxCommand command)
{
    // `this` may be gone; the outcome stands (booked or queued) either way.
    return corocallback::whileAlive(this, Outbox::submit(std::move(command)), &MoneyForm::_answered);
}

void MoneyForm::_answered(const OutboxResult& result)
{
    switch (result.outcome) {
    case OutboxResult::Accepted:
        // The rest of the cashier's tap burst must not run on the emptied form.
        TapBurst::settle(this);
        _toast(_texts.booked, QColor::fromRgba(kDoneGreen), Qt::black);
        _clearForm();
        // A booked entry changes what the server holds, so the data is loaded again. A queued one
        // has not been confirmed by the server, so that branch skips the reload.
        _reload();
        break;
    case OutboxResult::Queued:
        TapBurst::settle(this);
        _clearForm();
        _toast(result.noNetwork ? _texts.queuedNoNetwork : _texts.queuedNetworkProblem, QColor::fromRgba(kOrangeAccent),
               Qt::black);
        break;
    case OutboxResult::Refused:
        // The form stays filled here too, so the entry can be corrected.
        _toast(QStringLiteral("Failed: ") + result.message, QColor::fromRgba(kRedAccent));
        break;
    case OutboxResult::NotRecorded:
        // The form stays filled so the cashier can try again.
        _toast(_texts.notRecorded + result.message, QColor::fromRgba(kRedAccent));
        break;
    }
}

void MoneyForm::_toast(const QString& message, const QColor& background, const QColor& text)
{
    toast(this, message, background, text);
}

void MoneyForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A resize can arrive before the columns have been built.
    if (_columns)
        _columns->setSideBySide(FormColumns::sideBySideAt(look::logical(width())));
}

void MoneyForm::mousePressEvent(QMouseEvent* e)
{
    // A tap that no control takes closes the keyboard.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    QWidget::mousePressEvent(e);
}

}  // namespace retail_form
