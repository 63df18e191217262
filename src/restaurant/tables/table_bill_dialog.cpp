/*
 * Shows the bill of one board record in a dialog and connects its buttons to the code that acts on
 * them. TableBillDialog builds its widgets once around a TableBill; edits go into that bill, and
 * refresh() writes the bill's and the board's values back to the widgets, also whenever the board
 * emits changed. Customer choice, receipt and printer question are further dialogs pushed over the
 * same window. wire() joins it all for a screen: it opens a dialog for a tapped record, keeps a
 * shared guarded pointer to it, and routes the signals of the checkout and the actions to
 * whichever dialog is open.
 */
#include "restaurant/tables/table_bill_dialog.h"

#include "core/colour.h"
#include "core/shown_text.h"
#include "look/blur_barrier.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/scan_refusal.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "restaurant/model/pending_on_account.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_customers.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/order/checkout_dialogs.h"
#include "restaurant/order/order_dialogs.h"
#include "restaurant/order/receipt_view.h"
#include "restaurant/tables/board_actions_view.h"
#include "restaurant/tables/model/board_order_actions.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_checkout.h"
#include "restaurant/tables/res_table_management_screen.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr quint32 kBillRed = 0xFFE53935;
constexpr quint32 kBillOrange = 0xFFFB8C00;
constexpr quint32 kBillGreen = 0xFF43A047;
constexpr quint32 kBillGrey = 0xFF8A8F98;
constexpr double kBillBlurSigma = 15, kBillReceiptBlurSigma = 12;

QLabel* billText(const QString& t, double size, int weight, const QColor& c, QWidget* parent)
{
    return orderdialogs::dialogText(t, size, weight, c, parent);
}

// A label at the left and its amount at the right.
QWidget* billRow(const QString& label, QLabel*& value, const QColor& c, double size, QWidget* parent, bool bold = false)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, look::dpi(2), 0, look::dpi(2));
    h->addWidget(billText(label, size, bold ? 800 : 500, c, row), 1);
    // The amount label starts empty and goes back through the reference, so that the caller can
    // keep it as a member and refresh() can fill it.
    value = billText(QString(), size, bold ? 800 : 600, c, row);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(value);
    return row;
}

// A number field that shows its box in both looks: its own fill and a border at 3:1 or more
// against the dialog (the style's field is white on the dark dialog and borderless on the light one).
void styleBillField(QLineEdit* f, bool dark)
{
    f->setFont(look::font(13, 700));
    f->setMinimumHeight(look::dpi(34));
    // The arg() with three strings fills %1 to %3 in one pass. Each single arg() after it takes
    // the lowest number left, so the order of the last three calls decides which is radius,
    // padding and focus colour.
    f->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;"
                                    "padding:0 %5px;}QLineEdit:focus{border:2px solid %6;}")
                         .arg(orderdialogs::dialogTextColour(dark).name(),
                              (dark ? QColor(0x26, 0x26, 0x2B) : QColor(Qt::white)).name(),
                              colour::argb(dark ? 0xFF8A8F98 : 0xFF757575).name())
                         .arg(look::dpi(8))
                         .arg(look::dpi(8))
                         .arg(colour::argb(kBillRed).name()));
}

// CASH, UPI or CARD: outlined red, filled red with white text while it is the bill's method, grey when off.
QPushButton* payMethodButton(const QString& label, bool dark, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setObjectName(QStringLiteral("bill-pay-") + label);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(13, 800));
    b->setMinimumHeight(look::dpi(42));
    const QColor red = colour::argb(kBillRed);
    const QColor off = colour::withOpacity(dark ? QColor(Qt::white) : QColor(Qt::black), 0.30);
    // The checked and disabled rules weigh the same, so the later one wins where both apply: a
    // chosen method that is locked shows grey, not filled red. Swapping the two rules would change
    // that.
    b->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %1;border-radius:%2px;"
                       "padding:0 %3px;}"
                       "QPushButton:checked{color:white;background:%1;border:2px solid %1;}"
                       "QPushButton:disabled{color:%4;border-color:%4;background:transparent;}")
            .arg(red.name())
            .arg(look::dpi(10))
            .arg(look::dpi(12))
            .arg(off.name(QColor::HexArgb)));
    return b;
}

// Given to _pay in the dialog's constructor and applied to the buttons by _pay.mark(). The cast
// holds because buildBillPanel() adds only buttons from payMethodButton(). A click toggles a
// checkable button by itself, so the checked state is set here again from the bill's real method.
void markBillPayButton(QWidget* control, bool chosen, bool enabled)
{
    auto* b = static_cast<QPushButton*>(control);
    b->setEnabled(enabled);
    b->setChecked(chosen);
}

QScrollArea* billScroll(QWidget* content, QWidget* parent)
{
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content and turns its automatic background fill on,
    // which is why the fill is switched off only after this call.
    s->setWidget(content);
    // The dialog's own colour shows through (the scroll area fills both with the window colour, black in dark).
    s->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return s;
}
}  // namespace

// ------------------------------------------------------------------ dialog

TableBillDialog::TableBillDialog(ResTableManagementScreenState& board, TableCheckout& checkout, Json record,
                                 bool narrow, QWidget* parent)
    : QWidget(parent), b(board), _checkout(checkout), _bill(std::move(record), board), _dark(theme::isDark()),
      _pay(markBillPayButton)
{
    setObjectName(QStringLiteral("table-bill-dialog"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, _dark ? QColor(0x12, 0x12, 0x12) : Qt::white);
    setPalette(pal);
    const QWidget* top = parent ? parent->window() : nullptr;
    // Without a parent there is no window to measure, and 1280 is assumed, which leads to the
    // two-column layout unless narrow is set.
    const int windowWidth = top ? int(look::logical(top->width())) : 1280;
    const bool wide = windowWidth > 900;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // In two columns the items and the bill panel scroll apart from each other, and the panel
    // keeps a fixed width. Otherwise both share one scroll area under a header that stays put. A
    // window 800 wide takes the second form even with narrow false, since wide starts above 900.
    if (wide && !narrow) {
        auto* cols = new QHBoxLayout;
        cols->setSpacing(0);
        auto* left = new QVBoxLayout;
        left->setSpacing(0);
        left->addWidget(buildHeader());
        left->addWidget(billScroll(buildItems(), this), 1);
        cols->addLayout(left, 1);
        auto* divider = new QWidget(this);
        divider->setFixedWidth(1);
        divider->setAutoFillBackground(true);
        QPalette dp = divider->palette();
        dp.setColor(QPalette::Window, QColor(0, 0, 0, 30));
        divider->setPalette(dp);
        cols->addWidget(divider);
        auto* right = billScroll(buildBillPanel(), this);
        right->setFixedWidth(look::dpi(360));
        cols->addWidget(right);
        outer->addLayout(cols, 1);
    } else {
        outer->addWidget(buildHeader());
        auto* body = new QWidget(this);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(buildItems());
        col->addWidget(buildBillPanel());
        outer->addWidget(billScroll(body, this), 1);
    }
    // refresh() writes to labels and buttons without testing most of them, so it is connected and
    // first called only once one of the two layouts has been built.
    connect(&b, &ResTableManagementScreenState::changed, this, &TableBillDialog::refresh);
    refresh();
}

QWidget* TableBillDialog::buildHeader()
{
    auto* head = new QWidget(this);
    head->setAutoFillBackground(true);
    QPalette hp = head->palette();
    hp.setColor(QPalette::Window, colour::argb(kBillRed));
    head->setPalette(hp);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(look::dpMargins(18, 12, 12, 12));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    QString floor = json::textOr(json::member(_bill.record, "floor_name"));
    // An empty floor name, or none, shows as plain "Table" above the table's own name.
    if (floor.isEmpty())
        floor = QStringLiteral("Table");
    names->addWidget(billText(floor, 11, 600, QColor(255, 255, 255, 200), head));
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(look::dpi(12));
    auto* title = billText(_bill.table(), 22, 800, Qt::white, head);
    // A minimum of the text's own width plus a little keeps the layout from squeezing the name
    // when the row gets tight.
    title->setMinimumWidth(title->fontMetrics().horizontalAdvance(title->text()) + look::dpi(4));
    nameRow->addWidget(title);
    auto* swap = orderdialogs::dialogButton(QStringLiteral("SWAP"), 0xFFFFFFFF, false, head);
    swap->setObjectName(QStringLiteral("bill-swap"));
    // The record is read at the click, not captured when the header is built, because wire() can
    // put a newer record into the bill while the dialog is open. The other buttons that send the
    // record do the same.
    connect(swap, &QPushButton::clicked, this, [this] { Q_EMIT swapRequested(_bill.record); });
    nameRow->addWidget(swap);
    nameRow->addStretch(1);
    names->addLayout(nameRow);
    h->addLayout(names, 1);
    auto* close = orderdialogs::dialogButton(QStringLiteral("✕"), 0xFFFFFFFF, false, head);
    close->setObjectName(QStringLiteral("bill-close"));
    connect(close, &QPushButton::clicked, this, &TableBillDialog::closeRequested);
    h->addWidget(close, 0, Qt::AlignTop);
    return head;
}

QWidget* TableBillDialog::buildItems()
{
    // Runs once, from the constructor. Later refreshes reach only the app payment line and the
    // confirm button, by their object names; the rows of items stay as they are built here.
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(look::dpMargins(18, 12, 18, 12));
    col->setSpacing(look::dpi(8));
    const QColor text = orderdialogs::dialogTextColour(_dark);
    const QColor grey = colour::argb(kBillGrey);
    if (const QString dine = _bill.appDineText(); !dine.isEmpty()) {
        const Json& app = json::member(_bill.record, "app_dine");
        col->addWidget(billText(QStringLiteral("HEARTHOLM APP DINE-IN"), 12, 800, colour::argb(0xFFE91E63), box));
        QString who = json::textOr(json::member(app, "customer_name"), QStringLiteral("Customer"));
        if (const QString m = json::textOr(json::member(app, "customer_mobile")); !m.isEmpty())
            who += QStringLiteral(" • ") + m;
        col->addWidget(billText(who, 12, 600, text, box));
        // An amount that does not parse counts as 0, and then the line is grey and no confirm
        // button is made.
        const double paid = json::toDouble(json::textOf(json::member(app, "paid_amount"))).value_or(0);
        auto* dineLine = billText(dine, 12, 600, paid > 0 ? colour::argb(kBillGreen) : grey, box);
        dineLine->setObjectName(QStringLiteral("bill-app-dine"));
        col->addWidget(dineLine);
        // The flag has to be a JSON true to count as confirmed; when it is absent the button is
        // offered. refresh() repeats this test to hide the button later.
        if (paid > 0 && json::member(app, "payment_confirmed") != Json(true)) {
            auto* confirm = orderdialogs::dialogButton(QStringLiteral("CONFIRM\nPAYMENT"), kBillGreen, true, box);
            confirm->setObjectName(QStringLiteral("bill-confirm-payment"));
            connect(confirm, &QPushButton::clicked, this, [this] { Q_EMIT appPaymentConfirmRequested(_bill.record); });
            col->addWidget(confirm, 0, Qt::AlignLeft);
        }
    }
    if (_bill.lines.isEmpty())
        col->addWidget(billText(QStringLiteral("No items"), 13, 500, grey, box), 0, Qt::AlignHCenter);
    for (const ResBillLine& l : _bill.lines) {
        auto* row = new QHBoxLayout;
        row->addWidget(
            billText(QString::number(l.wholeQty()) + QStringLiteral("x"), 13, 800, colour::argb(kBillRed), box), 0,
            Qt::AlignTop);
        auto* mid = new QVBoxLayout;
        mid->setSpacing(0);
        // The label below is rich text, so the name and the SKU are escaped first. Unescaped, a
        // name such as "Rice <large>" would lose its last word as an unknown tag.
        QString name = TableBill::nameText(l).toHtmlEscaped();
        if (!l.line.sku.isEmpty())
            name += QStringLiteral(
                        "&nbsp;&nbsp;<span style=\"color:#8a8f98;font-style:italic;font-size:small\">[%1]</span>")
                        .arg(l.line.sku.toHtmlEscaped());
        auto* n = billText(name, 13, 700, text, box);
        n->setTextFormat(Qt::RichText);
        n->setWordWrap(true);
        mid->addWidget(n);
        if (!l.line.notes.isEmpty())
            mid->addWidget(billText(QStringLiteral("Note: ") + shown_text::note(l.line.notes), 11, 500, colour::argb(kBillOrange), box));
        if (const ComboContents parts = l.line.combo(); !parts.isEmpty())
            mid->addWidget(billText(parts.summary(), 11, 500, colour::withOpacity(text, 0.7), box));
        mid->addWidget(billText(TableBill::priceText(l), 11, 500, grey, box));
        row->addLayout(mid, 1);
        row->addWidget(billText(TableBill::amountText(l), 13, 700, text, box), 0, Qt::AlignTop);
        col->addLayout(row);
    }
    col->addStretch(1);
    return box;
}

QWidget* TableBillDialog::buildBillPanel()
{
    // Several parts depend on the bill as it is when the dialog opens: the customer button, the
    // paid field, the part-payment line, the ready button and the reject button. refresh() tests
    // each of these pointers before use, and a new optional part needs the same test there.
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(look::dpMargins(18, 12, 18, 16));
    col->setSpacing(look::dpi(6));
    const QColor text = orderdialogs::dialogTextColour(_dark);
    if (_bill.deliveryOrPickup) {
        _customer = new QPushButton(box);
        _customer->setObjectName(QStringLiteral("bill-customer"));
        _customer->setFlat(true);
        auto* h = new QHBoxLayout(_customer);
        h->setContentsMargins(look::dpMargins(8));
        h->addWidget(new IconView(QStringLiteral("person"), 22, text, _customer));
        auto* texts = new QVBoxLayout;
        _customerTitle = billText(QString(), 13, 700, text, _customer);
        _customerSubtitle = billText(QString(), 11, 500, colour::argb(kBillGrey), _customer);
        texts->addWidget(_customerTitle);
        texts->addWidget(_customerSubtitle);
        h->addLayout(texts, 1);
        h->addWidget(new IconView(QStringLiteral("arrow_forward_ios"), 16, text, _customer));
        _customer->setMinimumHeight(look::dpi(56));
        connect(_customer, &QPushButton::clicked, this, &TableBillDialog::customerPickerRequested);
        col->addWidget(_customer);
    }
    col->addWidget(billRow(QStringLiteral("Subtotal"), _subtotal, text, 13, box));
    // The whole row is kept, not just its amount, so that refresh() can hide the label and the
    // figure together when there is no tax.
    _taxRow = billRow(QStringLiteral("Taxes"), _taxes, text, 13, box);
    col->addWidget(_taxRow);
    if (const QString note = _bill.taxNote(); !note.isEmpty()) {
        auto* n = billText(note, 11, 500, colour::argb(kBillGrey), box);
        QFont f = n->font();
        f.setItalic(true);
        n->setFont(f);
        col->addWidget(n);
    }
    auto* disc = new QHBoxLayout;
    disc->addWidget(billText(QStringLiteral("Discount (%)"), 13, 500, text, box), 1);
    _discount = new QLineEdit(box);
    ScanRefusal::guard(_discount);
    _discount->setObjectName(QStringLiteral("bill-discount"));
    _discount->setFixedWidth(look::dpi(80));
    _discount->setAlignment(Qt::AlignRight);
    styleBillField(_discount, _dark);
    // The total depends on the discount, so the figures are worked out again at each keystroke.
    // refresh() does not write to this field, so the typed text and the cursor stay as they are.
    connect(_discount, &QLineEdit::textEdited, this, [this](const QString& t) {
        _bill.setDiscountText(t);
        refresh();
    });
    disc->addWidget(_discount);
    col->addLayout(disc);
    col->addWidget(billRow(QStringLiteral("TOTAL"), _total, colour::argb(kBillRed), 20, box, true));
    // A bill paid online gets the banner in place of the amount field, so _paid and _paidPart are
    // not created for it. The payment buttons below are still built, and the bill decides in
    // refresh() which of them are enabled.
    if (_bill.paidOnline) {
        auto* banner = billText(QStringLiteral("✓ PAID ONLINE"), 14, 800, Qt::white, box);
        banner->setObjectName(QStringLiteral("bill-paid-online"));
        banner->setAutoFillBackground(true);
        QPalette bp = banner->palette();
        bp.setColor(QPalette::Window, colour::argb(kBillGreen));
        banner->setPalette(bp);
        banner->setAlignment(Qt::AlignCenter);
        banner->setMinimumHeight(look::dpi(40));
        col->addWidget(banner);
    } else {
        if (const QString part = _bill.paidPartText(); !part.isEmpty()) {
            _paidPart = billText(part, 12, 700, colour::argb(kBillGreen), box);
            _paidPart->setObjectName(QStringLiteral("bill-paid-part"));
            col->addWidget(_paidPart);
        }
        auto* paid = new QHBoxLayout;
        paid->addWidget(billText(QStringLiteral("PAID AMOUNT"), 13, 700, text, box), 1);
        _paid = new QLineEdit(box);
        ScanRefusal::guard(_paid);
        _paid->setObjectName(QStringLiteral("bill-paid"));
        _paid->setFixedWidth(look::dpi(120));
        _paid->setAlignment(Qt::AlignRight);
        styleBillField(_paid, _dark);
        // textEdited comes only from typing. With textChanged, the setText() in refresh() would
        // come back here and be recorded as if the operator had entered it.
        connect(_paid, &QLineEdit::textEdited, this, [this](const QString& t) { _bill.typePaid(t); });
        paid->addWidget(_paid);
        col->addLayout(paid);
    }
    auto* pays = new QHBoxLayout;
    for (const char* label : {"CASH", "UPI", "CARD"}) {
        // This string is the key used throughout: it names the button, finds it in _pay and goes
        // to choosePayment(). The lambda captures its own copy, since the loop variable is gone by
        // the time of a click.
        const QString l = QString::fromLatin1(label);
        auto* p = payMethodButton(l, _dark, box);
        connect(p, &QPushButton::clicked, this, [this, l] {
            _bill.choosePayment(l);
            refresh();
        });
        _pay.add(l, p);
        pays->addWidget(p, 1);
    }
    col->addLayout(pays);
    // The order type is worked out from the record by TicketKind, and only this one type gets the
    // ready button.
    if (TicketKind::ofRecord(_bill.record).boardOrderType() == QLatin1String("App Pickup")) {
        _ready = orderdialogs::dialogButton(QStringLiteral("ORDER IS READY"), kBillGreen, true, box);
        connect(_ready, &QPushButton::clicked, this, [this] { Q_EMIT orderReadyRequested(_bill.record); });
        col->addWidget(_ready);
    }
    if (_bill.special) {
        _reject = orderdialogs::dialogButton(QStringLiteral("REJECT ORDER"), kBillRed, false, box);
        connect(_reject, &QPushButton::clicked, this, [this] { Q_EMIT rejectRequested(_bill.record); });
        col->addWidget(_reject);
    }
    auto* actions = new QHBoxLayout;
    _kot = orderdialogs::dialogButton(QStringLiteral("KOT & BILL"), kBillOrange, true, box);
    _kot->setObjectName(QStringLiteral("bill-kot"));
    _complete = orderdialogs::dialogButton(QStringLiteral("COMPLETE BILL"), kBillRed, true, box);
    _complete->setObjectName(QStringLiteral("bill-complete"));
    connect(_kot, &QPushButton::clicked, this, [this] {
        // Set before the signal goes out: if a slot makes the board busy at once and that triggers
        // a refresh, refresh() already knows which button has to show the dots.
        _bill.action = TableBill::KotAndBill;
        Q_EMIT kotAndBillRequested(_bill.record);
        refresh();
    });
    connect(_complete, &QPushButton::clicked, this, &TableBillDialog::completeBill);
    actions->addWidget(_kot, 1);
    actions->addWidget(_complete, 1);
    col->addLayout(actions);
    col->addStretch(1);
    return box;
}

QPushButton* TableBillDialog::payButton(const QString& label) const
{
    // The cast relies on buildBillPanel() adding nothing but QPushButtons to _pay.
    return static_cast<QPushButton*>(_pay.control(label));
}

void TableBillDialog::completeBill()
{
    // Tested before the action is changed. A call that arrives while the board is busy with KOT &
    // BILL would otherwise move the dots to the wrong button, besides starting a second checkout.
    if (b._isLoading)
        return;
    _bill.action = TableBill::CompleteBill;
    refresh();
    // The checkout may call back after the dialog has been closed and deleted, so the callback
    // holds a guarded pointer instead of this.
    QPointer<TableBillDialog> self(this);
    _checkout._checkout(
        [self] {
            if (self)
                self->refresh();
        },
        _bill.record, _bill.paidAmount());
}

void TableBillDialog::refresh()
{
    // Comes before anything is read from the bill, so that the values below are those left by
    // sync(). The figures are then taken once, which keeps subtotal, taxes and total on screen
    // from one and the same calculation.
    _bill.sync();
    const BillFigures f = _bill.figures();
    _subtotal->setText(TableBill::rupees(f.subTotal));
    _taxes->setText(TableBill::rupees(f.taxAmount()));
    _taxRow->setVisible(f.taxAmount() > 0);
    _total->setText(TableBill::rupees(f.total));
    // setText() puts the cursor at the end and clears the undo history. Writing only on a
    // difference lets the operator go on editing in the middle of "1250" while the board sends its
    // changes.
    if (_paid && _paid->text() != _bill.paidText)
        _paid->setText(_bill.paidText);
    if (_paidPart)
        _paidPart->setText(_bill.paidPartText());
    if (_customer) {
        _customerTitle->setText(_bill.customerTitle());
        _customerSubtitle->setText(_bill.customerSubtitle());
    }
    // The chosen method is kept by the board, not by the dialog, while the bill says which labels
    // may be used. Marking on each refresh also corrects a button that a click has just toggled
    // off although its method is still the chosen one.
    _pay.mark(b._paymentMethod, [this](const QString& label) { return _bill.paymentEnabled(label); });
    const bool busy = b._isLoading;
    _kot->setEnabled(!busy);
    _complete->setEnabled(!busy);
    if (_reject)
        _reject->setEnabled(!busy);
    if (_ready) {
        // The ready call writes the record's status; the button then says so and stays off.
        const bool notified = json::textOf(json::member(_bill.record, "status")) == QLatin1String("Ready");
        _ready->setEnabled(!busy && !notified);
        // The running call takes precedence: the dots show while _markingReady is set, whatever
        // the status says. After that the text follows the status, and "Ready" leaves the button
        // off for good unless the status changes again.
        _ready->setText(b._markingReady ? QStringLiteral("…")
                            : notified  ? QStringLiteral("CUSTOMER NOTIFIED")
                                        : QStringLiteral("ORDER IS READY"));
    }
    // A confirmed app payment: the panel says so and its button goes.
    if (auto* dine = findChild<QLabel*>(QStringLiteral("bill-app-dine")))
        dine->setText(_bill.appDineText());
    // Looked up by name because no member holds it. For a record without an app order, or one with
    // nothing paid, it was not built and the lookup gives null.
    if (auto* confirm = findChild<QPushButton*>(QStringLiteral("bill-confirm-payment")))
        confirm->setVisible(json::member(json::member(_bill.record, "app_dine"), "payment_confirmed") != Json(true));
    // Busy disables both buttons, but only the one matching the last action shows dots. During a
    // COMPLETE BILL run this button therefore keeps its caption.
    _kot->setText(busy && _bill.action == TableBill::KotAndBill ? QStringLiteral("…")
                                                                : look::caption(QStringLiteral("KOT & BILL")));
    _complete->setText(busy && _bill.action == TableBill::CompleteBill ? QStringLiteral("…")
                                                                       : QStringLiteral("COMPLETE BILL"));
}

// ------------------------------------------------------------------ picker

TableCustomerPicker::TableCustomerPicker(ResTableManagementScreenState& board, bool dark, QWidget* parent)
    : QWidget(parent), b(board), _dark(dark)
{
    setObjectName(QStringLiteral("table-customer-picker"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : Qt::white);
    setPalette(pal);
    const QColor text = orderdialogs::dialogTextColour(dark);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20, 16, 20, 20));
    col->addWidget(billText(QStringLiteral("Select Customer"), 18, 800, text, this));

    // Search and creation are two panels in one column, of which setCreateMode() shows one at a
    // time. Hiding keeps their contents, so the search text is still there after CANCEL.
    _searchMode = new QWidget(this);
    auto* s = new QVBoxLayout(_searchMode);
    s->setContentsMargins(0, 0, 0, 0);
    _search = new QLineEdit(_searchMode);
    _search->setPlaceholderText(QStringLiteral("Search Mobile/Name"));
    // textChanged and not textEdited, so that a text set by setSearch() filters the rows as well.
    connect(_search, &QLineEdit::textChanged, this, [this] { rebuildRows(); });
    s->addWidget(_search);
    // Made without a parent; billScroll() hands it to the scroll area, which then owns it.
    _rowsBox = new QWidget;
    _rows = new QVBoxLayout(_rowsBox);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(look::dpi(2));
    auto* scroll = billScroll(_rowsBox, _searchMode);
    scroll->setFixedHeight(look::dpi(250));
    s->addWidget(scroll);
    auto* create = orderdialogs::dialogButton(QStringLiteral("Create New Customer"), kBillRed, false, _searchMode);
    connect(create, &QPushButton::clicked, this, [this] { setCreateMode(true); });
    s->addWidget(create);
    col->addWidget(_searchMode);

    _createMode = new QWidget(this);
    auto* c = new QVBoxLayout(_createMode);
    c->setContentsMargins(0, 0, 0, 0);
    _name = new QLineEdit(_createMode);
    _name->setPlaceholderText(QStringLiteral("Full Name"));
    _mobile = new QLineEdit(_createMode);
    _mobile->setPlaceholderText(QStringLiteral("Mobile Number"));
    _mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    c->addWidget(_name);
    c->addWidget(_mobile);
    auto* buttons = new QHBoxLayout;
    auto* cancel = orderdialogs::dialogButton(QStringLiteral("CANCEL"), kBillRed, false, _createMode);
    _save = orderdialogs::dialogButton(QStringLiteral("SAVE & USE"), kBillRed, true, _createMode);
    connect(cancel, &QPushButton::clicked, this, [this] { setCreateMode(false); });
    // A QCoro task starts running at the call and carries on when its Task object is dropped, so
    // the lambda has nothing to wait for.
    connect(_save, &QPushButton::clicked, this, [this] { saveAndUse(); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(_save, 1);
    c->addLayout(buttons);
    col->addWidget(_createMode);
    setCreateMode(false);
    // The search field is still empty and has sent no signal, so the first list is built by hand.
    rebuildRows();
}

// Each row is a single push button, so the result holds one entry per customer that passes the
// filter. The pointers are good only until the next rebuildRows().
QList<QPushButton*> TableCustomerPicker::rows() const { return _rowsBox->findChildren<QPushButton*>(); }

void TableCustomerPicker::setSearch(const QString& q) { _search->setText(q); }

void TableCustomerPicker::setCreateMode(bool on)
{
    _searchMode->setVisible(!on);
    _createMode->setVisible(on);
}

void TableCustomerPicker::rebuildRows()
{
    // takeAt() gives up the item and leaves its widget alive, so both are deleted. The stretch at
    // the end has no widget, and deleting the null pointer does nothing. Rows are destroyed on the
    // spot, so this must not be called from a row's own click handler.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor text = orderdialogs::dialogTextColour(_dark);
    for (const Json& c : TicketCustomers::filter(b._customers, _search->text())) {
        auto* row = new QPushButton(_rowsBox);
        row->setFlat(true);
        row->setMinimumHeight(look::dpi(52));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(look::dpMargins(6));
        h->addWidget(new IconView(QStringLiteral("person"), 22, colour::argb(kBillRed), row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(billText(pendingaccount::pickerTitle(c), 13, 700, text, row));
        // The null test comes first, so a customer without a number shows an empty second line.
        const Json& m = json::member(c, "mobile");
        texts->addWidget(billText(m.is_null() ? QString() : json::textOf(m), 11, 500, colour::argb(kBillGrey), row));
        h->addLayout(texts, 1);
        // The customer is captured by copy, because the reference ends with this pass of the loop.
        // The board is updated before the signal, so that slots already find the new choice there.
        connect(row, &QPushButton::clicked, this, [this, c] {
            b._selectedCustomer = c;
            Q_EMIT chosen(c);
        });
        _rows->addWidget(row);
    }
    // Takes up the spare height, so that a short list stays at the top. It is removed with the
    // rows at the next rebuild and has to be added again each time.
    _rows->addStretch(1);
}

QCoro::Task<> TableCustomerPicker::saveAndUse()
{
    // Both texts are copied before the request starts, so typing during the wait does not change
    // what is saved.
    const QString name = _name->text(), mobile = _mobile->text();
    // With either field empty nothing is sent and the form stays open.
    if (name.isEmpty() || mobile.isEmpty())
        co_return;
    QCoro::Task<> saving = corocallback::whileAlive(this, createTableCustomer(b, name, mobile), [this](auto customer) {
        // No customer in the answer means no signal, and since the chosen signal is what closes
        // the sheet, the form stays for another try.
        if (customer)
            Q_EMIT chosen(*customer);
    });
    co_await std::move(saving);
}

// ----------------------------------------------------------------- wiring

namespace tablebilling {

void _showCustomerModal(QWidget* context, ResTableManagementScreenState& board, QPointer<TableBillDialog> dialog)
{
    // Looked up before the sheet is made: without a navigator nobody would own the sheet after the
    // return.
    Navigator* nav = Navigator::of(context);
    if (!nav)
        return;
    auto* sheet = new TableCustomerPicker(board, theme::isDark());
    const QWidget* top = context ? context->window() : nullptr;
    // The sheet is never wider than its window: at a scale of 1, a window of 400 gives 400, and
    // one of 1200 gives 520.
    sheet->setFixedWidth(qMin(look::dpi(520), top ? top->width() : look::dpi(520)));
    QPointer<TableCustomerPicker> picker(sheet);
    QPointer<ResTableManagementScreenState> alive(&board);
    // Held by the board, not the sheet: a creation answered after the sheet closed still sets the bill's customer.
    QObject::connect(sheet, &TableCustomerPicker::chosen, &board, [picker, dialog, alive](const Json& customer) {
        if (alive)
            alive->_selectedCustomer = customer;
        // The choice goes into the bill's record as well as the board, and the refresh shows it.
        // The bill dialog and the sheet are tested separately, since either can be closed while a
        // creation is still running.
        if (dialog) {
            dialog->bill().setRecordCustomer(customer);
            dialog->refresh();
        }
        if (picker)
            Navigator::popOnce(picker);
    });
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), true, Transition::dialog());
    o.name = QStringLiteral("table_customer_sheet");
    o.barrierLabel = QStringLiteral("Dismiss");
    o.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    nav->pushRoute(sheet, o);
}

TableBillDialog* _showCartDetails(QWidget* context, ResTableManagementScreenState& board, TableCheckout& checkout,
                                  const Json& record)
{
    // Null comes back in two cases, an empty table and a missing navigator, and only the first
    // shows a message. The caller has to test the result before it connects anything to it.
    if (!TableBill::opensFor(record)) {
        FloatingMessage m;
        m.text = QStringLiteral("Table is empty.");
        m.background = colour::argb(0xFF616161);
        m.textColor = Qt::white;
        FloatingMessages::show(context, m);
        return nullptr;
    }
    Navigator* nav = Navigator::of(context);
    if (!nav)
        return nullptr;
    const QWidget* top = context->window();
    const int w = int(look::logical(top->width()));
    const bool narrow = w <= 600;
    // The navigator is passed as parent at once, because the constructor measures the parent's
    // window to choose its layout.
    auto* dialog = new TableBillDialog(board, checkout, record, narrow, nav);
    // At a scale of 1, a window 500 wide gives 480, one of 800 gives 700 and one of 1280 gives
    // 980. The cap on the next line matters just above the narrow limit, where 650 would otherwise
    // get a dialog of 700.
    const int width = narrow ? top->width() - look::dpi(20) : look::dpi(w > 900 ? 980 : 700);
    dialog->setFixedWidth(qMin(width, top->width()));
    // With a window 1000 high the dialog is 940 high in the wide layout and 920 in the others.
    dialog->setFixedHeight(int(top->height() * (w > 900 && !narrow ? 0.94 : 0.92)));
    QPointer<TableBillDialog> d(dialog);
    // Closing goes through the signal and a guarded pointer, so a request that finds the dialog
    // already deleted does nothing.
    QObject::connect(dialog, &TableBillDialog::closeRequested, dialog, [d] {
        if (d)
            Navigator::popOnce(d);
    });
    QObject::connect(dialog, &TableBillDialog::customerPickerRequested, dialog,
                     [context, &board, d] { _showCustomerModal(context, board, d); });
    // Over the board blurred and darkened; a tap beside the dialog closes it.
    const int inset = narrow ? look::dpi(10) : look::dpi(24);
    BlurBarrier::push(context, dialog, colour::withOpacity(0xFF000000, 0.6), kBillBlurSigma, true,
                      QStringLiteral("table_bill"), QMargins(inset, inset, inset, inset));
    return dialog;
}

QCoro::Task<> _showReceiptDialog(QWidget* context, ResReceipt receipt,
                                 std::function<QCoro::Task<bool>()> askAfterNoAnswer)
{
    // Receipt and callback are parameters by value, so they live in the coroutine itself and do
    // not depend on the caller's objects once it is suspended.
    const QWidget* top = context ? context->window() : nullptr;
    const bool narrow = top && look::logical(top->width()) <= 600;
    const int width = narrow ? top->width() - look::dpi(20) : look::dpi(400);
    auto* card = new ReceiptCard(std::move(receipt), width, ReceiptCard::Form::Board);
    card->askAfterNoAnswer = std::move(askAfterNoAnswer);
    const QMargins insets = narrow ? look::dpMargins(10, 20, 10, 20) : look::dpMargins(24);
    // The card must fit between the margins. At a scale of 1, a window 800 high leaves 760 when
    // narrow, with 20 above and below, and 752 otherwise, with 24.
    if (top)
        card->fitHeight(top->height() - insets.top() - insets.bottom());
    QObject::connect(card, &ReceiptCard::done, card, [card] { Navigator::popOnce(card); });
    // The bill dialog passes true at this place to close on a tap beside it; the receipt passes
    // false and goes away through its done signal.
    RouteFuture f = BlurBarrier::push(context, card, colour::withOpacity(0xFF000000, 0.5), kBillReceiptBlurSigma, false,
                                      QStringLiteral("receipt_dialog"), insets);
    // An invalid future means there is no route to wait for, and the coroutine ends at once.
    if (f.isValid())
        co_await f;
}

QCoro::Task<bool> askPrintElsewhere(QWidget* context)
{
    const bool dark = theme::isDark();
    QWidget* card = orderdialogs::dialogCard(dark);
    card->setObjectName(QStringLiteral("print-elsewhere-dialog"));
    card->setFixedWidth(look::dpi(380));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(24, 22, 24, 18));
    col->addWidget(
        billText(QStringLiteral("Printer did not answer"), 17, 800, orderdialogs::dialogTextColour(dark), card));
    auto* body = billText(QStringLiteral("The receipt printer did not answer in time and may still print this "
                                         "receipt. Print it on another printer?"),
                          13, 500, orderdialogs::dialogTextColour(dark), card);
    body->setWordWrap(true);
    col->addWidget(body);
    auto* buttons = new QHBoxLayout;
    auto* no = orderdialogs::dialogButton(QStringLiteral("NO"), kBillRed, false, card);
    auto* yes = orderdialogs::dialogButton(QStringLiteral("CHOOSE PRINTER"), kBillRed, true, card);
    Navigator::setEnterButton(yes);
    buttons->addWidget(no, 1);
    buttons->addWidget(yes, 1);
    col->addLayout(buttons);
    // Each button closes the dialog with its answer as the route's result, which the wait below
    // receives.
    QObject::connect(no, &QPushButton::clicked, card, [card] { Navigator::popOnce(card, false); });
    QObject::connect(yes, &QPushButton::clicked, card, [card] { Navigator::popOnce(card, true); });
    RouteFuture f = orderdialogs::pushDialog(context, card, false, QStringLiteral("print_elsewhere"));
    // When the dialog could not be pushed, the answer is the same as NO.
    if (!f.isValid())
        co_return false;
    // A route that closes without a result gives an empty QVariant, and that converts to false.
    // Only CHOOSE PRINTER leads to true.
    const QVariant v = co_await f;
    co_return v.toBool();
}

namespace {
    // An opened bill dialog: its action buttons start the board's actions.
    void attachBill(BoardActionsView& actions, TableBillDialog* dialog)
    {
        // Called once for each opened dialog, as a second call would start every action twice. The
        // connections have the actions object as their context, so they end when either it or the
        // dialog is destroyed.
        QPointer<TableBillDialog> d(dialog);
        BoardOrderActions* orders = &actions.orders();
        QObject::connect(dialog, &TableBillDialog::kotAndBillRequested, &actions, [orders, d](const Json& record) {
            // The paid amount is read when the button is pressed, so it includes the operator's
            // last keystroke. Without a dialog no amount is passed, which is different from
            // passing 0.
            orders->_kotAndCheckout(record, d ? d->bill().paidAmount() : std::nullopt);
        });
        QObject::connect(dialog, &TableBillDialog::rejectRequested, &actions,
                         [orders](const Json& record) { orders->_rejectOrder(record); });
        QObject::connect(dialog, &TableBillDialog::orderReadyRequested, &actions,
                         [orders](const Json& record) { orders->_markOrderReady(record); });
        QObject::connect(dialog, &TableBillDialog::appPaymentConfirmRequested, &actions,
                         [orders](const Json& record) { orders->confirmAppDinePayment(record); });
        QObject::connect(dialog, &TableBillDialog::swapRequested, &actions,
                         [a = &actions](const Json& record) { a->showSwapList(record); });
    }
}  // namespace

TableCheckout& wire(ResTableManagementScreen* screen)
{
    // To be called once per screen. Each call makes another checkout and another set of
    // connections, so that after two calls one tap would open two dialogs.
    auto& board = screen->state();
    auto* checkout = new TableCheckout(board, screen);
    // KOT & BILL, the app-order actions, SWAP, the card's KOT buttons
    BoardActionsView* actions = BoardActionsView::wire(screen, checkout);
    // The lambdas below share this one pointer: the tap handler sets it, and the others find
    // whichever dialog is open at that moment. The inner QPointer turns null when the dialog is
    // deleted, so after closing they have nothing to act on.
    auto current = std::make_shared<QPointer<TableBillDialog>>();
    QPointer<ResTableManagementScreen> self(screen);
    checkout->_confirmDuplicateBill = [self](RestaurantCheckout::Duplicate why) -> QCoro::Task<bool> {
        // With the screen gone there is nothing to ask over, and the answer is false.
        if (!self)
            co_return false;
        co_return co_await checkoutdialogs::confirmDuplicateBill(self.data(), why);
    };
    QObject::connect(screen, &ResTableManagementScreen::recordActivated, checkout,
                     [screen, checkout, current, actions](const Json& record, bool) {
                         *current = _showCartDetails(screen, screen->state(), *checkout, record);
                         // Null when the table was empty, and then there are no buttons to
                         // connect.
                         if (*current)
                             attachBill(*actions, current->data());
                     });
    // What the actions change shows on the open bill dialog, or closes it.
    QObject::connect(actions, &BoardActionsView::recordChanged, screen, [current](const Json& record) {
        TableBillDialog* bill = current->data();
        // The answer may belong to another table than the one now open. If an action on T1
        // finishes while T2 is on screen, the names differ and the bill of T2 stays untouched.
        if (bill && LiveTable::nameOf(bill->bill().record) == LiveTable::nameOf(record)) {
            // The record is replaced before the refresh, which reads status and app payment from
            // it.
            bill->bill().record = record;
            bill->refresh();
        }
    });
    QObject::connect(actions, &BoardActionsView::billCloseWanted, screen, [current] {
        if (*current)
            Navigator::popOnce(current->data());
    });
    QObject::connect(checkout, &TableCheckout::notice, screen, [screen](const QString& text, quint32 c) {
        FloatingMessage m;
        m.text = text;
        m.background = colour::argb(c);
        m.textColor = Qt::white;
        FloatingMessages::show(screen, m);
    });
    QObject::connect(checkout, &TableCheckout::closeDialogWanted, screen, [current] {
        if (*current)
            Navigator::popOnce(current->data());
    });
    // The pointer is copied for the picker as it is now. With no dialog open it is null, and the
    // choice then goes to the board alone.
    QObject::connect(checkout, &TableCheckout::customerPickerWanted, screen,
                     [screen, current](const Json&) { _showCustomerModal(screen, screen->state(), *current); });
    QObject::connect(checkout, &TableCheckout::receiptWanted, screen, [screen](const ResReceipt& r) {
        QPointer<ResTableManagementScreen> where(screen);
        // The receipt is copied into the coroutine, because the signal's reference is good only
        // during this slot. The question about another printer is asked later, possibly after the
        // screen has closed, hence the guarded pointer and the false answer.
        _showReceiptDialog(screen, r, [where]() -> QCoro::Task<bool> {
            if (!where)
                co_return false;
            co_return co_await askPrintElsewhere(where.data());
        });
    });
    // Handed back so that the caller can set up the checkout further; the connections made here
    // are already active.
    return *checkout;
}

}  // namespace tablebilling
