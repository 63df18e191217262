/*
 * Shows the form for booking a debit or credit on a customer's account. The CustomerLedgerEntry
 * holds the values, wording and colours; the widgets only pass edits to it and redraw from it.
 * Choices and the amount go in through its setters, its changed signal leads to refresh(), and
 * confirming runs book(). The dialog does not close itself: it emits done, and whoever opened it
 * pops the route.
 */
#include "restaurant/order/customer_ledger_dialog.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/scan_refusal.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "restaurant/model/customer_ledger.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/customer_sheet.h"
#include "restaurant/order/modal_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr quint32 kRed = 0xFFE53935;
constexpr quint32 kCustomerLedgerDialogGreen = 0xFF43A047;
constexpr quint32 kIndigo = 0xFF4F46E5;

// Plain text is set before the text itself, so characters such as "<" in a customer's data are
// shown as typed and not read as markup.
QLabel* customerLedgerDialogText(const QString& t, double size, int weight, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(t);
    l->setFont(look::font(size, weight));
    return l;
}

// Changes only the text colour, on a copy of the palette, and can be called again whenever the
// entry's colour changes.
void paint(QLabel* l, quint32 c)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour::argb(c));
    l->setPalette(pal);
}
}  // namespace

// Takes over the entry, which must be allocated on the heap and not be deleted by the caller. The
// widgets are built with the entry's current values, then refresh() brings all of them in line.
CustomerLedgerDialog::CustomerLedgerDialog(CustomerLedgerEntry* entry, bool dark, QWidget* parent)
    : QWidget(parent), _entry(entry), _dark(dark)
{
    setObjectName(QStringLiteral("customer-ledger-dialog"));
    // Makes the dialog the owner, so the entry lives as long as the lambdas below that use it and
    // is deleted with the dialog.
    entry->setParent(this);
    const CustomerLedgerEntry& e = *entry;
    const QColor accent = colour::argb(e.accent());

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(look::dpi(10));

    auto* types = new QHBoxLayout;
    // The tap handlers change only the entry. The highlight follows from refresh(), which sets
    // both buttons from the same value, so they cannot both appear selected.
    _debit = modalkit::_modalChoice(
        QStringLiteral("arrow_upward"), dark, QStringLiteral("DEBIT · owes"),
        [this] { _entry->setType(QStringLiteral("debit")); }, true, colour::argb(kRed));
    _credit = modalkit::_modalChoice(
        QStringLiteral("arrow_downward"), dark, QStringLiteral("CREDIT · paid"),
        [this] { _entry->setType(QStringLiteral("credit")); }, false, colour::argb(kCustomerLedgerDialogGreen));
    types->addWidget(_debit);
    types->addWidget(_credit);
    col->addLayout(types);

    // The two methods sit in a widget of their own so that refresh() can hide the whole row for a
    // debit, where no money changes hands.
    _methodRow = new QWidget(body);
    auto* methods = new QHBoxLayout(_methodRow);
    methods->setContentsMargins(0, 0, 0, 0);
    _cash = modalkit::_modalChoice(
        QStringLiteral("payments"), dark, QStringLiteral("CASH"), [this] { _entry->setMethod(QStringLiteral("CASH")); },
        true, colour::argb(kCustomerLedgerDialogGreen));
    _upi = modalkit::_modalChoice(
        QStringLiteral("qr_code_2"), dark, QStringLiteral("UPI"), [this] { _entry->setMethod(QStringLiteral("UPI")); },
        false, colour::argb(kIndigo));
    methods->addWidget(_cash);
    methods->addWidget(_upi);
    col->addWidget(_methodRow);

    _amount = new QLineEdit;
    ScanRefusal::guard(_amount);
    // The starting text is put in before the field is given its change handler, so filling it does
    // not count as an edit.
    _amount->setText(e.amountText);
    auto* amountBox = modalkit::_modalAmountField(
        _amount, dark, [this](const QString& t) { _entry->setAmountText(t); }, accent, 24, e.amountLabel());
    // Looked up by object name inside the finished box, so the result can be null; refresh() tests
    // it before use.
    _amountLabel = amountBox->findChild<QLabel*>(QStringLiteral("amount-label"));
    col->addWidget(amountBox);

    _note = new QLineEdit(body);
    _note->setObjectName(QStringLiteral("ledger-note"));
    _note->setPlaceholderText(QStringLiteral("Note (optional)"));
    _note->addAction(icons::icon(QStringLiteral("sticky_note_2"), QColor(0xFF8A8F98), look::dpi(18)),
                     QLineEdit::LeadingPosition);
    _note->setFont(look::font(14, 500));
    _note->setMinimumHeight(look::dpi(44));
    // textEdited fires only for the user's own typing. The note is stored directly, without a
    // setter, as refresh() shows nothing that is read from it.
    connect(_note, &QLineEdit::textEdited, this, [this](const QString& t) { _entry->note = t; });
    col->addWidget(_note);

    _afterRow = new QWidget(body);
    auto* ar = new QHBoxLayout(_afterRow);
    ar->setContentsMargins(0, 0, 0, 0);
    auto* afterTitle = customerLedgerDialogText(QStringLiteral("Balance after"), 13, 600, _afterRow);
    paint(afterTitle, 0xFF8A8F98);
    ar->addWidget(afterTitle);
    ar->addStretch();
    _after = customerLedgerDialogText(QString(), 15, 800, _afterRow);
    _after->setObjectName(QStringLiteral("ledger-after"));
    ar->addWidget(_after);
    col->addWidget(_afterRow);

    _opening = customerLedgerDialogText(e.openingLine(), 12, 600, body);
    _opening->setObjectName(QStringLiteral("ledger-opening"));
    paint(_opening, e.openingColour());
    col->addWidget(_opening);

    // After a lost answer: the balance the server holds now.
    _check = customerLedgerDialogText(QString(), 12, 700, body);
    _check->setObjectName(QStringLiteral("ledger-check"));
    _check->setWordWrap(true);
    paint(_check, 0xFFFB8C00);
    _check->hide();
    col->addWidget(_check);

    // The first handler closes without booking; the second books and closes only on success.
    _actions = modalkit::_modalActions(
        QStringLiteral("add_card"), e.confirmLabel(), accent, dark, [this] { Q_EMIT done(); },
        [this] {
            // The booking finishes later, and its callback uses this dialog, so the dialog is
            // passed along as the object that must still exist. When the result is false nothing
            // is emitted: the dialog stays open with the typed values.
            corocallback::whileAlive(this, _entry->book(), [this](bool booked) {
                if (booked)
                    Q_EMIT done();
            });
        });

    auto* badge = new QWidget;
    auto* bc = new QVBoxLayout(badge);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(0);
    auto* ba = customerLedgerDialogText(e.badgeAmount(), 18, 900, badge);
    ba->setObjectName(QStringLiteral("ledger-badge-amount"));
    paint(ba, 0xFFFFFFFF);
    auto* bw = customerLedgerDialogText(e.badgeWord(), 10, 800, badge);
    bw->setObjectName(QStringLiteral("ledger-badge-word"));
    // The same white as the amount above, at alpha D9, or 217 of 255, about 85%, so the word reads
    // as secondary.
    paint(bw, 0xD9FFFFFF);
    bc->addWidget(ba, 0, Qt::AlignRight);
    bc->addWidget(bw, 0, Qt::AlignRight);
    _badgeAmount = ba;
    _badgeWord = bw;

    auto* shell = modalkit::_modalShell(_actions, body, badge,
                                        e.isDebit() ? QStringLiteral("trending_up") : QStringLiteral("trending_down"),
                                        dark, e.subtitle(), accent, e.title());
    shell->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);
    // Connected after all widgets exist, since refresh() uses nearly every one of them without a
    // null test. The direct call that follows gives the first display, as no change has been
    // signalled yet.
    connect(entry, &CustomerLedgerEntry::changed, this, &CustomerLedgerDialog::refresh);
    refresh();
}

// Finds one of the four choice buttons by its exact visible label, such as "CASH" or "DEBIT ·
// owes", ignoring spaces around the button's text. Gives null when none matches.
modalkit::ModalChoice* CustomerLedgerDialog::choice(const QString& label) const
{
    for (auto* c : {_debit, _credit, _cash, _upi})
        if (c->text().trimmed() == label)
            return c;
    return nullptr;
}

// Redraws everything that depends on the entry and can run any number of times. It leaves the
// amount and note fields alone, so a change signalled while the user types does not reset the text
// or the cursor.
void CustomerLedgerDialog::refresh()
{
    const CustomerLedgerEntry& e = *_entry;
    const QColor accent = colour::argb(e.accent());
    _debit->setSelected(e.isDebit());
    _credit->setSelected(!e.isDebit());
    // Hiding the row does not clear the method: switching to debit and back to credit shows the
    // entry's method again.
    _methodRow->setVisible(!e.isDebit());
    _cash->setSelected(e.method == QLatin1String("CASH"));
    _upi->setSelected(e.method == QLatin1String("UPI"));
    if (_amountLabel) {
        _amountLabel->setText(e.amountLabel());
        paint(_amountLabel, e.accent());
    }
    const QString after = e.balanceAfterText();
    // An empty text means there is no resulting balance to show, so the whole row goes, including
    // its "Balance after" title.
    _afterRow->setVisible(!after.isEmpty());
    _after->setText(after);
    paint(_after, e.balanceAfterColour());
    modalkit::setShellLook(this, e.isDebit() ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), accent);
    _actions->setLook(e.isDebit() ? QStringLiteral("add_card") : QStringLiteral("payments"), e.confirmLabel(), accent);
    // Follows the entry's busy state on each change, so the buttons reflect a booking that is
    // under way and are released when it ends.
    _actions->setBusy(e.busy());
    _opening->setText(e.openingLine());
    paint(_opening, e.openingColour());
    if (_badgeAmount)
        _badgeAmount->setText(e.badgeAmount());
    if (_badgeWord)
        _badgeWord->setText(e.badgeWord());
    _check->setText(e.checkLine());
    // Visible only while the entry has something to say; once the line is empty again the label
    // gives its space back.
    _check->setVisible(!e.checkLine().isEmpty());
}

namespace customerledger {

// Opens the ledger for the selected customer with the given starting amount. It returns at once
// and reports nothing back; the dialog works on its own from there.
void _showCustomerLedgerDialog(QWidget* context, ResPosScreenModel& model, double amount)
{
    ResPosScreenState& state = model.state();
    // A ledger entry needs a customer. Without one the customer sheet opens instead, and this call
    // ends there: the amount is not carried over, so the ledger has to be asked for again after
    // choosing.
    if (!state.selectedCustomer.is_object()) {
        customersheet::_showCustomerModal(context, model);
        return;
    }
    // Created without a parent; the dialog's constructor adopts it on the next line.
    auto* entry = new CustomerLedgerEntry(state, state.selectedCustomer, amount);
    auto* dialog = new CustomerLedgerDialog(entry, theme::isDark());
    // done is sent both for a cancel and for a completed booking, so this single connection covers
    // both ways of closing.
    QObject::connect(dialog, &CustomerLedgerDialog::done, dialog, [dialog] { Navigator::popOnce(dialog); });
    modalkit::pushModal(context, dialog, QStringLiteral("customer_ledger"));
}

}  // namespace customerledger
