#include "restaurant/order/cart_sheet.h"

#include "look/text_label.h"
#include "core/colour.h"
#include "core/money.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "printing/combo_lines.h"
#include "restaurant/model/cart_line_steps.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/order_dialogs.h"
#include "restaurant/order/receipt_view.h"
#include "restaurant/order/res_pos_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr quint32 kAccent = 0xFFE5303B;
constexpr quint32 kGreen = 0xFF12B76A;
QColor ink(bool dark) { return dark ? QColor(255, 255, 255, 230) : QColor::fromRgba(0xFF1D2129); }
QString whole(double v) { return QString::number(qRound64(v)); }

const auto text = &look::textLabel;

QPushButton* flatButton(const QString& label, quint32 colour, bool filled, bool enabled, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setObjectName(QStringLiteral("sheet-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    b->setMinimumHeight(look::dpi(40));
    b->setFont(look::font(12, 800));
    b->setCursor(Qt::PointingHandCursor);
    b->setEnabled(enabled);
    const QColor c = enabled ? colour::argb(colour) : QColor(150, 150, 150);
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:0 8px;}")
                         .arg(filled ? QStringLiteral("white") : c.name(), filled ? c.name() : QStringLiteral("transparent"), c.name())
                         .arg(look::dpi(9)));
    return b;
}

void clear(QLayout* layout, const QList<QWidget*>& keep = {})
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            clear(inner, keep);
            delete inner;  // the item is the layout itself
            continue;
        }
        if (QWidget* w = item->widget(); w && !keep.contains(w))
            delete w;
        delete item;
    }
}

// A row of the totals: label left, value right.
void _buildRow(QVBoxLayout* into, QWidget* parent, const QString& label, const QString& value, const QColor& c, double size,
               bool isBold = false)
{
    auto* h = new QHBoxLayout;
    h->addWidget(text(label, size, isBold ? 800 : 700, c, parent), 1);
    h->addWidget(text(value, size, isBold ? 800 : 700, c, parent));
    into->addLayout(h);
}
} // namespace

CartSheet::CartSheet(ResPosScreen& screen, bool compact, QWidget* parent)
    : QWidget(parent), _screen(screen), m(screen.model()), _compact(compact)
{
    setObjectName(QStringLiteral("cart-sheet"));
    const bool dark = theme::isDark();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dark ? QColor(0x14, 0x14, 0x1B) : Qt::white);
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, colour::argb(kAccent));
    header->setPalette(hp);
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(look::dpMargins(16, 10, 10, 10));
    _title = text(QString(), 15, 800, Qt::white, header);
    hrow->addWidget(_title, 1);
    auto* close = new QToolButton(header);
    close->setIcon(icons::icon(QStringLiteral("close"), Qt::white));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &CartSheet::closeWanted);
    hrow->addWidget(close);
    col->addWidget(header);
    header->setObjectName(QStringLiteral("sheet-header"));

    auto* body = new QBoxLayout(QBoxLayout::TopToBottom);
    const bool wide = !compact && screen.window()->width() > look::dpi(900);
    body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    auto* linesScroll = new QScrollArea(this);
    linesScroll->setFrameShape(QFrame::NoFrame);
    linesScroll->setWidgetResizable(true);
    auto* linesHost = new QWidget;
    auto* lcol = new QVBoxLayout(linesHost);
    _lines = new QVBoxLayout;
    lcol->addLayout(_lines);
    lcol->addStretch(1);
    linesScroll->setWidget(linesHost);
    body->addWidget(linesScroll, 1);

    auto* rightScroll = new QScrollArea(this);
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setWidgetResizable(true);
    if (wide)
        rightScroll->setFixedWidth(look::dpi(360));
    _totalsHost = new QWidget;
    auto* rcol = new QVBoxLayout(_totalsHost);
    rcol->setContentsMargins(look::dpMargins(12, 10, 12, 12));
    _totals = new QVBoxLayout;
    rcol->addLayout(_totals);
    rcol->addStretch(1);
    rightScroll->setWidget(_totalsHost);
    body->addWidget(rightScroll, wide ? 0 : 1);
    col->addLayout(body, 1);

    // The two fields live as long as the sheet so typing keeps its focus.
    _disc = new QLineEdit;
    _disc->setObjectName(QStringLiteral("sheet-discount"));
    _disc->setFixedWidth(look::dpi(70));
    _disc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _disc->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), _disc));
    connect(_disc, &QLineEdit::textEdited, this, [this](const QString& t) {
        m.checkout()._applyDiscountInput(t);
        rebuild();
    });
    _toggle = new DiscountModeToggle;
    connect(_toggle, &DiscountModeToggle::tapped, this, [this] {
        m.checkout()._toggleDiscountMode();
        _disc->setText(m.checkout()._discountFieldText());
        rebuild();
        m.state().rebuild();
    });
    _paid = new QLineEdit;
    _paid->setObjectName(QStringLiteral("sheet-paid"));
    _paid->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _paid->setFont(look::font(16, 800));
    _paid->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QPalette pp = _paid->palette();
    pp.setColor(QPalette::Text, colour::argb(kGreen));
    _paid->setPalette(pp);
    connect(_paid, &QLineEdit::textEdited, this, [this] { _paidEdited = true; });
    _disc->setText(m.checkout()._discountFieldText());
    _discFlat = m.state().isFlatDiscount;
    connect(&m.state(), &ResPosScreenState::cartVersionChanged, this, &CartSheet::rebuild);
    rebuild();
}

double CartSheet::billTotal() const { return m.checkout().total(); }

QPushButton* CartSheet::button(const QString& label) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == label)
            return b;
    return nullptr;
}

QStringList CartSheet::rowTexts() const
{
    QStringList out;
    for (int i = 0; i < _lines->count(); ++i)
        if (QWidget* w = _lines->itemAt(i)->widget())
            for (const QLabel* l : w->findChildren<QLabel*>())
                out << l->text();
    return out;
}

void CartSheet::rebuild()
{
    auto& s = m.state();
    auto& c = m.checkout();
    const bool dark = theme::isDark();
    const Json lines = s.currentCart();
    const bool hasLines = !lines.empty();
    QString title = QStringLiteral("CURRENT ORDER   ") + s.selectedTable;
    if (s.selectedCustomer.is_object())
        title += QStringLiteral("   Cust: ") + json::textOr(json::member(s.selectedCustomer, "name"));
    _title->setText(title);

    // Lines.
    clear(_lines);
    if (!hasLines)
        _lines->addWidget(text(QStringLiteral("Cart is empty"), 14, 700, ink(dark), this), 0, Qt::AlignCenter);
    int index = 0;
    for (const Json& l : lines) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("sheet-row"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(look::dpMargins(10, 4, 10, 4));
        QString name = json::textOr(json::member(l, "name"), QStringLiteral("Item"));
        const QString variant = ResReceipt::lineName(Json{{"name", ""}, {"variant", json::member(l, "variant")}, {"size", json::member(l, "size")}});
        name += variant;
        if (const QString sku = json::textOr(json::member(l, "sku")); !sku.isEmpty())
            name += QStringLiteral(" [") + sku + QLatin1Char(']');
        auto* nameCol = new QVBoxLayout;
        auto* n = text(name, 13, 600, ink(dark), row);
        n->setWordWrap(true);
        nameCol->addWidget(n);
        if (const QString notes = json::textOr(json::member(l, "notes")); !notes.isEmpty())
            nameCol->addWidget(text(QStringLiteral("Note: ") + notes, 11, 600, QColor(0xE0, 0x87, 0x00), row));
        if (ComboLines::isCombo(l))
            nameCol->addWidget(text(ComboLines::summary(l), 10, 500, QColor(0x60, 0x7D, 0x8B), row));
        h->addLayout(nameCol, 1);
        const qint64 qty = ResCartLine::qtyOf(l);
        auto* minus = flatButton(QStringLiteral("−"), kAccent, false, true, row);
        auto* plus = flatButton(QStringLiteral("+"), kGreen, false, true, row);
        minus->setFixedWidth(look::dpi(34));
        plus->setFixedWidth(look::dpi(34));
        connect(minus, &QPushButton::clicked, this, [this, index] { _screen.lineSteps().minus(index); });
        connect(plus, &QPushButton::clicked, this, [this, index] { _screen.lineSteps().plus(index); });
        h->addWidget(minus);
        h->addWidget(text(QString::number(qty), 13, 800, ink(dark), row));
        h->addWidget(plus);
        const double price = json::toDouble(json::textOf(json::member(l, "price"))).value_or(0);
        auto* amount = flatButton(QStringLiteral("₹") + whole(price * qty), kAccent, false, true, row);
        connect(amount, &QPushButton::clicked, this, [this, index] { _screen._editCartLinePrice(index); });
        h->addWidget(amount);
        auto* del = new QToolButton(row);
        del->setObjectName(QStringLiteral("sheet-delete"));
        del->setIcon(icons::icon(QStringLiteral("delete"), colour::argb(0xFFE53935)));
        del->setAutoRaise(true);
        connect(del, &QToolButton::clicked, this, [this, index] { _screen.lineSteps().remove(index); });
        h->addWidget(del);
        _lines->addWidget(row);
        ++index;
    }

    // Totals and actions.
    _disc->setParent(nullptr);
    _toggle->setParent(nullptr);
    _paid->setParent(nullptr);
    clear(_totals, {_disc, _toggle, _paid});
    const BillFigures f = c.figures();
    const QColor t = ink(dark);
    if (ResCheckout::needsCustomer(s.selectedTable) || OrderChannels::isAggregator(s.selectedTable)) {
        QString sub = json::textOr(json::member(s.selectedCustomer, "mobile"));
        if (sub.isEmpty())
            sub = OrderChannels::isAggregator(s.selectedTable)
                      ? QStringLiteral("Optional for ") + OrderChannels::match(s.selectedTable)->displayName + QStringLiteral(" orders")
                      : QStringLiteral("Required for Delivery & Pickup");
        const QString who = s.selectedCustomer.is_object() ? json::textOr(json::member(s.selectedCustomer, "name"))
                                                           : QStringLiteral("Assign Customer");
        auto* tile = flatButton(who + QStringLiteral("\n") + sub, 0xFF667085, false, true, _totalsHost);
        tile->setMinimumHeight(look::dpi(52));
        connect(tile, &QPushButton::clicked, &_screen, [this] { Q_EMIT _screen.customerSheetRequested(); });
        _totals->addWidget(tile);
    }
    _buildRow(_totals, _totalsHost, QStringLiteral("Subtotal"), QStringLiteral("₹") + whole(f.subTotal), t, 13);
    if (f.cgst > 0)
        _buildRow(_totals, _totalsHost, QStringLiteral("CGST"), QStringLiteral("₹") + money::fixed(f.cgst, 2), t, 12);
    if (f.sgst > 0)
        _buildRow(_totals, _totalsHost, QStringLiteral("SGST"), QStringLiteral("₹") + money::fixed(f.sgst, 2), t, 12);
    if (f.igst > 0)
        _buildRow(_totals, _totalsHost, QStringLiteral("IGST"), QStringLiteral("₹") + money::fixed(f.igst, 2), t, 12);
    auto* disc = new QHBoxLayout;
    disc->addWidget(text(f.discountAmount > 0 ? QStringLiteral("Discount  -₹") + whole(f.discountAmount) : QStringLiteral("Discount"), 12,
                         700, t, _totalsHost),
                    1);
    _toggle->setFlat(s.isFlatDiscount);
    disc->addWidget(_toggle);
    if (_discFlat != s.isFlatDiscount) {
        // A mode switch starts the field afresh with the converted text.
        _discFlat = s.isFlatDiscount;
        _disc->setText(c._discountFieldText());
    }
    _disc->setPlaceholderText(s.isFlatDiscount ? QStringLiteral("₹0") : QStringLiteral("0%"));
    disc->addWidget(_disc);
    _totals->addLayout(disc);
    auto* rule = new QFrame(_totalsHost);
    rule->setFrameShape(QFrame::HLine);
    _totals->addWidget(rule);
    _buildRow(_totals, _totalsHost, QStringLiteral("TOTAL"), QStringLiteral("₹") + whole(f.total), colour::argb(kAccent), 20, true);
    auto* paidRow = new QHBoxLayout;
    paidRow->addWidget(text(QStringLiteral("PAID AMOUNT"), 12, 800, t, _totalsHost), 1);
    if (!_paidEdited)
        _paid->setText(whole(billTotal()));
    paidRow->addWidget(_paid);
    _totals->addLayout(paidRow);

    const bool hasCustomer = s.selectedCustomer.is_object();
    if (!hasCustomer) {
        auto* add = flatButton(QStringLiteral("Add customer account (walk-in)"), 0xFF8A8F98, false, true, _totalsHost);
        connect(add, &QPushButton::clicked, &_screen, [this] { Q_EMIT _screen.customerSheetRequested(); });
        _totals->addWidget(add);
    } else {
        const QString name = json::textOr(json::member(s.selectedCustomer, "name"));
        auto* acc = flatButton((name.isEmpty() ? QStringLiteral("Customer") : name) + QStringLiteral("  •  ") + c._ledgerBalanceText() +
                                   QStringLiteral("    Credit / Debit"),
                               kGreen, false, true, _totalsHost);
        _totals->addWidget(acc);
        auto* chips = new QHBoxLayout;
        auto* paidChip = flatButton(QStringLiteral("PAID"), kGreen, _settle == QLatin1String("PAID"), true, _totalsHost);
        auto* dueChip = flatButton(QStringLiteral("UNPAID (on account)"), 0xFFE53935, _settle == QLatin1String("UNPAID"), true, _totalsHost);
        connect(paidChip, &QPushButton::clicked, this, [this] {
            _settle = QStringLiteral("PAID");
            _paidEdited = false;
            _paid->setText(whole(billTotal()));
            rebuild();
        });
        connect(dueChip, &QPushButton::clicked, this, [this] {
            _settle = QStringLiteral("UNPAID");
            _paidEdited = true;
            _paid->setText(QStringLiteral("0"));
            rebuild();
        });
        chips->addWidget(paidChip, 1);
        chips->addWidget(dueChip, 1);
        _totals->addLayout(chips);
        if (_settle == QLatin1String("UNPAID"))
            _totals->addWidget(text(QStringLiteral("₹") + whole(f.total) + QStringLiteral(" will be added as due on ") +
                                        (name.isEmpty() ? QStringLiteral("customer") : name) + QStringLiteral("'s account"),
                                    11.5, 700, colour::argb(0xFFE53935), _totalsHost));
    }
    auto* pay = new QHBoxLayout;
    for (const QString& method : {QStringLiteral("CASH"), QStringLiteral("UPI"), QStringLiteral("CARD")}) {
        auto* b = flatButton(method, kAccent, s.paymentMethod == method, true, _totalsHost);
        connect(b, &QPushButton::clicked, this, [this, method] {
            m.checkout().markPaid(method);
            rebuild();
            m.state().rebuild();
        });
        pay->addWidget(b, 1);
    }
    _totals->addLayout(pay);
    const bool due = m.kitchen().hasUnsentKotItems();
    QPointer<CartSheet> self(this);
    auto paidTyped = [this] { return json::toDouble(_paid->text().trimmed()); };
    auto grid = new QHBoxLayout;
    auto* kot = flatButton(QStringLiteral("PRINT KOT"), 0xFF2E90FA, false, due, _totalsHost);
    auto* device = flatButton(QStringLiteral("KOT DEVICE"), 0xFF7A5AF8, false, due, _totalsHost);
    connect(kot, &QPushButton::clicked, this, [this] { m.kitchen().printReceipt(QStringLiteral("KOT")); });
    connect(device, &QPushButton::clicked, this, [this] { m.kitchen().sendKotToDevice(); });
    grid->addWidget(kot, 1);
    grid->addWidget(device, 1);
    _totals->addLayout(grid);
    grid = new QHBoxLayout;
    auto* bill = flatButton(QStringLiteral("PRINT BILL"), kGreen, false, true, _totalsHost);
    auto* clearBtn = flatButton(QStringLiteral("CLEAR"), 0xFFE53935, false, hasLines, _totalsHost);
    auto* hold = flatButton(QStringLiteral("HOLD CART"), 0xFFF79009, false, true, _totalsHost);
    ResPosScreen* screen = &_screen;
    connect(bill, &QPushButton::clicked, this, [this, screen, paidTyped] {
        const auto paid = paidTyped();
        Q_EMIT closeWanted();
        if (const auto r = screen->model().checkout().estimate(paid))
            receiptview::_showReceiptDialog(screen, *r);
    });
    connect(clearBtn, &QPushButton::clicked, this, [this] { m.guard()._showClearCartPasscodeDialog(); });
    connect(hold, &QPushButton::clicked, this, [this, screen] {
        Q_EMIT closeWanted();
        screen->model().held()._holdCart();
    });
    grid->addWidget(bill, 1);
    grid->addWidget(clearBtn, 1);
    grid->addWidget(hold, 1);
    _totals->addLayout(grid);
    const bool busy = c.screenBusy || s.isLoading;
    auto* place = flatButton(busy ? QStringLiteral("…") : QStringLiteral("PLACE ORDER"), kAccent, true, !busy, _totalsHost);
    place->setMinimumHeight(look::dpi(52));
    connect(place, &QPushButton::clicked, this, [self, paidTyped, this] {
        ResCheckout::Refresh refresh = [self] {
            if (self)
                self->rebuild();
        };
        m.checkout().checkout(refresh, paidTyped());
    });
    _totals->addWidget(place);
    auto* next = flatButton(QStringLiteral("NEXT ORDER"), 0xFF667085, false, true, _totalsHost);
    connect(next, &QPushButton::clicked, this, [this, screen] {
        Q_EMIT closeWanted();
        auto& st = screen->model().state();
        st.selectedTable = screen->model().rail()._findNextFreeTable();
        const std::string key = json::toStd(st.selectedTable);
        const Json& cust = json::member(st.tableCustomers, key);
        st.selectedCustomer = cust.is_object() ? cust : Json();
        st.rebuild();
    });
    _totals->addWidget(next);
    if (hasLines) {
        auto* swap = flatButton(QStringLiteral("SWAP"), 0xFF667085, false, true, _totalsHost);
        connect(swap, &QPushButton::clicked, this, [this, screen] {
            Q_EMIT closeWanted();
            screen->_showSwapModal();
        });
        _totals->addWidget(swap);
    }
}

namespace cartsheet {
QCoro::Task<> _showCartModal(ResPosScreen* screen)
{
    if (!screen)
        co_return;
    QWidget* top = screen->window();
    const bool compact = ResPosScreenState::isNarrowLayout(screen->layoutWidth());
    auto* sheet = new CartSheet(*screen, compact);
    const bool wide = top->width() > look::dpi(900);
    sheet->setFixedWidth(compact ? top->width() - look::dpi(20) : wide ? look::dpi(980) : look::dpi(700));
    sheet->setFixedHeight(int(top->height() * (wide && !compact ? 0.94 : 0.92)));
    QObject::connect(sheet, &CartSheet::closeWanted, sheet, [sheet] { Navigator::popOnce(sheet); });
    QObject::connect(&screen->model().checkout(), &ResCheckout::receiptWanted, sheet, [sheet] { Navigator::popOnce(sheet); });
    RouteFuture f = orderdialogs::pushDialog(screen, sheet, true, QStringLiteral("cart_sheet"));
    if (f.isValid())
        co_await f;
}
} // namespace cartsheet
