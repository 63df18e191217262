#include "restaurant/order/live_cart_panel.h"

#include "core/colour.h"
#include "look/elided_label.h"
#include "look/flow_layout.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"
#include "look/shadow.h"
#include "look/theme.h"
#include "printing/combo_lines.h"
#include "restaurant/model/cart_line_steps.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/order/add_to_cart_flight.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/customer_ledger_dialog.h"
#include "restaurant/order/customer_sheet.h"
#include "restaurant/order/pos_product_card.h"
#include "restaurant/order/product_photo.h"
#include "restaurant/order/res_pos_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace livecart {

QString shownVariant(const Json& line)
{
    QString v = json::textOr(json::member(line, "variant"));
    if (v.isEmpty())
        v = json::textOr(json::member(line, "size"));
    const QString lower = v.trimmed().toLower();
    if (lower == QLatin1String("base") || lower == QLatin1String("standalone") || lower == QLatin1String("combo deal"))
        return QString();
    return v;
}

QList<CartLineChip> _extraChips(const QString& notes)
{
    QList<CartLineChip> out;
    for (const QString& raw : notes.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const QString lower = part.toLower();
        if (lower.startsWith(QLatin1String("no ")))
            out.append({part.mid(3).trimmed(), kAccent, QStringLiteral("remove_circle")});
        else if (lower.startsWith(QLatin1String("extra ")))
            out.append({part.mid(6).trimmed(), kGreen, QStringLiteral("add_circle")});
        else
            out.append({part, kAmber, QStringLiteral("sticky_note_2")});
    }
    return out;
}

QList<CartLineChip> chipsOf(const Json& line)
{
    QList<CartLineChip> out;
    if (const QString v = shownVariant(line); !v.isEmpty())
        out.append({v, kAccent, QStringLiteral("straighten")});
    const qint64 qty = ResCartLine::qtyOf(line);
    const qint64 sent = ResCartLine::sentQtyOf(line);
    if (sent > 0)
        out.append({sent < qty ? QStringLiteral("KOT %1/%2").arg(sent).arg(qty) : QStringLiteral("KOT SENT"), kGreen,
                    QStringLiteral("check_circle")});
    out.append(_extraChips(json::textOr(json::member(line, "notes"))));
    return out;
}

int footerMaxHeight(int panelHeight) { return std::max(180, panelHeight - kHeaderHeight - 72); }

quint32 headerColour(const QString& ticket)
{
    if (const auto c = OrderChannels::match(ticket))
        return c->brandColour;
    return kAccent;
}

QString headerGlyph(const QString& ticket)
{
    if (const auto c = OrderChannels::match(ticket))
        return c->icon;
    const QString lower = ticket.toLower();
    if (lower.startsWith(QLatin1String("delivery")))
        return QStringLiteral("two_wheeler");
    if (lower.startsWith(QLatin1String("pickup")))
        return QStringLiteral("shopping_bag");
    return QStringLiteral("table_restaurant");
}

void nextOrder(ResPosScreenModel& model)
{
    auto& s = model.state();
    s.selectedTable = model.rail()._findNextFreeTable();
    const Json& cust = json::member(s.tableCustomers, json::toStd(s.selectedTable));
    s.selectedCustomer = cust.is_object() ? cust : Json();
    s.rebuild();
}

} // namespace livecart

namespace {
using namespace livecart;

constexpr int kShadowRoom = 10;  // left of the face, where its shadow falls

QColor ink(bool dark) { return dark ? QColor(Qt::white) : QColor::fromRgba(0xFF15151C); }
QColor muted(bool dark) { return dark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 97); }
QColor darkened(QColor c, double by) { return QColor::fromRgbF(c.redF() * (1 - by), c.greenF() * (1 - by), c.blueF() * (1 - by), c.alphaF()); }
QColor withAlpha(const QColor& c, double a) { return colour::withOpacity(c, a); }

void setInk(QLabel* l, const QColor& c)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}

QLabel* label(QWidget* parent, double size, int weight, const QColor& c)
{
    auto* l = new QLabel(parent);
    l->setFont(look::font(size, weight));
    setInk(l, c);
    return l;
}

// "₹" and a price with 2 decimals, none when whole.
QString unitPrice(double price)
{
    return price == std::floor(price) ? QString::number(qint64(price)) : QString::number(price, 'f', 2);
}

// The coloured band on top: a gradient from the ticket's colour to it darkened.
class HeaderBand : public QWidget {
public:
    explicit HeaderBand(QWidget* parent) : QWidget(parent) { setFixedHeight(look::dpi(kHeaderHeight)); }
    void setColour(const QColor& c)
    {
        if (c == _c)
            return;
        _c = c;
        update();
    }
    QColor colour() const { return _c; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const double rad = look::dp(21);
        QPainterPath path;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + rad);
        path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
        path.lineTo(r.right() + 1, r.top());
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, _c);
        g.setColorAt(1, darkened(_c, 0.34));
        p.fillPath(path, g);
    }

private:
    QColor _c = colour::argb(kAccent);
};

// A 28 × 28 square of white at `alpha` holding a white glyph.
class GlyphBox : public QToolButton {
public:
    GlyphBox(const QString& glyph, double alpha, QWidget* parent) : QToolButton(parent), _glyph(glyph), _alpha(alpha)
    {
        setFixedSize(look::dpi(28), look::dpi(28));
        setAutoRaise(true);
    }
    void setGlyph(const QString& g)
    {
        _glyph = g;
        update();
    }
    QString glyph() const { return _glyph; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(255 * (underMouse() && isEnabled() ? _alpha + 0.1 : _alpha))));
        p.drawRoundedRect(QRectF(rect()), look::dp(8), look::dp(8));
        const double g = look::dp(16);
        icons::paint(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), _glyph, Qt::white);
    }

private:
    QString _glyph;
    double _alpha;
};

// One chip: a pill in its colour with a glyph and a short text.
class ChipView : public QWidget {
public:
    ChipView(const CartLineChip& chip, bool dark, QWidget* parent) : QWidget(parent), _chip(chip), _dark(dark)
    {
        setObjectName(QStringLiteral("cart-chip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QFontMetricsF fm(font());
        _shown = fm.elidedText(chip.text, Qt::ElideRight, look::dp(150));
        setAccessibleName(chip.text);
    }
    const CartLineChip& chip() const { return _chip; }
    QFont font() const { return look::font(8.5, 900); }
    QSize sizeHint() const override
    {
        const double w = look::dp(6) + look::dp(10) + look::dp(3) + QFontMetricsF(font()).horizontalAdvance(_shown) + look::dp(7);
        return QSize(int(std::ceil(w)), look::dpi(18));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = colour::argb(_chip.colour);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(c, _dark ? 0.40 : 0.28), 1));
        p.setBrush(withAlpha(c, _dark ? 0.18 : 0.10));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const double g = look::dp(10);
        icons::paint(p, QRectF(look::dp(6), (height() - g) / 2, g, g), _chip.glyph, c);
        p.setFont(font());
        p.setPen(_dark ? c : darkened(c, 0.42));
        p.drawText(QRectF(look::dp(19), 0, width() - look::dp(19), height()), Qt::AlignVCenter | Qt::AlignLeft, _shown);
    }

private:
    CartLineChip _chip;
    bool _dark;
    QString _shown;
};

// The parts of a combo line, painted as the product card lists them.
class ComboRows : public QWidget {
public:
    ComboRows(ComboContents parts, bool dark, QWidget* parent) : QWidget(parent), _parts(std::move(parts)), _dark(dark)
    {
        setObjectName(QStringLiteral("cart-combo"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(int(std::ceil(combocontents::height(_parts, 10))));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = colour::argb(kAccent);
        combocontents::paint(p, QRectF(rect()), _parts, _dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138), 10, &accent);
    }

private:
    ComboContents _parts;
    bool _dark;
};

// A column that answers a tap anywhere on it.
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> tap, QWidget* parent) : QWidget(parent), _tap(std::move(tap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tap)
            _tap();
    }

private:
    std::function<void()> _tap;
};

// A line's row: its face, washed in red while the line is highlighted; the
// wash fades in and out over 300 ms.
class LineRow : public QWidget {
public:
    LineRow(bool dark, double from, double to, QWidget* parent) : QWidget(parent), _dark(dark), _t(to)
    {
        setObjectName(QStringLiteral("cart-row"));
        setProperty("flashed", to > 0.5);
        if (from != to) {
            _t = from;
            auto* a = new QVariantAnimation(this);
            a->setDuration(300);
            a->setEasingCurve(QEasingCurve::OutCubic);
            a->setStartValue(from);
            a->setEndValue(to);
            connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                _t = v.toDouble();
                update();
            });
            a->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = colour::argb(kAccent);
        const QColor faceOff = _dark ? QColor(255, 255, 255, 11) : QColor::fromRgba(0xFFF7F8FA);
        const QColor faceOn = withAlpha(accent, _dark ? 0.16 : 0.07);
        const QColor lineOff = _dark ? QColor(255, 255, 255, 18) : QColor::fromRgba(0xFFE9EBEF);
        const QColor lineOn = withAlpha(accent, 0.7);
        const double w = (1 + 0.4 * _t) * look::dp(1);
        const double r = look::dp(13);
        p.setPen(QPen(colour::mix(lineOff, lineOn, _t), w));
        p.setBrush(colour::mix(faceOff, faceOn, _t));
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
    }

private:
    bool _dark;
    double _t;
};

// The stepper pill: minus, the quantity, and plus on a red cap.
class Stepper : public QWidget {
public:
    Stepper(qint64 qty, bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
    {
        setObjectName(QStringLiteral("cart-stepper"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        minus = new QToolButton(this);
        minus->setObjectName(QStringLiteral("cart-minus"));
        minus->setFixedSize(look::dpi(24), look::dpi(26));
        minus->setIcon(icons::icon(QStringLiteral("remove"), colour::argb(kAccent), look::dpi(15)));
        minus->setAutoRaise(true);
        minus->setCursor(Qt::PointingHandCursor);
        minus->setToolTip(QStringLiteral("Less"));
        auto* q = label(this, 12.5, 900, ink(dark));
        q->setObjectName(QStringLiteral("cart-qty"));
        q->setText(QString::number(qty));
        q->setAlignment(Qt::AlignCenter);
        q->setMinimumWidth(look::dpi(17));
        plus = new QToolButton(this);
        plus->setObjectName(QStringLiteral("cart-plus"));
        plus->setFixedSize(look::dpi(26), look::dpi(26));
        plus->setIcon(icons::icon(QStringLiteral("add"), Qt::white, look::dpi(15)));
        plus->setAutoRaise(true);
        plus->setCursor(Qt::PointingHandCursor);
        plus->setToolTip(QStringLiteral("More"));
        h->addWidget(minus);
        h->addWidget(q);
        h->addWidget(plus);
        setFixedHeight(look::dpi(26));
    }
    QToolButton* minus;
    QToolButton* plus;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double rad = r.height() / 2;
        QPainterPath pill;
        pill.addRoundedRect(r, rad, rad);
        p.fillPath(pill, _dark ? QColor(0, 0, 0, 77) : QColor(Qt::white));
        p.save();
        p.setClipPath(pill);
        QLinearGradient g(plus->geometry().topLeft(), plus->geometry().bottomRight());
        g.setColorAt(0, colour::argb(kAccent));
        g.setColorAt(1, darkened(colour::argb(kAccent), 0.2));
        p.fillRect(QRectF(plus->geometry()), g);
        p.restore();
        p.setPen(QPen(withAlpha(colour::argb(kAccent), 0.4), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(pill);
    }

private:
    bool _dark;
};

void clearRows(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

LiveCartPanel::LiveCartPanel(ResPosScreen& screen, QWidget* parent) : QWidget(parent), _screen(screen), m(screen.model())
{
    setObjectName(QStringLiteral("live-cart-panel"));
    setFixedWidth(look::dpi(kWidth + kShadowRoom));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpi(kShadowRoom) + 1, 1, 0, 0);
    col->setSpacing(0);

    // Header.
    _header = new HeaderBand(this);
    _header->setObjectName(QStringLiteral("cart-header"));
    auto* h = new QHBoxLayout(_header);
    h->setContentsMargins(look::dpMargins(12, 0, 10, 0));
    h->setSpacing(look::dpi(6));
    auto* glyph = new GlyphBox(QStringLiteral("table_restaurant"), 0.20, _header);
    glyph->setObjectName(QStringLiteral("cart-header-glyph"));
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(glyph);
    _title = new ElidedLabel(QString(), _header);
    _title->setFont(look::font(15.5, 900));
    setInk(_title, Qt::white);
    _title->setObjectName(QStringLiteral("cart-title"));
    _title->setMinimumWidth(look::dpi(40));
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(_title, 1);
    _swap = new GlyphBox(QStringLiteral("swap_horiz"), 0.18, _header);
    _swap->setObjectName(QStringLiteral("cart-swap"));
    _swap->setToolTip(QStringLiteral("Swap this order to another ticket"));
    _swap->setCursor(Qt::PointingHandCursor);
    connect(_swap, &QToolButton::clicked, this, [this] { _screen._showSwapModal(); });
    h->addWidget(_swap);
    _next = new GlyphBox(QStringLiteral("arrow_forward"), 0.18, _header);
    _next->setObjectName(QStringLiteral("cart-next-order"));
    _next->setToolTip(QStringLiteral("Next order — leave this ticket as it is"));
    _next->setCursor(Qt::PointingHandCursor);
    connect(_next, &QToolButton::clicked, this, [this] { livecart::nextOrder(m); });
    h->addWidget(_next);
    _count = new BumpPill(Qt::white, colour::argb(kAccent), _header);
    _count->setObjectName(QStringLiteral("cart-count"));
    _count->setTextStyle(12.5, 900, 30);
    h->addWidget(_count);
    col->addWidget(_header);

    // Lines.
    _lineScroll = new QScrollArea(this);
    _lineScroll->setObjectName(QStringLiteral("cart-lines"));
    _lineScroll->setFrameShape(QFrame::NoFrame);
    _lineScroll->setWidgetResizable(true);
    _lineScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lineScroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(look::dpMargins(10, 8, 10, 8));
    bodyCol->setSpacing(0);
    _rows = new QVBoxLayout;
    _rows->setSpacing(look::dpi(5));
    bodyCol->addLayout(_rows);
    _empty = new QWidget(body);
    _empty->setObjectName(QStringLiteral("cart-empty"));
    auto* e = new QVBoxLayout(_empty);
    e->setContentsMargins(look::dpMargins(16, 16, 16, 16));
    e->setSpacing(look::dpi(6));
    e->addStretch(1);
    auto* circle = new QLabel(_empty);
    circle->setObjectName(QStringLiteral("cart-empty-circle"));
    circle->setFixedSize(look::dpi(60), look::dpi(60));
    circle->setAlignment(Qt::AlignCenter);
    e->addWidget(circle, 0, Qt::AlignHCenter);
    auto* emptyTitle = label(_empty, 14, 900, ink(false));
    emptyTitle->setText(QStringLiteral("Cart is empty"));
    emptyTitle->setObjectName(QStringLiteral("cart-empty-title"));
    e->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto* emptyHint = label(_empty, 11.5, 500, muted(false));
    emptyHint->setObjectName(QStringLiteral("cart-empty-hint"));
    emptyHint->setText(QStringLiteral("Search a product and tap it — it lands here instantly."));
    emptyHint->setWordWrap(true);
    emptyHint->setAlignment(Qt::AlignCenter);
    e->addWidget(emptyHint);
    e->addStretch(1);
    bodyCol->addWidget(_empty, 1);
    bodyCol->addStretch(0);
    _lineScroll->setWidget(body);
    col->addWidget(_lineScroll, 1);

    // Footer, scrolling within its limit.
    _footer = new CartFooterView(m);
    _footerScroll = new QScrollArea(this);
    _footerScroll->setObjectName(QStringLiteral("cart-footer-scroll"));
    _footerScroll->setFrameShape(QFrame::NoFrame);
    _footerScroll->setWidgetResizable(true);
    _footerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _footerScroll->viewport()->setAutoFillBackground(false);
    auto* footerHost = new QWidget;
    footerHost->setAutoFillBackground(false);
    auto* fcol = new QVBoxLayout(footerHost);
    fcol->setContentsMargins(look::dpMargins(10, 2, 10, 10));
    fcol->addWidget(_footer);
    _footerScroll->setWidget(footerHost);
    footerHost->installEventFilter(this);
    _footerScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    col->addWidget(_footerScroll);

    // The footer's customer row opens the customer sheet, CR/DR the ledger entry.
    connect(_footer, &CartFooterView::customerSheetWanted, this, [this] { customersheet::_showCustomerModal(&_screen, m.state()); });
    connect(_footer, &CartFooterView::customerLedgerWanted, this,
            [this](double amount) { customerledger::_showCustomerLedgerDialog(&_screen, m.state(), amount); });
}

QWidget* LiveCartPanel::row(int index) const
{
    QLayoutItem* item = index >= 0 && index < _rows->count() ? _rows->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

int LiveCartPanel::rowCount() const { return _rows->count(); }

void LiveCartPanel::refresh()
{
    refreshHeader();
    refreshLines();
    _footer->refresh();
    fitFooter();
    update();
}

void LiveCartPanel::refreshHeader()
{
    const auto& s = m.state();
    const QString ticket = s.selectedTable;
    const QColor c = colour::argb(headerColour(ticket));
    static_cast<HeaderBand*>(_header)->setColour(c);
    if (auto* g = _header->findChild<GlyphBox*>(QStringLiteral("cart-header-glyph")))
        g->setGlyph(headerGlyph(ticket));
    const QString name = ticket.isEmpty() ? QStringLiteral("Select a ticket") : ticket;
    _title->setText(name);
    _title->setToolTip(name);
    _swap->setVisible(!s.currentCart().empty());
    _count->setColours(Qt::white, darkened(c, 0.25));
    _count->setText(QString::number(s.totalItems()));
}

void LiveCartPanel::refreshLines()
{
    const auto& s = m.state();
    const bool dark = theme::isDark();
    clearRows(_rows);
    const Json lines = s.currentCart();
    _empty->setVisible(lines.empty());
    if (lines.empty()) {
        auto* circle = _empty->findChild<QLabel*>(QStringLiteral("cart-empty-circle"));
        circle->setPixmap(icons::pixmap(QStringLiteral("receipt_long"), look::dpi(28), muted(dark), devicePixelRatioF()));
        circle->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                                  .arg((dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 10)).name(QColor::HexArgb))
                                  .arg(look::dpi(30)));
        for (auto* l : _empty->findChildren<QLabel*>()) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, l->objectName() == QLatin1String("cart-empty-hint") ? muted(dark) : ink(dark));
            l->setPalette(pal);
        }
    }
    QSet<QString> lit;
    int index = 0;
    for (const Json& line : lines) {
        _rows->addWidget(buildRow(index, line, dark));
        if (s.flashLineKey && *s.flashLineKey == ResCartLine::flashKey(line))
            lit.insert(*s.flashLineKey);
        ++index;
    }
    _flashed = lit;
}

QWidget* LiveCartPanel::buildRow(int index, const Json& line, bool dark)
{
    const auto& s = m.state();
    const QString key = ResCartLine::flashKey(line);
    const bool on = s.flashLineKey && *s.flashLineKey == key;
    const bool was = _flashed.contains(key);
    auto* row = new LineRow(dark, was ? 1.0 : 0.0, on ? 1.0 : 0.0, this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(look::dpMargins(8, 7, 6, 7));
    h->setSpacing(look::dpi(8));

    const double price = json::toDouble(json::textOf(json::member(line, "price"))).value_or(0);
    const qint64 qty = ResCartLine::qtyOf(line);

    // Stepper; the steps find the line again by identity after a passcode.
    auto* stepper = new Stepper(qty, dark, row);
    connect(stepper->minus, &QToolButton::clicked, this, [this, index] { _screen.lineSteps().minus(index); });
    connect(stepper->plus, &QToolButton::clicked, this, [this, index] { _screen.lineSteps().plus(index); });
    h->addWidget(stepper, 0, Qt::AlignTop);
    h->addWidget(new CartItemThumb(json::member(line, "id"), 34, dark, row), 0, Qt::AlignTop);

    // Name, chips and combo parts: a tap anywhere opens the notes and add-ons.
    auto* main = new TapArea([this, index] { _screen._editCartItemNotes(index); }, row);
    main->setObjectName(QStringLiteral("cart-line-main"));
    auto* mcol = new QVBoxLayout(main);
    mcol->setContentsMargins(0, 0, 0, 0);
    mcol->setSpacing(look::dpi(3));
    auto* name = new ElidedLabel(QString(), main);
    name->setFont(look::font(12.5, 700));
    setInk(name, ink(dark));
    name->setObjectName(QStringLiteral("cart-line-name"));
    const QString fullName = json::textOr(json::member(line, "name"), QStringLiteral("Item"));
    name->setText(fullName.isEmpty() ? QStringLiteral("Item") : fullName);
    mcol->addWidget(name);
    const QList<CartLineChip> chips = chipsOf(line);
    if (!chips.isEmpty()) {
        auto* chipHost = new QWidget(main);
        chipHost->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* flow = new FlowLayout(chipHost, look::dpi(4), look::dpi(4));
        flow->setContentsMargins(0, 0, 0, 0);
        for (const CartLineChip& c : chips)
            flow->addWidget(new ChipView(c, dark, chipHost));
        mcol->addWidget(chipHost);
    }
    if (ComboLines::isCombo(line))
        mcol->addWidget(new ComboRows(ComboContents::of(line), dark, main));
    h->addWidget(main, 1);

    // Price: the line amount, and the unit price when there are several.
    auto* priceCol = new TapArea([this, index] { _screen._editCartLinePrice(index); }, row);
    priceCol->setObjectName(QStringLiteral("cart-line-price"));
    auto* pcol = new QVBoxLayout(priceCol);
    pcol->setContentsMargins(0, 0, 0, 0);
    pcol->setSpacing(0);
    auto* amount = label(priceCol, 13, 900, ink(dark));
    amount->setObjectName(QStringLiteral("cart-line-amount"));
    amount->setText(QStringLiteral("₹") + QString::number(qRound64(qty * price)));
    amount->setAlignment(Qt::AlignRight);
    pcol->addWidget(amount);
    if (qty > 1) {
        auto* each = label(priceCol, 8.5, 600, muted(dark));
        each->setObjectName(QStringLiteral("cart-line-each"));
        each->setText(QStringLiteral("₹") + unitPrice(price) + QStringLiteral(" ea"));
        each->setAlignment(Qt::AlignRight);
        pcol->addWidget(each);
    }
    pcol->addStretch(1);
    h->addWidget(priceCol, 0);

    auto* del = new QToolButton(row);
    del->setObjectName(QStringLiteral("cart-delete"));
    del->setFixedSize(look::dpi(24), look::dpi(24));
    del->setIcon(icons::icon(QStringLiteral("close"), muted(dark), look::dpi(16)));
    del->setAutoRaise(true);
    del->setCursor(Qt::PointingHandCursor);
    del->setToolTip(QStringLiteral("Remove"));
    connect(del, &QToolButton::clicked, this, [this, index] { _screen.lineSteps().remove(index); });
    h->addWidget(del, 0, Qt::AlignTop);
    return row;
}

void LiveCartPanel::fitFooter()
{
    // The footer keeps its natural height up to its limit and scrolls beyond it.
    QWidget* host = _footerScroll->widget();
    if (host->layout())
        host->layout()->activate();
    const int natural = host->sizeHint().height();
    const int limit = look::dpi(footerMaxHeight(int(look::logical(height()))));
    const int h = std::min(natural, limit);
    if (_footerScroll->height() != h || _footerScroll->minimumHeight() != h)
        _footerScroll->setFixedHeight(h);
    _footerScroll->setVerticalScrollBarPolicy(natural > limit ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool LiveCartPanel::eventFilter(QObject* watched, QEvent* e)
{
    // The footer grew or shrank (details, customer chips): fit it again.
    if (watched == _footerScroll->widget() && e->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &LiveCartPanel::fitFooter, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, e);
}

void LiveCartPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitFooter();
}

void LiveCartPanel::paintEvent(QPaintEvent*)
{
    const bool dark = theme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double room = look::dp(kShadowRoom);
    const QRectF face(room, 0, width() - room + 30, height() + 30);  // right and bottom corners fall outside
    const double r = look::dp(22);
    shadow::paint(p, face, r, BoxShadow{QColor(0, 0, 0, dark ? 90 : 28), QPointF(-look::dp(4), 0), look::dp(14), 0});
    QPainterPath path;
    path.addRoundedRect(face, r, r);
    p.fillPath(path, dark ? QColor::fromRgba(0xFF14141B) : QColor(Qt::white));
    p.setPen(QPen(glassBorderColor(dark), look::dp(1.2)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
