/*
 * Builds the pop-up sheets of the sales history: account dues, cash and expenses, products sold,
 * and a product's stock opened from the last. Each one works out its figures, fills the head and
 * body of a SheetFrame and hands it to pushSheet, which must come after the filling because it
 * sizes the card by its content. Rows are made later, by callbacks given to LazyRows, so those
 * callbacks hold copies or shared data and never the state object. A sheet therefore keeps showing
 * the day as it was when opened, whatever a refresh brings meanwhile.
 */
#include "restaurant/history/report_sheets.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/icons.h"
#include "look/lazy_rows.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/see_through_scroll.h"
#include "look/theme.h"
#include "restaurant/history/model/cash_sheet.h"
#include "restaurant/history/model/dues_sheet.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/model/sale_receipt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace history;

namespace {

constexpr quint32 kSheetRed = 0xFFE53935, kSheetGreen = 0xFF43A047, kSheetBlue = 0xFF1E88E5, kSheetOrange = 0xFFFB8C00,
                  kSheetGrey = 0xFF9E9E9E;

// Written with its alpha first, the form Qt style sheets read; the short colour name would drop
// the transparency of the secondary text.
QString sheetCss(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

quint32 sheetText(bool dark) { return dark ? 0xFFFFFFFF : 0xFF212121; }
// On dark the alpha of B3, about 70 %, dims the white by letting the panel through.
quint32 sheetSecondary(bool dark) { return dark ? 0xB3FFFFFF : 0xFF757575; }

QLabel* sheetLabel(const QString& text, double size, int weight, quint32 colour, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    // Names and notes come from data; as plain text, something like "<b>" is shown as typed
    // instead of being taken for formatting.
    l->setTextFormat(Qt::PlainText);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(sheetCss(colour)));
    return l;
}

// A label cut with an ellipsis to its width.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Set the text here, not through setText: the next resize writes the label again from the full
    // text, and text() holds only the shortened form.
    void setFull(const QString& t)
    {
        _full = t;
        updateText();
    }
    QString full() const { return _full; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        updateText();
    }

private:
    // Cuts from the full text each time, never from what is shown, so a label that grows wider
    // gets its words back.
    void updateText() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width()))); }
    QString _full;
};

ElidingLabel* elided(const QString& text, double size, int weight, quint32 colour, QWidget* parent)
{
    auto* l = new ElidingLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(sheetCss(colour)));
    l->setMinimumWidth(look::dpi(40));
    // Its text is set once it has a width; till then the line keeps room for
    // the font's whole height, descenders included.
    l->setMinimumHeight(l->fontMetrics().height());
    // The width hint is ignored because it would come from the text as currently cut; the layout
    // gives whatever room is left, down to the minimum above.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Comes last, since the cut is measured with the font set above.
    l->setFull(text);
    return l;
}

// The frame of a sheet: icon and title, what the caller lays under it, and one action.
struct SheetFrame {
    // Owns everything else in the frame. The struct is copied freely, but its other pointers are
    // dead once the card is deleted.
    QWidget* card = nullptr;
    QVBoxLayout* head = nullptr;  // under the title, above the scrolling part
    QVBoxLayout* body = nullptr;  // scrolls
    QPushButton* action = nullptr;
};

SheetFrame sheetFrame(const QString& icon, const QString& title, const QString& actionText, bool dark)
{
    // The card is made without a parent; pushSheet takes it from here, giving it to the navigator
    // or deleting it.
    SheetFrame f;
    f.card = new QWidget;
    // The name ties the style to the card alone; without the selector the children would inherit
    // its background and round corners.
    f.card->setObjectName(QStringLiteral("sheet"));
    f.card->setAttribute(Qt::WA_StyledBackground);
    f.card->setStyleSheet(QStringLiteral("QWidget#sheet{background:%1;border-radius:%2px;}")
                              .arg(glassPanelColor(dark).name(QColor::HexArgb))
                              .arg(look::dpi(20)));
    f.card->setFixedWidth(look::dpi(420));
    auto* col = new QVBoxLayout(f.card);
    col->setContentsMargins(look::dpMargins(18, 16, 18, 10));
    col->setSpacing(look::dpi(8));
    auto* top = new QHBoxLayout;
    top->addWidget(new IconView(icon, 22, QColor::fromRgba(kSheetRed), f.card));
    auto* t = sheetLabel(title, 16, 800, sheetText(dark), f.card);
    t->setObjectName(QStringLiteral("sheet-title"));
    top->addWidget(t, 1);
    col->addLayout(top);
    f.head = new QVBoxLayout;
    f.head->setSpacing(look::dpi(6));
    col->addLayout(f.head);
    auto* area = new QScrollArea(f.card);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the area's width. With no sideways scrolling, long lines have to be
    // shortened or wrapped by the rows themselves.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* body = new QWidget;
    f.body = new QVBoxLayout(body);
    f.body->setContentsMargins(0, 0, 0, 0);
    f.body->setSpacing(0);
    look::setSeeThroughWidget(area, body);
    area->setMinimumHeight(look::dpi(260));
    col->addWidget(area, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    f.action = new QPushButton(actionText, f.card);
    f.action->setFlat(true);
    f.action->setCursor(Qt::PointingHandCursor);
    f.action->setFont(look::font(13, 700));
    f.action->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;border:none;padding:6px 12px;}").arg(sheetCss(sheetSecondary(dark))));
    actions->addWidget(f.action);
    col->addLayout(actions);
    return f;
}

QWidget* pushSheet(QWidget* context, SheetFrame f, const QString& name)
{
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        // Nobody else owns the card yet. Its children go with it, so a caller that gets null must
        // not touch any widget it put inside.
        delete f.card;
        return nullptr;
    }
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), true);
    o.name = name;
    const int side = look::dpi(24);
    o.insets = QMargins(side, side, side, side);
    // Leaves the inset free above and below: with one pixel per unit, a navigator 800 high allows
    // 752. The floor of 360 wins in a very low window.
    f.card->setMaximumHeight(std::max(look::dpi(360), nav->height() - 2 * side));
    // The list as tall as it is, where the window has room: its scroll area alone would ask for a few lines.
    if (auto* area = f.card->findChild<QScrollArea*>(); area && area->widget()) {
        // What the card needs besides the list: title, head, button, margins and spacing.
        const int chrome = f.card->sizeHint().height() - area->sizeHint().height();
        const int room = f.card->maximumHeight() - chrome;
        // With 602 of room, a list of 400 is shown whole, one of 1000 gets 602 and scrolls, and
        // one of 100 still gets 260. The upper bound is itself raised to 260, because std::clamp
        // must not be given a maximum below its minimum.
        area->setMinimumHeight(
            std::clamp(area->widget()->sizeHint().height(), look::dpi(260), std::max(look::dpi(260), room)));
    }
    QWidget* card = f.card;
    // The card is also the connection's context, so the click handler cannot run after the card is
    // gone.
    QObject::connect(f.action, &QPushButton::clicked, card, [card] { Navigator::popOnce(card); });
    nav->pushRoute(card, o);
    return card;
}

QLabel* sectionTitle(const QString& title, quint32 colour, QWidget* parent)
{
    auto* l = sheetLabel(title, 11, 900, colour, parent);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, look::dp(1.2));
    l->setFont(f);
    l->setContentsMargins(0, look::dpi(12), 0, look::dpi(6));
    return l;
}

// One row of a sheet: an icon, two lines, and what sits at the right.
QWidget* twoLineRow(QWidget* parent, const QString& icon, quint32 iconColour, const QString& first,
                    const QString& second, bool dark, QWidget* right)
{
    // `right` may come without a parent: the row adopts it below and deletes it with itself. The
    // two texts take the spare width and are shortened, so the right side keeps its full size.
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, look::dpi(4), 0, look::dpi(4));
    h->setSpacing(look::dpi(10));
    h->addWidget(new IconView(icon, 18, QColor::fromRgba(iconColour), row));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(look::dpi(2));
    lines->addWidget(elided(first, 13, 700, sheetText(dark), row));
    lines->addWidget(elided(second, 10, 500, sheetSecondary(dark), row));
    h->addLayout(lines, 1);
    right->setParent(row);
    h->addWidget(right);
    return row;
}

LazyRows* lazyList(QWidget* parent, int count, int height, LazyRows::Factory make)
{
    auto* list = new LazyRows(parent);
    // Every row keeps the list's height: the list would otherwise take the
    // first row's own (a short heading) for all, cutting two-line entries.
    const int rowHeight = look::dpi(height);
    list->setRows(count, rowHeight, [make = std::move(make), rowHeight](int i, QWidget* p) -> QWidget* {
        // `make` runs when the list asks for a row, long after the function that passed it has
        // returned, so it must not capture locals by reference.
        QWidget* row = make(i, p);
        if (row)
            row->setFixedHeight(rowHeight);
        return row;
    });
    return list;
}

QLabel* emptyLine(const QString& text, bool dark, QWidget* parent)
{
    auto* l = sheetLabel(text, 11, 500, sheetSecondary(dark), parent);
    l->setContentsMargins(0, look::dpi(4), 0, look::dpi(4));
    return l;
}

// One row of the products window, painted whole: a keystroke refills the
// rows in view without making or styling child widgets.
class ProductRowView : public QWidget {
public:
    // `tap` receives the row's position in the shown list, not a position among all products.
    ProductRowView(bool dark, std::function<void(int)> tap, QWidget* parent)
        : QWidget(parent), _dark(dark), _tap(std::move(tap))
    {
        setCursor(Qt::PointingHandCursor);
    }
    // Rows are reused for other products, so the position changes together with the texts; a stale
    // one would make a tap open the wrong product.
    void set(int shown, const QString& name, const QString& sub, const QString& qty)
    {
        _shown = shown;
        _name = name;
        _sub = sub;
        _qty = qty;
        update();
    }
    QString name() const { return _name; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont qtyFont = look::font(12, 900);
        // Laid out from the right: chevron, gap, badge, gap, and the text gets the rest. At one
        // pixel per unit, a row 380 wide with a quantity 20 wide has a badge of 36 starting at
        // 320, which leaves 312 for the text.
        const int badgeW = QFontMetrics(qtyFont).horizontalAdvance(_qty) + look::dpi(16);
        const int badgeH = look::dpi(24);
        const int chevron = look::dpi(18);
        const QRect badge(width() - chevron - look::dpi(6) - badgeW, (height() - badgeH) / 2, badgeW, badgeH);
        const int textW = std::max(0, badge.left() - look::dpi(8));
        const QFont nameFont = look::font(13, 800), subFont = look::font(10, 500);
        const QFontMetrics nm(nameFont), sm(subFont);
        // Centres the name, the gap of 2 and the second line as one block.
        const int top = (height() - nm.height() - sm.height() - look::dpi(2)) / 2;
        p.setFont(nameFont);
        p.setPen(QColor::fromRgba(sheetText(_dark)));
        p.drawText(QRect(0, top, textW, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(_name, Qt::ElideRight, textW));
        p.setFont(subFont);
        p.setPen(QColor::fromRgba(sheetSecondary(_dark)));
        p.drawText(QRect(0, top + nm.height() + look::dpi(2), textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(_sub, Qt::ElideRight, textW));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kSheetRed));
        p.drawRoundedRect(badge, look::dp(8), look::dp(8));
        p.setFont(qtyFont);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, _qty);
        icons::paint(p, QRectF(width() - chevron, (height() - chevron) / 2.0, chevron, chevron),
                     QStringLiteral("chevron_right"), QColor::fromRgba(kSheetGrey));
        p.setPen(glassBorderColor(_dark));
        // On the last pixel row; at height() the line would fall outside the widget.
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
    // A plain widget ignores the press, which would then go to its parent along with the release;
    // accepting it keeps both here.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Counts only when the button is let go inside the row, so sliding off it cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tap)
            _tap(_shown);
    }

private:
    bool _dark;
    std::function<void(int)> _tap;
    int _shown = 0;
    QString _name, _sub, _qty;
};

}  // namespace

namespace historysheets {

QWidget* showDuesSheet(QWidget* context, const ResSalesHistoryState& s)
{
    const bool dark = theme::isDark();
    const BillerView biller = s.filter().biller;
    // Built from the bills the current filters leave visible. The result holds positions in the
    // day's deposits, so it and the copy of the day below must be taken together: positions used
    // on a later day would pick other records.
    const auto sheet = std::make_shared<const DuesSheet>(duesSheet(s.day, s._visibleSales(), biller));
    const auto day = std::make_shared<const HistoryDay>(s.day);
    const auto aggregates = std::make_shared<const Json>(s._aggregates);

    SheetFrame f = sheetFrame(QStringLiteral("receipt_long"), QStringLiteral("Account Dues — Today"),
                              QStringLiteral("CLOSE"), dark);
    auto* totals = new QHBoxLayout;
    totals->addWidget(sheetLabel(billDuesText(sheet->billDues), 13, 800, kSheetRed, f.card));
    totals->addStretch(1);
    totals->addWidget(sheetLabel(receivedText(sheet->received), 13, 800, kSheetGreen, f.card));
    f.head->addLayout(totals);

    QWidget* body = f.body->parentWidget();
    f.body->addWidget(sectionTitle(QStringLiteral("DEPOSITS RECEIVED TODAY"), kSheetGreen, body));
    if (sheet->deposits.isEmpty())
        f.body->addWidget(emptyLine(QStringLiteral("No deposits received today"), dark, body));
    else
        f.body->addWidget(lazyList(body, int(sheet->deposits.size()), 52, [=](int i, QWidget* parent) {
            // Two steps: the row number gives a position, and the position gives the deposit in
            // the copied day.
            const DepositRecord& d = day->deposits[sheet->deposits[i]];
            const DepositRow r = depositRow(d, liveBalanceOf(*aggregates, json::member(d.raw, "customer_id")));
            // Has no parent yet; twoLineRow adopts it.
            auto* right = new QWidget;
            auto* h = new QHBoxLayout(right);
            h->setContentsMargins(0, 0, 0, 0);
            const quint32 chip = r.upi ? kSheetBlue : kSheetGreen;
            auto* method = sheetLabel(r.method, 9, 800, chip, right);
            QColor tint = QColor::fromRgba(chip);
            // The chip's own colour at 12 % serves as its background, so the two stay matched for
            // either method.
            tint.setAlphaF(0.12f);
            method->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:6px;padding:2px 6px;")
                                      .arg(sheetCss(chip), tint.name(QColor::HexArgb)));
            h->addWidget(method);
            h->addWidget(sheetLabel(r.amount, 13, 800, kSheetGreen, right));
            return twoLineRow(parent, QStringLiteral("south_west"), kSheetGreen, r.firstLine, r.secondLine, dark,
                              right);
        }));
    f.body->addWidget(sectionTitle(QStringLiteral("ON-ACCOUNT BILLS TODAY"), kSheetRed, body));
    if (sheet->dues.isEmpty())
        f.body->addWidget(emptyLine(QStringLiteral("No due bills today"), dark, body));
    else
        f.body->addWidget(lazyList(body, int(sheet->dues.size()), 52, [=](int i, QWidget* parent) {
            const DueEntry& e = sheet->dues[i];
            // The balance is looked up when the row is made, but in the copied aggregates, so it
            // matches the moment of opening.
            return twoLineRow(parent, QStringLiteral("north_east"), kSheetRed, dueFirstLine(e),
                              dueSecondLine(e, liveBalanceOf(*aggregates, e.customerId)), dark,
                              sheetLabel(dueText(e.due), 13, 800, kSheetRed));
        }));
    f.body->addStretch(1);
    return pushSheet(context, f, QStringLiteral("account-dues"));
}

QWidget* showCashSheet(QWidget* context, const ResSalesHistoryState& s)
{
    const bool dark = theme::isDark();
    // Takes the biller view alone; unlike the dues sheet, the visible bills are not passed, so the
    // order type filter and the search do not narrow it.
    const CashSheet sheet = cashSheet(s.day, s.filter().biller);
    SheetFrame f = sheetFrame(QStringLiteral("account_balance_wallet"), QStringLiteral("Cash & Expenses — Today"),
                              QStringLiteral("CLOSE"), dark);
    auto* totals = new QHBoxLayout;
    totals->addWidget(sheetLabel(cashExpensesText(sheet.expenses), 13, 800, kSheetRed, f.card));
    totals->addStretch(1);
    totals->addWidget(sheetLabel(cashAddedText(sheet.addedCash), 13, 800, kSheetGreen, f.card));
    f.head->addLayout(totals);
    QWidget* body = f.body->parentWidget();
    if (sheet.noEntries) {
        auto* l = emptyLine(QStringLiteral("No cash or expense entries today"), dark, body);
        // Replaces the small margins emptyLine sets, since here the text stands alone in the
        // sheet.
        l->setContentsMargins(0, look::dpi(12), 0, look::dpi(12));
        f.body->addWidget(l);
    }
    // Headings and entries in one list of rows: a heading is a row whose entry is -1.
    struct Item {
        int group, entry;
    };
    // Two groups with two entries and one entry give five rows: {0,-1}, {0,0}, {0,1}, {1,-1},
    // {1,0}. One flat list lets headings and entries be made lazily by the same factory.
    auto items = std::make_shared<QList<Item>>();
    for (int g = 0; g < sheet.groups.size(); ++g) {
        items->push_back({g, -1});
        for (int e = 0; e < sheet.groups[g].rows.size(); ++e)
            items->push_back({g, e});
    }
    // `sheet` is a local and gone by the time the rows are made, so they share this copy.
    const auto groups = std::make_shared<const QList<CashGroup>>(sheet.groups);
    if (!items->isEmpty())
        f.body->addWidget(lazyList(body, int(items->size()), 52, [=](int i, QWidget* parent) -> QWidget* {
            const Item it = (*items)[i];
            const CashGroup& g = (*groups)[it.group];
            if (it.entry < 0) {
                auto* row = new QWidget(parent);
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, look::dpi(12), 0, look::dpi(2));
                h->addWidget(new IconView(QStringLiteral("person"), 16, QColor::fromRgba(sheetSecondary(dark)), row));
                h->addWidget(elided(g.name, 13, 800, sheetText(dark), row), 1);
                // A positive tone takes the red of expenses and a negative one the green of added
                // cash, matching the totals at the top.
                const int tone = cashNetTone(g.net());
                h->addWidget(sheetLabel(cashNetText(g.net()), 10, 900,
                                        tone > 0       ? kSheetRed
                                            : tone < 0 ? kSheetGreen
                                                       : sheetSecondary(dark),
                                        row));
                // One rule under the whole heading, not one under each of its labels.
                row->setObjectName(QStringLiteral("cash-group-heading"));
                row->setAttribute(Qt::WA_StyledBackground);
                row->setStyleSheet(QStringLiteral("QWidget#cash-group-heading{border-bottom:1px solid %1;}")
                                       .arg(glassBorderColor(dark).name(QColor::HexArgb)));
                return row;
            }
            const CashRow& r = g.rows[it.entry];
            const quint32 c = r.cashIn ? kSheetGreen : kSheetRed;
            return twoLineRow(parent, r.cashIn ? QStringLiteral("add_circle") : QStringLiteral("remove_circle"), c,
                              r.note, r.time, dark, sheetLabel(r.amount, 13, 800, c));
        }));
    f.body->addStretch(1);
    return pushSheet(context, f, QStringLiteral("cash-expenses"));
}

QWidget* showProductsSold(QWidget* context, const ResSalesHistoryState& s)
{
    const bool dark = theme::isDark();
    SheetFrame f =
        sheetFrame(QStringLiteral("menu"), QStringLiteral("Products Sold — Today"), QStringLiteral("CLOSE"), dark);
    auto* products = new ProductsSoldSheet(s, dark, f.card);
    // Spells out the filters in force, because the products are counted from the filtered bills
    // only.
    f.head->addWidget(sheetLabel(productsHeading(s._selectedFilter, s._effBiller(), s._searchText), 10, 500,
                                 sheetSecondary(dark), f.card));
    // Search field and totals go into the head so they stay in place while the list, laid in the
    // body below, scrolls.
    f.head->addWidget(products);
    f.body->addWidget(products->list());
    f.body->addWidget(products->emptyLine());
    f.body->addStretch(1);
    QWidget* card = pushSheet(context, f, QStringLiteral("products-sold"));
    // Null means the card was deleted and the search field with it. Otherwise the focus is set
    // once the card is on the navigator.
    if (card)
        products->searchField()->setFocus();
    return card;
}

}  // namespace historysheets

// Copies the day and the filtered positions together, because the positions index that day's
// sales; mixing one with a later version of the other would count the wrong bills. The unlocked
// flag is also fixed here, so unlocking later does not change an open sheet.
ProductsSoldSheet::ProductsSoldSheet(const ResSalesHistoryState& s, bool dark, QWidget* parent)
    : QWidget(parent), _day(s.day), _filtered(s._filteredSales), _aggregates(s._aggregates),
      _unlocked(s._adminUnlocked), _dark(dark)
{
    // Summed once; a search only chooses among these rows.
    _rows = productWiseSales(_day, _filtered);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    _search = new QLineEdit(this);
    _search->setPlaceholderText(QStringLiteral("Search product..."));
    _search->setClearButtonEnabled(true);
    _search->addAction(icons::icon(QStringLiteral("search"), QColor::fromRgba(kSheetGrey)), QLineEdit::LeadingPosition);
    col->addWidget(_search);
    auto* totals = new QHBoxLayout;
    _totals = sheetLabel(QString(), 11, 800, kSheetRed, this);
    _amount = sheetLabel(QString(), 13, 800, sheetText(dark), this);
    totals->addWidget(_totals, 1);
    totals->addWidget(_amount);
    col->addLayout(totals);
    // This and the empty line are made without a parent, so whoever creates the sheet must lay
    // list() and emptyLine() into a layout that takes them over.
    _list = new LazyRows;  // laid in the sheet's scrolling part
    _empty = sheetLabel(QString(), 11, 500, sheetSecondary(dark));
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) { setSearch(t); });
    // The field starts empty and sends no change signal for that, so the first fill is asked for
    // here.
    setSearch(QString());
}

void ProductsSoldSheet::setSearch(const QString& text)
{
    // "  Tea " is searched as "tea"; redraw hands on this form, so stray blanks and capitals make
    // no difference to it.
    _searchLower = text.trimmed().toLower();
    redraw();
}

void ProductsSoldSheet::redraw()
{
    // Holds positions in `_rows`, which stays as it is. The totals, the empty line and the list
    // are all refreshed from it, so they describe the same selection.
    _shown = productRowsMatching(_rows, _searchLower);
    _totals->setText(productsTotalsLine(_rows, _shown));
    _amount->setText(productsTotalAmount(_rows, _shown));
    _empty->setVisible(_shown.isEmpty());
    _empty->setText(productsEmptyText(!_rows.isEmpty(), _searchLower));
    // The list sits in the scrolling part, not under this widget, so its callbacks may outlast it;
    // they check this pointer before they touch a member.
    QPointer<ProductsSoldSheet> self(this);
    auto fill = [self](QWidget* w, int i) {
        auto* row = dynamic_cast<ProductRowView*>(w);
        // The index is checked against the current selection, which may be shorter than the one
        // the row was made for. False says the widget was not filled.
        if (!self || !row || i >= self->_shown.size())
            return false;
        const ProductSalesRow& r = self->_rows[self->_shown[i]];
        row->set(i, r.name, productRowSubline(r), qtyText(r.qty));
        return true;
    };
    const bool dark = _dark;
    // Passes two callbacks: one makes a row, the other refills an existing one, which spares
    // building widgets at each keystroke.
    _list->setRows(
        int(_shown.size()), look::dpi(56),
        [self, fill, dark](int i, QWidget* parent) -> QWidget* {
            auto* row = new ProductRowView(
                dark,
                [self](int shown) {
                    if (self)
                        self->openDetail(shown);
                },
                parent);
            // A new row is filled by the same code as a reused one, so the two cannot differ.
            fill(row, i);
            return row;
        },
        fill);
}

void ProductsSoldSheet::openDetail(int shownRow)
{
    // Guards against a position from before the selection shrank.
    if (shownRow < 0 || shownRow >= _shown.size())
        return;
    const ProductSalesRow& row = _rows[_shown[shownRow]];
    // Works on the copies taken at opening, so the detail agrees with the row that was tapped.
    const ProductStockDetail d = productStockDetail(_day, _filtered, _aggregates, row, _unlocked);
    const bool dark = _dark;
    // The button says BACK because this card is pushed over the products sheet, which shows again
    // when it closes.
    SheetFrame f = sheetFrame(QStringLiteral("inventory_2"), d.title, QStringLiteral("BACK"), dark);
    f.head->addWidget(sheetLabel(d.subtitle, 11, 600, sheetSecondary(dark), f.card));
    QWidget* body = f.body->parentWidget();
    auto title = [&](const QString& t) {
        auto* l = sheetLabel(t, 10, 900, kSheetRed, body);
        QFont font = l->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, look::dp(1.5));
        l->setFont(font);
        l->setContentsMargins(0, look::dpi(10), 0, look::dpi(4));
        f.body->addWidget(l);
    };
    // `raw` marks a raw material's strip, drawn smaller and in italics to set it apart from the
    // product's own. An unknown stock is passed on as it is, for stockStrip to word.
    auto strip = [&](std::optional<double> stock, double consumed, const QString& unit, bool raw) {
        const StockStrip s = stockStrip(stock, consumed, unit);
        auto* w = new QWidget(body);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, look::dpi(6));
        const std::tuple<QString, QString, quint32> cells[] = {
            {QStringLiteral("OPENING"), s.opening, sheetText(dark)},
            {QStringLiteral("CONSUMPTION"), s.consumption, kSheetRed},
            {QStringLiteral("CLOSING"), s.closing, s.closingRed ? kSheetRed : kSheetGreen}};
        for (const auto& [label, value, colour] : cells) {
            auto* cell = new QVBoxLayout;
            cell->addWidget(sheetLabel(label, 8, 800, sheetSecondary(dark), w));
            auto* v = sheetLabel(value, raw ? 12 : 15, 800, colour, w);
            QFont font = v->font();
            font.setItalic(raw);
            v->setFont(font);
            cell->addWidget(v);
            h->addLayout(cell, 1);
        }
        f.body->addWidget(w);
    };
    title(QStringLiteral("SOLD BY"));
    for (const SellerFigures& s : d.sellers) {
        auto* right = new QWidget;
        auto* h = new QHBoxLayout(right);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(sheetLabel(money::rupees(s.amount, money::Places::Whole, money::Grouping::None), 11, 600,
                                sheetSecondary(dark), right));
        h->addWidget(sheetLabel(qtyText(s.qty), 13, 900, kSheetRed, right));
        auto* row = new QWidget(body);
        auto* rh = new QHBoxLayout(row);
        rh->setContentsMargins(0, look::dpi(2), 0, look::dpi(2));
        rh->addWidget(new IconView(QStringLiteral("person"), 16, QColor::fromRgba(sheetSecondary(dark)), row));
        rh->addWidget(elided(s.name, 12, 700, sheetText(dark), row), 1);
        // Adopted by the row, so the amount and quantity labels are deleted with it.
        right->setParent(row);
        rh->addWidget(right);
        f.body->addWidget(row);
    }
    // Says why the sellers' quantities may not add up to the consumption shown below.
    if (d.ownOnly) {
        auto* l = sheetLabel(QStringLiteral("Only your own sales are listed — the stock below is for the whole shop."),
                             10, 500, sheetSecondary(dark), body);
        l->setWordWrap(true);
        f.body->addWidget(l);
    }
    // Either the product's own stock or that of its raw materials is shown, never both: with a
    // recipe, each material gets its name, a note and a strip of its own.
    if (!d.hasRecipe) {
        title(QStringLiteral("PRODUCT STOCK — TODAY"));
        strip(d.productStock, d.productSold, d.productUnit, false);
        auto* l =
            sheetLabel(QStringLiteral("No recipe connected — this product's own stock is used (all sizes together)."),
                       10, 500, sheetSecondary(dark), body);
        l->setWordWrap(true);
        f.body->addWidget(l);
    } else {
        title(QStringLiteral("RECIPE — RAW MATERIAL STOCK TODAY"));
        for (const RawMaterialUse& m : d.materials) {
            auto* name = sheetLabel(m.name, 12, 800, sheetText(dark), body);
            QFont font = name->font();
            font.setItalic(true);
            name->setFont(font);
            f.body->addWidget(name);
            auto* note = sheetLabel(m.note(), 10, 500, sheetSecondary(dark), body);
            note->setFont(font);
            f.body->addWidget(note);
            strip(m.stock, m.total, m.unit, true);
        }
    }
    // Empty when there is nothing to say about offline sales, and then no blank label is added.
    if (const QString offline = d.offlineLine(); !offline.isEmpty()) {
        auto* l = sheetLabel(offline, 10, 700, kSheetOrange, body);
        l->setWordWrap(true);
        f.body->addWidget(l);
    }
    f.body->addStretch(1);
    // Called last, when the body is complete, as the card's height is measured from it. This
    // widget serves as context, so the same navigator is found.
    pushSheet(this, f, QStringLiteral("product-stock"));
}
