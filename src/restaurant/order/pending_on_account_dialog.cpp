/*
 * Puts a pending restaurant bill on a customer's account: pick the customer, warn if needed, then
 * confirm in a dialog. _startPendingOnAccount chains these steps as coroutines and checks after
 * each wait that the screen is still mounted. The picker rebuilds its rows from the full customer
 * list on each search and hands the chosen record on by signal. The dialog leaves the sums to a
 * PendingOnAccountForm: input goes into the form, and the form's changed signal brings the due
 * text, the chips and the busy state back to the screen.
 */
#include "restaurant/order/pending_on_account_dialog.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/scan_refusal.h"
#include "look/see_through_scroll.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/pending_on_account.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/modal_kit.h"
#include "restaurant/order/order_dialogs.h"
#include "restaurant/order/order_screen_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace pendingaccountview {

namespace {
    constexpr quint32 kRed = 0xFFE53935;
    constexpr quint32 kGreen = 0xFF16A34A;
    constexpr quint32 kIndigo = 0xFF4F46E5;
    constexpr quint32 kOrange = 0xFFF57C00;
    constexpr quint32 kGrey = 0xFF8A8F98;

    // HexArgb gives #AARRGGBB, the form in which a Qt style sheet reads the alpha first, so tints
    // made with withOpacity keep their transparency. Opaque kRed comes out as #ffe53935.
    QString css(const QColor& c) { return c.name(QColor::HexArgb); }
    QColor ink(bool dark) { return dark ? QColor(255, 255, 255, 230) : QColor::fromRgba(0xFF1D2129); }
    QColor muted(bool dark) { return dark ? QColor(255, 255, 255, 150) : QColor::fromRgba(0xFF667085); }

    QLabel* text(const QString& t, double size, int weight, const QColor& c, QWidget* parent)
    {
        return look::textLabel(t, size, weight, c, parent);
    }

    QWidget* avatar(QWidget* parent)
    {
        auto* a = new QLabel(parent);
        const int d = look::dpi(38);
        a->setFixedSize(d, d);
        a->setAlignment(Qt::AlignCenter);
        a->setPixmap(icons::pixmap(QStringLiteral("person"), look::dpi(20), Qt::white));
        a->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;").arg(css(colour::argb(kRed))).arg(d / 2));
        return a;
    }

    // A dialog card in the screen's dialog colour.
    class Card : public QWidget {
    public:
        Card(bool dark, int width) : _dark(dark) { setFixedWidth(look::dpi(width)); }

    protected:
        void paintEvent(QPaintEvent*) override { orderdialogs::paintDialogCard(this, _dark); }
        bool _dark;
    };

    QPushButton* plainButton(const QString& label, quint32 argb, bool filled, QWidget* parent)
    {
        auto* b = new QPushButton(look::caption(label), parent);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(look::font(13, 800));
        b->setMinimumHeight(look::dpi(44));
        const QColor c = colour::argb(argb);
        // QString::arg fills the lowest numbered marker still left, so the calls follow the
        // numbers and not the places in the text: in the outlined sheet %4, the side padding,
        // stands before %3 but is filled last. The disabled state uses the same colour at 45
        // percent.
        b->setStyleSheet(
            filled
                ? QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;}"
                                 "QPushButton:disabled{background:%3;}")
                      .arg(css(c))
                      .arg(look::dpi(12))
                      .arg(css(colour::withOpacity(c, 0.45)))
                : QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %1;border-radius:%2px;"
                                 "padding:0 %4px;}"
                                 "QPushButton:disabled{color:%3;border-color:%3;}")
                      .arg(css(c))
                      .arg(look::dpi(12))
                      .arg(css(colour::withOpacity(c, 0.45)))
                      .arg(look::dpi(18)));
        // The caption's own width plus the padding, whatever the style adds.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + look::dpi(40));
        return b;
    }
}  // namespace

// ------------------------------------------------------------ small parts

QWidget* _customerBalanceLabel(double b, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("balance-label"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const QColor c = colour::argb(customerbalance::colourOf(b));
    col->addWidget(text(pendingaccount::balanceAmountText(b), 13, 800, c, box), 0, Qt::AlignRight);
    col->addWidget(text(customerbalance::word(b), 9, 800, c, box), 0, Qt::AlignRight);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

// The label is just what is shown; _value is what gets compared. A click runs tap and nothing
// else: the chip does not select itself but waits for its owner to call setCurrent, so the owner's
// value decides which chip is filled.
LedgerTypeBtn::LedgerTypeBtn(const QString& label, const QString& value, const QString& current, const QColor& colour,
                             std::function<void()> tap, QWidget* parent)
    : QPushButton(look::caption(label), parent), _value(value), _colour(colour)
{
    setObjectName(QStringLiteral("ledger-type-btn"));
    setCursor(Qt::PointingHandCursor);
    setFont(look::font(12, 700));
    connect(this, &QPushButton::clicked, this, [tap = std::move(tap)] {
        if (tap)
            tap();
    });
    setCurrent(current);
}

void LedgerTypeBtn::setCurrent(const QString& current)
{
    // The comparison is exact, letter case included. With the value UPI, a current of UPI fills
    // the chip and gives it white text; CASH leaves it outlined with text in its own colour.
    _selected = current == _value;
    setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:%2;border:1.4px solid %3;border-radius:%4px;padding:%5px 0;}")
            .arg(css(_selected ? QColor(Qt::white) : _colour), _selected ? css(_colour) : QStringLiteral("transparent"),
                 css(_colour))
            .arg(look::dpi(10))
            .arg(look::dpi(10)));
}

LedgerTypeBtn* _ledgerTypeBtn(const QString& label, const QString& value, const QString& current, const QColor& colour,
                              std::function<void()> tap)
{
    return new LedgerTypeBtn(label, value, current, colour, std::move(tap));
}

// ------------------------------------------------------------------ picker

CustomerPicker::CustomerPicker(const Json& customers, bool dark, QWidget* parent)
    : QWidget(parent), _customers(customers.is_array() ? customers : Json::array()), _dark(dark)
{
    setObjectName(QStringLiteral("pending-customer-picker"));
    auto* card = new Card(dark, 380);
    card->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(18, 16, 18, 14));
    col->setSpacing(look::dpi(10));
    col->addWidget(text(QStringLiteral("Select Customer Account"), 17, 800, ink(dark), card));
    _search = new QLineEdit(card);
    _search->setObjectName(QStringLiteral("pending-customer-search"));
    _search->setPlaceholderText(QStringLiteral("Search name / mobile"));
    _search->setFont(look::font(14, 500));
    _search->setMinimumHeight(look::dpi(44));
    _search->addAction(icons::icon(QStringLiteral("search"), colour::argb(kGrey), look::dpi(18)),
                       QLineEdit::LeadingPosition);
    _search->setStyleSheet(
        QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:0 %5px;}")
            .arg(css(ink(dark)), css(glassFieldFill(dark)), css(glassFieldEdge(dark)))
            .arg(look::dpi(12))
            .arg(look::dpi(8)));
    _search->ensurePolished();  // the style sheet sets the palette when it polishes
    QPalette hint = _search->palette();
    hint.setColor(QPalette::PlaceholderText, glassFieldHint(dark));
    _search->setPalette(hint);
    connect(_search, &QLineEdit::textChanged, this, &CustomerPicker::setSearch);
    col->addWidget(_search);
    auto* area = new QScrollArea(card);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setFixedHeight(look::dpi(260));
    _rowsBox = new QWidget;
    _rows = new QVBoxLayout(_rowsBox);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(look::dpi(4));
    look::setSeeThroughWidget(area, _rowsBox);
    col->addWidget(area);
    auto* cancel = plainButton(QStringLiteral("CANCEL"), dark ? 0xFFA0A6B0 : 0xFF5F6673, false, card);
    connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT cancelled(); });
    col->addWidget(cancel, 0, Qt::AlignRight);
    // The field is still empty and has sent no textChanged, so the first list has to be asked for
    // by hand. It needs _rows and _rowsBox, hence its place after them.
    setSearch(QString());
    // Focus is asked for on the next turn of the event loop, after the caller has had the chance
    // to put the picker on screen. With _search as context the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, _search, [s = _search] { s->setFocus(); });
}

// The buttons are read back from the layout instead of being kept in a list. The cast drops the
// "No customer found" label, and the closing stretch has no widget at all, so an empty result
// gives an empty list.
QList<QPushButton*> CustomerPicker::rows() const
{
    QList<QPushButton*> out;
    for (int i = 0; i < _rows->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(_rows->itemAt(i)->widget()))
            out << b;
    return out;
}

// Each search starts from _customers and not from the last result, so deleting a letter can bring
// customers back. The old rows are then thrown away and new ones built.
void CustomerPicker::setSearch(const QString& q)
{
    _filtered = pendingaccount::filterCustomers(_customers, q);
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, and until then the old row would still be
            // painted among the new ones; hiding it takes it away at once.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (_filtered.empty()) {
        _rows->addWidget(text(QStringLiteral("No customer found"), 13, 600, muted(_dark), _rowsBox), 0,
                         Qt::AlignHCenter);
    }
    for (const Json& c : _filtered) {
        auto* row = new QPushButton(_rowsBox);
        row->setObjectName(QStringLiteral("pending-customer-row"));
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(look::dpi(52));
        row->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;border-radius:%1px;}"
                                          "QPushButton:hover{background:%2;}")
                               .arg(look::dpi(10))
                               .arg(css(colour::withOpacity(kRed, 0.06))));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(look::dpMargins(6, 4, 6, 4));
        r->addWidget(avatar(row));
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(text(pendingaccount::pickerTitle(c), 13.5, 700, ink(_dark), row));
        names->addWidget(text(json::textOr(json::member(c, "mobile")), 11.5, 500, muted(_dark), row));
        r->addLayout(names, 1);
        r->addWidget(_customerBalanceLabel(json::doubleOr(json::member(c, "ledger_balance")), row));
        // The button, not the labels lying on it, becomes the target of the mouse over the whole
        // row. This has to run after the last child is added, since it reaches just the children
        // present now.
        for (auto* w : row->findChildren<QWidget*>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The record is captured by value because the next search replaces _filtered while this
        // connection may still exist.
        connect(row, &QPushButton::clicked, this, [this, c] { Q_EMIT picked(c); });
        _rows->addWidget(row);
    }
    _rows->addStretch();
}

// ------------------------------------------------------------------ dialog

PendingOnAccountDialog::PendingOnAccountDialog(PendingOnAccountForm* form, bool dark, QWidget* parent)
    : QWidget(parent), _form(form)
{
    setObjectName(QStringLiteral("pending-on-account-dialog"));
    // The dialog becomes the form's parent, so the form is destroyed along with the widgets that
    // read and write it.
    form->setParent(this);
    auto* card = new Card(dark, 400);
    card->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(18, 16, 18, 16));
    col->setSpacing(look::dpi(12));

    const Json& c = form->customer();
    const double b = form->balance();
    auto* title = new QHBoxLayout;
    title->addWidget(avatar(card));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(text(form->nameText(), 15, 800, ink(dark), card));
    names->addWidget(text(json::textOr(json::member(c, "mobile")), 12, 500, muted(dark), card));
    title->addLayout(names, 1);
    title->addWidget(_customerBalanceLabel(b, card));
    col->addLayout(title);

    auto* bill = new QHBoxLayout;
    bill->addWidget(text(form->billText(), 13, 700, ink(dark), card), 1);
    bill->addWidget(text(form->totalText(), 13, 800, ink(dark), card));
    col->addLayout(bill);

    // Just a partial payment gets the amount field and the method chips. Otherwise _paid stays
    // null and _chips stays empty, so a caller of paidField or chip must expect null.
    if (form->partial()) {
        _paid = new QLineEdit(card);
        ScanRefusal::guard(_paid);
        _paid->setObjectName(QStringLiteral("pending-paid-now"));
        _paid->setPlaceholderText(QStringLiteral("Paid now"));
        _paid->setFont(look::font(20, 800));
        _paid->setMinimumHeight(look::dpi(52));
        _paid->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // The validator matches the whole text, so a letter typed after 12 is refused. The star
        // also accepts empty text, so a cleared field counts as valid input.
        _paid->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), _paid));
        // The rupee sign is a label laid over the field and no part of its text, so setPaidText
        // gets the typed amount without it. The left text margin moves the typing clear of the
        // sign.
        auto* prefix = new QLabel(QStringLiteral("₹ "), _paid);
        prefix->setFont(look::font(20, 800));
        _paid->setTextMargins(prefix->sizeHint().width() + look::dpi(6), 0, 0, 0);
        prefix->move(look::dpi(10), look::dpi(12));
        _paid->setStyleSheet(
            QStringLiteral("QLineEdit{color:%1;background:%2;border:1.5px solid %3;border-radius:%4px;padding:0 %5px;}")
                .arg(css(ink(dark)), css(colour::withOpacity(kRed, 0.06)), css(colour::argb(kRed)))
                .arg(look::dpi(12))
                .arg(look::dpi(8)));
        connect(_paid, &QLineEdit::textChanged, form, &PendingOnAccountForm::setPaidText);
        col->addWidget(_paid);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(look::dpi(8));
        const std::pair<const char*, quint32> looks[3] = {{"CASH", kGreen}, {"UPI", kIndigo}, {"CARD", kOrange}};
        for (const auto& [name, tint] : looks) {
            const QString v = QString::fromLatin1(name);
            // The same word serves as label, value and method name. v is captured by value because
            // it ends with the loop step, while form is a plain pointer the chip can keep, since
            // both belong to this dialog.
            auto* chip = _ledgerTypeBtn(v, v, form->method, colour::argb(tint), [form, v] { form->setMethod(v); });
            chip->setParent(card);
            _chips << chip;
            chips->addWidget(chip);
        }
        col->addLayout(chips);
        QTimer::singleShot(0, _paid, [p = _paid] { p->setFocus(); });
    }

    _due = text(QString(), 13, 700, colour::argb(kRed), card);
    _due->setObjectName(QStringLiteral("pending-due-box"));
    _due->setWordWrap(true);
    _due->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;padding:%3px;")
                            .arg(css(colour::withOpacity(kRed, 0.1)))
                            .arg(look::dpi(10))
                            .arg(look::dpi(10)));
    col->addWidget(_due);

    // The first callback closes without touching the form; the second submits it. Both ways out
    // end in done, so whoever shows the dialog has one signal to listen to and cannot tell from it
    // whether the bill was put on account.
    _actions = modalkit::_modalActions(
        QStringLiteral("account_balance_wallet"), QStringLiteral("PUT ON ACCOUNT"), colour::argb(kRed), dark,
        [this] { Q_EMIT done(); },
        [this] {
            // The dialog closes on true alone. After false nothing is emitted, so it stays open
            // with the entered amount and method still there.
            corocallback::whileAlive(this, _form->submit(), [this](bool ok) {
                if (ok)
                    Q_EMIT done();
            });
        });
    _actions->setParent(card);
    _actions->cancelButton()->setObjectName(QStringLiteral("pending-account-cancel"));
    _actions->confirmButton()->setObjectName(QStringLiteral("pending-account-put"));
    col->addWidget(_actions);
    connect(form, &PendingOnAccountForm::changed, this, [this] {
        _actions->setBusy(_form->busy());
        refresh();
    });
    refresh();
}

LedgerTypeBtn* PendingOnAccountDialog::chip(const QString& value) const
{
    for (auto* c : _chips)
        if (c->value() == value)
            return c;
    return nullptr;
}

// Copies the form's state onto the widgets, not the other way round. With method UPI the loop
// fills that chip and turns CASH and CARD back to outlines.
void PendingOnAccountDialog::refresh()
{
    _due->setText(_form->dueText());
    for (auto* c : _chips)
        c->setCurrent(_form->method);
}

// ------------------------------------------------------------------- flow

QCoro::Task<std::optional<Json>> _pickCustomerForPending(OrderScreenView* screen)
{
    Navigator* nav = screen ? Navigator::of(screen) : nullptr;
    if (!nav)
        co_return std::nullopt;
    auto* picker = new CustomerPicker(screen->state().shopData.customers(), theme::isDark());
    // The box is shared by this coroutine and the picker's handler, so it lasts until the later of
    // them lets go. It starts empty, and closing in any way other than a pick leaves it so.
    auto result = std::make_shared<std::optional<Json>>();
    QObject::connect(picker, &CustomerPicker::cancelled, picker, [picker] { Navigator::popOnce(picker); });
    QObject::connect(picker, &CustomerPicker::picked, picker, [picker, result](const Json& c) {
        *result = c;
        // The pop comes after the result is stored, because closing the route is what wakes the
        // coroutine that reads it.
        Navigator::popOnce(picker);
    });
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), true);
    o.name = QStringLiteral("pending_customer_picker");
    o.barrierLabel = QStringLiteral("Dismiss");
    RouteFuture f = nav->pushRoute(picker, o);
    if (f.isValid())
        co_await f;
    co_return *result;
}

void _showPendingOnAccountDialog(OrderScreenView* screen, Json entry, Json customer, bool partial)
{
    Navigator* nav = screen ? Navigator::of(screen) : nullptr;
    if (!nav)
        return;
    auto& s = screen->state();
    // The balance is worked out before customer is moved into the form, since the content of a
    // moved-from value can no longer be relied on.
    const double balance = customerbalance::_customerBalance(customer, s.shopData.customers());
    auto* form =
        new PendingOnAccountForm(screen->model().pending(), std::move(entry), std::move(customer), balance, partial);
    auto* dialog = new PendingOnAccountDialog(form, theme::isDark());
    QObject::connect(dialog, &PendingOnAccountDialog::done, dialog, [dialog] { Navigator::popOnce(dialog); });
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), false);
    o.name = QStringLiteral("pending_on_account");
    nav->pushRoute(dialog, o);
}

QCoro::Task<> _startPendingOnAccount(OrderScreenView* screen, Json entry, bool partial)
{
    QCoro::Task<std::optional<Json>> picking = _pickCustomerForPending(screen);
    // entry is captured by value because two waits, the picker and the warning, lie between the
    // tap and the dialog, and the panel row it came from may be gone by then.
    return corocallback::whileAlive(screen, std::move(picking), [screen, entry, partial](std::optional<Json> customer) {
        // No customer means the picker was closed without a choice. The other test covers a screen
        // whose state stopped being mounted while the picker was open.
        if (!customer || !screen->state().mounted)
            return corocallback::done();
        QCoro::Task<> warning = screen->model().checkout()._warnIfSuspicious(*customer);
        // The warning returns no value, so it can delay the dialog but not refuse it. mounted is
        // tested again because the screen may have changed during this second wait.
        return corocallback::whileAlive(screen, std::move(warning), [screen, entry, customer, partial] {
            if (screen->state().mounted)
                _showPendingOnAccountDialog(screen, entry, *customer, partial);
        });
    });
}

}  // namespace pendingaccountview
