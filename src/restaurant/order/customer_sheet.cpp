/*
 * Puts a customer on the selected ticket and shows who it is, through a picker sheet, a banner and
 * a floating button. The three widgets read one shared ResPosScreenState and act on the ticket
 * through one shared TicketCustomers. In the sheet, typed text is filtered into row buttons; a
 * clicked row or a successful save emits chosen(), on which the opener closes the sheet and runs
 * one follow-up. The banner and the floating button do not watch the state, so refresh() has to be
 * called on them after the customer or the ticket changes.
 */
#include "restaurant/order/customer_sheet.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/see_through_scroll.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/ticket_customers.h"
#include "restaurant/order/order_screen_view.h"
#include "restaurant/order/pending_on_account_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr quint32 kCustomerSheetGreen = 0xFF43A047;
constexpr quint32 kCustomerSheetRed = 0xFFE53935;
constexpr quint32 kGrey = 0xFF8A8F98;
constexpr quint32 kCustomerSheetAccent = 0xFFE5303B;

// HexArgb keeps the alpha in the text, so translucent fills survive in a style sheet: 0xFF43A047
// becomes "#ff43a047".
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

const auto customerSheetText = &look::textLabel;

QColor customerSheetInk(bool dark) { return dark ? QColor(Qt::white) : QColor(0xFF15151C); }

QLineEdit* field(const QString& hint, bool dark, QWidget* parent)
{
    auto* f = new QLineEdit(parent);
    f->setPlaceholderText(hint);
    f->setFont(look::font(14, 500));
    f->setMinimumHeight(look::dpi(46));
    f->setStyleSheet(
        QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:0 %5px;}")
            .arg(css(customerSheetInk(dark)), css(glassFieldFill(dark)), css(glassFieldEdge(dark)))
            .arg(look::dpi(12))
            .arg(look::dpi(10)));
    f->ensurePolished();  // the style sheet sets the palette when it polishes
    // The hint colour goes in after the polish, on a copy of the resulting palette, so the colours
    // the style sheet has set are kept.
    QPalette pal = f->palette();
    pal.setColor(QPalette::PlaceholderText, glassFieldHint(dark));
    f->setPalette(pal);
    return f;
}

// A filled button has white text on `fill`; an outlined one uses `fill` for both text and border,
// which is why %1 stands twice in its template and one arg() call replaces both.
QPushButton* button(const QString& t, quint32 fill, bool filled, QWidget* parent)
{
    auto* b = new QPushButton(look::caption(t), parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(13, 800));
    b->setMinimumHeight(look::dpi(44));
    const QColor c = colour::argb(fill);
    b->setStyleSheet(
        filled
            ? QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;padding:0 %3px;}")
                  .arg(css(c))
                  .arg(look::dpi(12))
                  .arg(look::dpi(14))
            : QStringLiteral(
                  "QPushButton{color:%1;background:transparent;border:1px solid %1;border-radius:%2px;padding:0 %3px;}")
                  .arg(css(c))
                  .arg(look::dpi(12))
                  .arg(look::dpi(14)));
    return b;
}

class SheetCard : public QWidget {
public:
    explicit SheetCard(bool dark) : _dark(dark) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The bottom corners lie below the sheet: only the top ones are round.
        const double r = look::dp(22);
        // The panel is drawn r + 1 taller than the widget, so its lower curve is clipped away.
        // With r = 22 and a card 100 high, the panel ends at 123 and its bottom corners start to
        // bend at 101, just out of view.
        paintGlassPanel(p, QRectF(rect()).adjusted(0, 0, 0, r + 1), r, _dark);
    }
    bool _dark;
};

// Walks up from `w` itself through its parents to the nearest order screen. A null `w`, or one
// outside an order screen, gives null, which callers have to check.
OrderScreenView* screenOf(QWidget* w)
{
    for (QObject* o = w; o; o = o->parent())
        if (auto* s = qobject_cast<OrderScreenView*>(o))
            return s;
    return nullptr;
}

}  // namespace

// The state and the customers are kept as references, so both must outlive the sheet. The checkout
// is held in a QPointer, because it is used after the sheet has closed.
CustomerSheet::CustomerSheet(ResPosScreenState& state, TicketCustomers& customers, ResCheckout& checkout, bool dark,
                             QWidget* parent)
    : QWidget(parent), s(state), _customers(customers), _checkout(&checkout), _dark(dark)
{
    setObjectName(QStringLiteral("customer-sheet"));
    auto* card = new SheetCard(dark);
    card->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 20));
    col->setSpacing(look::dpi(12));
    col->addWidget(customerSheetText(QStringLiteral("Select Customer"), 18, 800, customerSheetInk(dark), card));

    // The order in which the pages are added matters: search becomes index 0 and create index 1,
    // the numbers setCreateMode() switches between.
    _modes = new QStackedWidget(card);
    // Search mode
    auto* search = new QWidget;
    auto* sc = new QVBoxLayout(search);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->setSpacing(look::dpi(10));
    _search = field(QStringLiteral("Search Mobile/Name"), dark, search);
    _search->setObjectName(QStringLiteral("customer-search"));
    _search->addAction(icons::icon(QStringLiteral("search"), colour::argb(kGrey), look::dpi(18)),
                       QLineEdit::LeadingPosition);
    // textEdited fires for the user's typing but not for setText(), so the setText() inside
    // setSearch() does not call setSearch() again.
    connect(_search, &QLineEdit::textEdited, this, &CustomerSheet::setSearch);
    sc->addWidget(_search);
    auto* area = new QScrollArea(search);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The list keeps one height however many rows match; longer lists scroll inside it and the
    // sheet does not jump while the user types.
    area->setFixedHeight(look::dpi(250));
    _rowsBox = new QWidget;
    _rows = new QVBoxLayout(_rowsBox);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(look::dpi(4));
    look::setSeeThroughWidget(area, _rowsBox);
    sc->addWidget(area);
    // The accent red, deepened (light) or lightened (dark) to read at 4.5:1.
    const quint32 createInk = dark ? 0xFFF87171 : 0xFFC62828;
    auto* create = button(QStringLiteral("Create New Customer"), createInk, false, search);
    create->setObjectName(QStringLiteral("customer-create"));
    create->setIcon(icons::icon(QStringLiteral("add"), colour::argb(createInk), look::dpi(18)));
    connect(create, &QPushButton::clicked, this, [this] { setCreateMode(true); });
    sc->addWidget(create);
    _modes->addWidget(search);

    // Create mode
    auto* make = new QWidget;
    auto* mc = new QVBoxLayout(make);
    mc->setContentsMargins(0, 0, 0, 0);
    mc->setSpacing(look::dpi(10));
    _name = field(QStringLiteral("Full Name"), dark, make);
    _name->setObjectName(QStringLiteral("customer-name"));
    _mobile = field(QStringLiteral("Mobile Number"), dark, make);
    _mobile->setObjectName(QStringLiteral("customer-mobile"));
    _mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    mc->addWidget(_name);
    mc->addWidget(_mobile);
    auto* buttons = new QHBoxLayout;
    auto* cancel = button(QStringLiteral("CANCEL"), kGrey, false, make);
    // CANCEL just turns back to the search page. The name and mobile number stay in their fields
    // and show again when the create page is reopened.
    connect(cancel, &QPushButton::clicked, this, [this] { setCreateMode(false); });
    _save = button(QStringLiteral("SAVE & USE"), kCustomerSheetGreen, true, make);
    _save->setObjectName(QStringLiteral("customer-save"));
    connect(_save, &QPushButton::clicked, this, [this] {
        corocallback::whileAlive(this, _customers.saveAndUse(_name->text(), _mobile->text()),
                                 [this](std::optional<Json> made) {
                                     // A result without a value emits nothing, so the sheet stays
                                     // open on the create page and the user can try again.
                                     if (made)
                                         Q_EMIT chosen();
                                 });
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(_save, 2);
    mc->addLayout(buttons);
    mc->addStretch();
    _modes->addWidget(make);
    col->addWidget(_modes);
    // Fills the list for an empty query. This has to come last, since setSearch() uses the search
    // field, the row layout, the mobile field and the page stack.
    setSearch(QString());
}

QList<QPushButton*> CustomerSheet::rows() const
{
    // The layout ends with a stretch, which has no widget and is dropped by the cast. What remains
    // is in the order of _filtered, so row i belongs to customer i.
    QList<QPushButton*> out;
    for (int i = 0; i < _rows->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(_rows->itemAt(i)->widget()))
            out << b;
    return out;
}

// Runs for typed text, for direct calls and once from the constructor. It filters the shop's
// customers, may move on to the create page, and then rebuilds the rows.
void CustomerSheet::setSearch(const QString& q)
{
    // While the user types, the field already holds `q`. Skipping setText() then leaves the cursor
    // where it is, where a fresh setText() would move it to the end.
    if (_search->text() != q)
        _search->setText(q);
    _filtered = TicketCustomers::filter(s.shopData.customers(), q);
    // When the result and the query yield a mobile number, it is carried over to the create page
    // so it need not be typed twice. This switches create mode on but not off: a later query
    // without such a number leaves the page as it is.
    if (const auto mobile = TicketCustomers::createModeMobile(_filtered, q)) {
        _mobile->setText(*mobile);
        setCreateMode(true);
    }
    // The rows are rebuilt even when the create page has just come up, so that CANCEL returns to a
    // list that matches the query.
    rebuildRows();
}

void CustomerSheet::setCreateMode(bool on)
{
    _createMode = on;
    _modes->setCurrentIndex(on ? 1 : 0);
}

// Throws away the old rows and makes one button for each customer in _filtered, with an icon, two
// lines of text and the balance.
void CustomerSheet::rebuildRows()
{
    while (QLayoutItem* item = _rows->takeAt(0)) {
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // here; for the closing stretch widget() is null and deleting that does nothing. The rows
        // go at once, not through deleteLater(), so this must not run while a row is still
        // handling its own click.
        delete item->widget();
        delete item;
    }
    for (const Json& c : _filtered) {
        auto* row = new QPushButton(_rowsBox);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(look::dpi(56));
        row->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;border-radius:%1px;}"
                                          "QPushButton:hover{background:%2;}")
                               .arg(look::dpi(10))
                               .arg(css(colour::withOpacity(customerSheetInk(_dark), 0.06))));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(look::dpMargins(8, 6, 8, 6));
        auto* avatar = new IconView(QStringLiteral("person"), 22, colour::argb(kCustomerSheetAccent), row);
        // The icon and, below, the two text labels lie on top of the button. Letting the mouse
        // through makes a press on them count as a press on the row.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        // The mark needs a JSON true; a text such as "true" does not set it.
        const bool flagged = json::member(c, "is_suspicious") == Json(true);
        const Json& n = json::member(c, "name");
        auto* title = customerSheetText((flagged ? QStringLiteral("⚠ ") : QString()) +
                                            (n.is_null() ? QString() : json::textOf(n)),
                                        14, 700, customerSheetInk(_dark), row);
        title->setObjectName(QStringLiteral("row-title"));
        const Json& m = json::member(c, "mobile");
        auto* sub = customerSheetText(m.is_null() ? QString() : json::textOf(m), 12, 500, colour::argb(kGrey), row);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        texts->addWidget(sub);
        r->addLayout(texts, 1);
        r->addWidget(pendingaccountview::_customerBalanceLabel(json::doubleOr(json::member(c, "ledger_balance")), row));
        // The click handler needs its own copy, because `c` refers into _filtered, which the next
        // search replaces.
        const Json customer = c;
        connect(row, &QPushButton::clicked, this, [this, customer] {
            // chosen() can lead to the row being destroyed, and this lambda with its captures too.
            // Both values are therefore copied to the stack first, and nothing after the signal
            // touches `this` or `customer`.
            const QPointer<ResCheckout> checkout = _checkout;
            const Json picked = customer;
            // The pick comes before the signal, so that whatever the opener shows next already
            // finds the customer on the ticket.
            _customers.pick(picked);
            Q_EMIT chosen();
            // Once the sheet has closed and its opener moved on, over whatever now shows.
            if (checkout)
                checkout->_warnIfSuspicious(picked);
        });
        _rows->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // area.
    _rows->addStretch();
}

CustomerBanner::CustomerBanner(ResPosScreenState& state, TicketCustomers& customers, QWidget* parent)
    : QWidget(parent), s(state), _customers(customers)
{
    setObjectName(QStringLiteral("customer-banner"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the green fill to the banner itself; a bare rule would also apply to
    // its labels and buttons.
    setStyleSheet(QStringLiteral("#customer-banner{background:%1;border-radius:%2px;}")
                      .arg(css(colour::withOpacity(kCustomerSheetGreen, 0.14)))
                      .arg(look::dpi(12)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(look::dpMargins(12, 8, 8, 8));
    row->setSpacing(look::dpi(10));
    row->addWidget(new IconView(QStringLiteral("account_circle"), 28, colour::argb(kCustomerSheetGreen), this));
    auto* col = new QVBoxLayout;
    col->setSpacing(look::dpi(2));
    _name = customerSheetText(QString(), 14, 800, customerSheetInk(theme::isDark()), this);
    _name->setObjectName(QStringLiteral("banner-name"));
    // An explicit minimum replaces the one a label takes from its text, so a long name can be
    // squeezed instead of forcing the banner wider.
    _name->setMinimumWidth(look::dpi(60));
    col->addWidget(_name);
    auto* line = new QHBoxLayout;
    line->setSpacing(look::dpi(4));
    line->addWidget(new IconView(QStringLiteral("phone"), 13, colour::argb(kGrey), this));
    _mobile = customerSheetText(QString(), 12, 500, colour::argb(kGrey), this);
    line->addWidget(_mobile);
    line->addSpacing(look::dpi(8));
    _balance = customerSheetText(QString(), 12, 800, colour::argb(kGrey), this);
    _balance->setObjectName(QStringLiteral("banner-balance"));
    line->addWidget(_balance);
    line->addStretch();
    col->addLayout(line);
    row->addLayout(col, 1);
    _ledger = button(QStringLiteral("Credit / Debit"), 0xFF2E7D32, true, this);  // deep enough for white text
    _ledger->setObjectName(QStringLiteral("banner-ledger"));
    _ledger->setIcon(icons::icon(QStringLiteral("swap_vert"), Qt::white, look::dpi(18)));
    connect(_ledger, &QPushButton::clicked, this, &CustomerBanner::ledgerRequested);
    row->addWidget(_ledger);
    _clear = new QPushButton(QStringLiteral("×"), this);
    _clear->setObjectName(QStringLiteral("banner-clear"));
    _clear->setToolTip(QStringLiteral("Remove customer"));
    _clear->setCursor(Qt::PointingHandCursor);
    _clear->setFixedSize(look::dpSize(30, 30));

    connect(_clear, &QPushButton::clicked, this, [this] { _customers.clearCustomer(); });
    row->addWidget(_clear);
    // The sheet takes its look once when it opens, but the banner stays on screen, so it recolours
    // itself whenever the look changes.
    look::onLookChanged(this, [this] { refresh(); });
    refresh();
}

void CustomerBanner::restyleClear(const QColor& c)
{
    // The local `css` hides the helper of the same name, hence the direct call to name() for the
    // colour.
    const QString css = QStringLiteral("QPushButton{color:%1;background:transparent;border:none;font-size:%2px;}")
                            .arg(c.name(QColor::HexArgb))
                            .arg(look::dpi(18));
    // Setting a style sheet makes Qt polish the button again, so an unchanged one is skipped;
    // refresh() comes through here even when just the customer changed.
    if (_clear->styleSheet() != css)
        _clear->setStyleSheet(css);
}

// Shows the selected ticket's customer, or hides the banner when there is none. The labels keep
// their old text while hidden, and are all set again before they matter.
void CustomerBanner::refresh()
{
    const Json& c = s.selectedCustomer;
    setVisible(c.is_object());
    if (!c.is_object())
        return;
    const Json& n = json::member(c, "name");
    const QString name = (customerbalance::isSuspicious(c, s.shopData.customers()) ? QStringLiteral("⚠ ") : QString()) +
        (n.is_null() ? QStringLiteral("Customer") : json::textOf(n));
    // Every colour follows the look in force (the banner stays while it changes).
    const bool dark = theme::isDark();
    const QColor quiet = colour::argb(dark ? 0xFFA0A6B0 : 0xFF4F5562);
    look::setTextColour(_name, customerSheetInk(dark));
    look::setTextColour(_mobile, quiet);
    restyleClear(quiet);
    // Before the first layout the label's width says little, so at least dpi(160) is allowed: if
    // that is 160, a width of 100 still elides at 160, while 240 elides at 240. The cut is made
    // here and not on resize; the tooltip carries the full name.
    _name->setText(_name->fontMetrics().elidedText(name, Qt::ElideRight, qMax(_name->width(), look::dpi(160))));
    _name->setToolTip(name);
    const Json& m = json::member(c, "mobile");
    _mobile->setText(m.is_null() ? QString() : json::textOf(m));
    // One value feeds both the text and the colour below, so the two cannot disagree.
    const double b = _customers.bannerBalance();
    _balance->setText(customerbalance::shortText(b));
    // The balance's colour, lightened (dark) or deepened (light) to read on the banner's green.
    QPalette pal = _balance->palette();
    pal.setColor(QPalette::WindowText, colour::mix(colour::argb(customerbalance::colourOf(b)),
                                                   dark ? QColor(Qt::white) : QColor(Qt::black), dark ? 0.4 : 0.3));
    _balance->setPalette(pal);
}

SelectCustomerFab::SelectCustomerFab(ResPosScreenState& state, TicketCustomers& customers, QWidget* screen)
    : QPushButton(screen), s(state), _customers(customers)
{
    setObjectName(QStringLiteral("select-customer-fab"));
    setCursor(Qt::PointingHandCursor);
    setFont(look::font(13, 800));
    setMinimumHeight(look::dpi(48));
    setIconSize(look::dpSize(20, 20));
    // The button sits in no layout, so it watches the screen's resizes to keep its corner.
    // `screen` must therefore not be null.
    screen->installEventFilter(this);
    refresh();
}

void SelectCustomerFab::refresh()
{
    const bool shown = _customers.fabShown();
    setVisible(shown);
    if (!shown)
        return;
    const bool has = s.selectedCustomer.is_object();
    QString label = QStringLiteral("Select Customer");
    if (has) {
        const Json& n = json::member(s.selectedCustomer, "name");
        label = n.is_null() ? QStringLiteral("Customer") : json::textOf(n);
    }
    // The leading space sets the text off from the icon. Just the label is elided, to dpi(140), so
    // the space is extra width.
    setText(look::caption(QStringLiteral(" ") + fontMetrics().elidedText(label, Qt::ElideRight, look::dpi(140))));
    setIcon(
        icons::icon(has ? QStringLiteral("verified_user") : QStringLiteral("person_add"), Qt::white, look::dpi(20)));
    setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;padding:0 %3px;}")
            .arg(css(colour::argb(has ? kCustomerSheetGreen : kCustomerSheetRed)))
            .arg(look::dpi(24))
            .arg(look::dpi(16)));
    // The order counts: the size depends on the text, icon and style set above, place() needs the
    // final height, and raise() puts the button over siblings added since.
    adjustSize();
    place();
    raise();
}

void SelectCustomerFab::place()
{
    // Measured from the bottom left: with a margin of 16, a screen 600 high and a button 48 high,
    // the top lands at 600 - 48 - 16 = 536.
    if (QWidget* p = parentWidget())
        move(look::dpi(16), p->height() - height() - look::dpi(16));
}

bool SelectCustomerFab::eventFilter(QObject* o, QEvent* e)
{
    // Qt has already stored the new size when the resize event arrives, so place() reads the new
    // height. Returning false lets the screen handle the event as well.
    if (o == parentWidget() && e->type() == QEvent::Resize)
        place();
    return false;
}

namespace customersheet {

// Without a navigator above `context` nothing opens and neither callback runs. The model must
// outlive the sheet, which keeps references to its state and customers.
void _showCustomerModal(QWidget* context, ResPosScreenModel& model, std::function<void()> parentModalSetState,
                        std::function<void()> openCart)
{
    Navigator* nav = Navigator::of(context);
    if (!nav)
        return;
    auto* sheet = new CustomerSheet(model.state(), model.customers(), model.checkout(), theme::isDark());
    const QWidget* top = context ? context->window() : nullptr;
    // At most dpi(520) wide, less in a narrower window: if that is 520, a window of 400 gives a
    // sheet of 400.
    sheet->setFixedWidth(qMin(look::dpi(520), top ? top->width() : look::dpi(520)));
    // The screen may be gone by the time a customer is chosen; the QPointer then reads null and
    // the last branch below is skipped.
    QPointer<OrderScreenView> screen = screenOf(context);
    QObject::connect(sheet, &CustomerSheet::chosen, sheet, [sheet, parentModalSetState, openCart, screen] {
        // The sheet is popped first, so the follow-up acts on what lies beneath it. At most one
        // branch runs: the caller's own update, else its cart opener, else a request to the order
        // screen for its cart sheet.
        Navigator::popOnce(sheet);
        if (parentModalSetState)
            parentModalSetState();
        else if (openCart)
            openCart();
        else if (screen)
            Q_EMIT screen->cartSheetRequested();
    });
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), true, Transition::dialog());
    o.name = QStringLiteral("customer_sheet");
    o.barrierLabel = QStringLiteral("Dismiss");
    o.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    nav->pushRoute(sheet, o);
}

CustomerBanner* _buildCustomerBanner(ResPosScreenModel& model, QWidget* parent)
{
    // A banner is made even when the ticket has no customer; it hides itself then, so the caller
    // can keep the pointer and call refresh() later.
    return new CustomerBanner(model.state(), model.customers(), parent);
}

SelectCustomerFab* _buildSelectCustomerFab(ResPosScreenModel& model, QWidget* screen)
{
    // `screen` is both the parent and the widget whose size places the button.
    return new SelectCustomerFab(model.state(), model.customers(), screen);
}

}  // namespace customersheet
