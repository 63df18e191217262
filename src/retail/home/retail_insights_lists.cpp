// The list cards (top products, payment mix) and the facts of the insights panel.
#include "core/colour.h"
#include "look/curves.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_customer_text.h"
#include "look/retail_marquee.h"
#include "retail/home/retail_insights_format.h"
#include "retail/home/retail_insights_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

using look::dp;
using look::dpi;

namespace insights {

namespace {

    // The colour goes through a style sheet, and HexArgb keeps its alpha byte, so half-transparent
    // text colours survive. The background is made transparent so that what the parent paints
    // shows behind the words.
    QLabel* text(const QString& t, const QFont& f, const QColor& c, QWidget* parent)
    {
        auto* l = new QLabel(t, parent);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name(QColor::HexArgb)));
        return l;
    }

    // A label that cuts its text with an ellipsis when short of room.
    class ElidedLabel : public QWidget {
    public:
        ElidedLabel(const QString& t, const QFont& f, const QColor& c, Qt::Alignment a, QWidget* parent)
            : QWidget(parent), _text(t), _colour(c), _align(a)
        {
            // _text is set in the initialiser list, before this call, because a font change
            // reaches changeEvent() and makes the layout ask sizeHint(), which measures _text.
            setFont(f);
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            // The class declares no "text" property of its own, so this becomes a dynamic one: the
            // whole text can be read through QObject::property() without knowing this type.
            setProperty("text", t);
        }
        QString text() const { return _text; }
        // The natural size is that of the uncut text. Both sides are rounded up, so an advance of
        // 41.2 asks for 42 pixels; rounding down would elide a text that was given its full hint.
        QSize sizeHint() const override
        {
            const QFontMetricsF fm(font());
            return {int(std::ceil(fm.horizontalAdvance(_text))), int(std::ceil(fm.height()))};
        }
        // A minimum width of zero lets a layout squeeze the label below its text, which is what
        // brings the ellipsis into play. The height never goes below one line.
        QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setFont(font());
            p.setPen(_colour);
            // The cut is worked out at each paint from the current width, so a resize needs no
            // extra handling and _text stays whole.
            const QString shown = QFontMetricsF(font()).elidedText(_text, Qt::ElideRight, width());
            p.drawText(rect(), int(_align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        }
        void changeEvent(QEvent* e) override
        {
            QWidget::changeEvent(e);
            // The size hint depends on the font, so the layout has to be told to ask for it again;
            // otherwise the label would keep the room measured for the old font.
            if (e->type() == QEvent::FontChange)
                updateGeometry();
        }

    private:
        QString _text;
        QColor _colour;
        Qt::Alignment _align;
    };

    // The round rank badge of a best seller. Painted: a style sheet radius of half
    // a rounded size draws a square at some display sizes.
    class RankBadge : public QLabel {
    public:
        RankBadge(int rank, const QColor& colour, QWidget* parent)
            : QLabel(QString::number(rank), parent), _colour(colour)
        {
            setFixedSize(look::dpSize(28, 28));
            setAlignment(Qt::AlignCenter);
            setFont(look::font(12, 900));
            // QLabel draws its digits in the palette's WindowText colour, so the number takes the
            // rank's colour here while paintEvent() uses _colour for the disc.
            QPalette pal = palette();
            pal.setColor(QPalette::WindowText, colour);
            setPalette(pal);
        }

    protected:
        void paintEvent(QPaintEvent* e) override
        {
            {
                // The inner block ends this painter before QLabel::paintEvent() opens its own,
                // since a widget can have just one active painter at a time. The disc is painted
                // first so that the number lands on top of it.
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(colour::withOpacity(_colour, 0.16));
                p.drawEllipse(QRectF(rect()));
            }
            QLabel::paintEvent(e);
        }

    private:
        QColor _colour;
    };

    QLabel* iconBadge(const QString& icon, const QColor& fg, const QColor& bg, double box, double glyph, double radius,
                      QWidget* parent)
    {
        auto* b = new QLabel(parent);
        b->setFixedSize(look::dpSize(box, box));
        b->setAlignment(Qt::AlignCenter);
        // The pixmap is asked for at the parent's device pixel ratio to suit high-density screens.
        // This dereferences parent, so it must not be null.
        b->setPixmap(icons::pixmap(icon, dpi(glyph), fg, parent->devicePixelRatioF()));
        // Never more than half the rounded size: a style sheet draws square corners past it.
        const double r = std::min(dp(radius), std::floor(b->height() / 2.0));
        // For example, a badge that comes out 45 pixels high is held to a radius of 22, even if
        // the scaled radius is 22.5.
        b->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(bg.name(QColor::HexArgb)).arg(r));
        return b;
    }

    // A horizontal bar over a faint track, filled to a fraction.
    class FillBar : public QWidget {
    public:
        FillBar(const QColor& fill, const QColor& track, QWidget* parent) : QWidget(parent), _fill(fill), _track(track)
        {
            setFixedHeight(dpi(7));
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        // Any value is stored as it is; paintEvent() does the limiting. Animations call this once
        // per step, and update() merges several calls into one repaint.
        void setFraction(double f)
        {
            _fraction = f;
            update();
        }
        double fraction() const { return _fraction; }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const double r = height() / 2.0;
            p.setPen(Qt::NoPen);
            p.setBrush(_track);
            p.drawRoundedRect(rect(), r, r);
            // Zero or a negative fraction leaves the bare track. Anything above is drawn at least
            // as wide as the bar is high, so the rounded ends keep their shape: at 200 by 7
            // pixels, 0.01 would give 2 pixels and is widened to 7, while 0.5 gives 100. Fractions
            // over 1 stop at the full width.
            if (_fraction > 0) {
                p.setBrush(_fill);
                p.drawRoundedRect(
                    QRectF(0, 0, std::max(double(height()), width() * std::clamp(_fraction, 0.0, 1.0)), height()), r,
                    r);
            }
        }

    private:
        QColor _fill, _track;
        double _fraction = 0;
    };

    // The index counts from zero, so 0 is the best seller. The first three places have their own
    // opaque colours; later ones share one whose alpha byte, 0xB3, makes it about 70% opaque.
    QColor rankColour(int i)
    {
        switch (i) {
        case 0:
            return QColor::fromRgba(0xFFF59E0B);
        case 1:
            return QColor::fromRgba(0xFF94A3B8);
        case 2:
            return QColor::fromRgba(0xFFB45309);
        default:
            return QColor::fromRgba(0xB310B981);
        }
    }

    // The stacked bar of the payment mix.
    class MixBar : public QWidget {
    public:
        struct Part {
            double amount;
            QColor colour;
        };
        // With grow set, _growth starts at 0 and the animation's callback raises it, repainting at
        // each step. Without it, _growth is 1 before the first paint and the bar appears complete.
        MixBar(QList<Part> parts, double total, bool grow, QWidget* parent)
            : QWidget(parent), _parts(std::move(parts)), _total(total)
        {
            setFixedHeight(dpi(14));
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            if (grow)
                animate(this, 1100, curves::easeOutCubic(), [this](double t) {
                    _growth = t;
                    update();
                });
            else
                _growth = 1;
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const double r = height() / 2.0;
            QPainterPath clip;
            // The segments are plain rectangles; this clip is what rounds the two outer ends while
            // the joints between colours stay straight.
            clip.addRoundedRect(rect(), r, r);
            p.setClipPath(clip);
            p.setPen(Qt::NoPen);
            // Written as a negation so that a NaN total also lands here. The faint bar stands in
            // for an empty day, and the division by _total below is never reached with zero.
            if (!(_total > 0)) {
                p.fillRect(rect(), QColor::fromRgba(0x1F10B981));
                return;
            }
            QList<std::pair<int, QColor>> weights;
            int sum = 0;
            for (const Part& part : _parts)
                if (part.amount > 0) {
                    // Each positive part is weighed in thousandths of the total, with a floor of 1
                    // so that a tiny payment still shows: 2 out of 10000 rounds to 0 and becomes
                    // 1. Parts of zero or less get no segment.
                    const int w = std::max(1, int(std::lround(part.amount / _total * 1000)));
                    weights.append({w, part.colour});
                    sum += w;
                }
            double x = 0;
            for (const auto& [w, c] : weights) {
                // Dividing by the sum of the weights, not by 1000, makes the segments fill the bar
                // exactly despite rounding. Three equal parts weigh 333 each, the sum is 999, and
                // each takes a third of the width.
                const double segW = width() * double(w) / sum;
                // Growth shortens the drawn width while x still moves on by the full segment, so
                // each colour opens from its own final left edge instead of sliding along the bar.
                p.fillRect(QRectF(x, 0, segW * _growth, height()), c);
                x += segW;
            }
        }

    private:
        QList<Part> _parts;
        double _total;
        double _growth = 0;
    };

}  // namespace

// ---------------------------------------------------------------------------

Panel::Panel(bool dark, const QString& icon, const QString& title, QWidget* parent)
    : QWidget(parent), _pal(Palette::of(dark))
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(18));
    col->setSpacing(dpi(14));
    _head = new QHBoxLayout;
    _head->setSpacing(dpi(10));
    _head->addWidget(
        iconBadge(icon, QColor::fromRgba(0xFF059669), colour::withOpacity(0xFF10B981, 0.14), 32, 18, 10, this));
    // The title's stretch of 1 takes up the spare width, which pushes a widget added later by
    // setTrailing() to the right end of the heading.
    _head->addWidget(text(title, look::font(15, 800), _pal.text, this), 1);
    col->addLayout(_head);
    _body = new QVBoxLayout;
    _body->setSpacing(dpi(12));
    col->addLayout(_body);
}

// The widget is appended after the title. A second call adds another one beside it and does not
// replace the first.
void Panel::setTrailing(QWidget* trailing) { _head->addWidget(trailing); }

void Panel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = dp(20), half = dp(1.2) / 2;
    // A pen is centred on its outline, so the box is pulled in by half the pen's width; without
    // this the outer half of the border would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setPen(QPen(_pal.border, dp(1.2)));
    p.setBrush(_pal.cardFill);
    p.drawRoundedRect(box, radius, radius);
}

// ---------------------------------------------------------------------------

TopProductsCard::TopProductsCard(const RetailDayStats& s, bool dark, QWidget* parent)
    : Panel(dark, QStringLiteral("emoji_events"), QStringLiteral("Top selling today"), parent)
{
    setObjectName(QStringLiteral("TopProductsCard"));
    // _sold must exist before setStats() is called at the end of the constructor, because that
    // method writes the count into it.
    _sold = text(QString(), look::font(12, 700), pal().muted, this);
    setTrailing(_sold);
    setStats(s);
}

// Rebuilds all the rows from scratch but keeps the previous bar lengths in _fills, so that a
// refresh moves the bars from where they were headed instead of starting them at zero.
void TopProductsCard::setStats(const RetailDayStats& s)
{
    _sold->setText(QStringLiteral("%1 sold").arg(s.productCount));
    // The labels, badges and bars are children of _rows, so this one delete removes them together,
    // and Qt also takes the widget out of the body layout.
    delete _rows;
    _rows = new QWidget(this);
    auto* rows = new QVBoxLayout(_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(dpi(12));
    body()->addWidget(_rows);

    if (s.topProducts.isEmpty()) {
        auto* none = text(QStringLiteral("No products sold yet today."), look::font(13, 500), pal().muted, _rows);
        none->setAlignment(Qt::AlignCenter);
        rows->addWidget(none);
        // With no rows left there are no lengths to continue from; the next products to appear
        // grow from zero.
        _fills.clear();
        return;
    }
    // The first product sets the full length, so the list is expected with the highest revenue
    // first: revenues of 500 and 250 give fractions of 1.0 and 0.5. A larger one further down
    // would just be drawn full.
    const double best = s.topProducts.first().revenue;
    QList<double> fills;
    for (int i = 0; i < s.topProducts.size(); ++i) {
        const auto& prod = s.topProducts.at(i);
        auto* row = new QHBoxLayout;
        row->setSpacing(dpi(12));
        const QColor rc = rankColour(i);
        auto* rank = new RankBadge(i + 1, rc, _rows);
        row->addWidget(rank, 0, Qt::AlignTop);

        auto* right = new QVBoxLayout;
        right->setSpacing(dpi(6));
        auto* line1 = new QHBoxLayout;
        line1->setSpacing(dpi(8));
        line1->addWidget(marquee(prod.name, look::font(13.5, 700), pal().text, _rows), 1);
        line1->addWidget(text(_money(prod.revenue), look::font(13.5, 800), pal().text, _rows));
        right->addLayout(line1);
        auto* line2 = new QHBoxLayout;
        line2->setSpacing(dpi(8));
        // The 4.0 avoids integer division: the mixing share goes 0, 0.25, 0.5 and reaches 1 at the
        // fifth row.
        auto* bar = new FillBar(colour::mix(QColor::fromRgba(0xFF34D399), QColor::fromRgba(0xFF059669), i / 4.0),
                                QColor::fromRgba(0x1A10B981), _rows);
        line2->addWidget(bar, 1);
        auto* qty = new ElidedLabel(QStringLiteral("qty ") + _num(prod.qty), look::font(11.5, 600), pal().muted,
                                    Qt::AlignRight, _rows);
        // A fixed width makes the bars end at the same place in every row, however long the
        // quantity is; a text that does not fit is elided.
        qty->setFixedWidth(dpi(54));
        line2->addWidget(qty);
        right->addLayout(line2);
        row->addLayout(right, 1);
        rows->addLayout(row);

        const double to = best > 0 ? prod.revenue / best : 0.0;
        // Lengths are matched by position, not by product: row i starts from the previous target
        // of row i, and a row that did not exist before starts at 0. Going from 0.4 to 0.7, the
        // bar stands at 0.55 when the eased value is 0.5.
        const double from = i < _fills.size() ? _fills.at(i) : 0.0;
        fills << to;
        // The durations run 900, 1020, 1140 and so on, so lower rows settle later. The callback
        // holds bar as a bare pointer that dies with _rows, so the animation must not outlive the
        // bar.
        animate(bar, 900 + 120 * i, curves::easeOutCubic(),
                [bar, from, to](double t) { bar->setFraction(from + (to - from) * t); });
    }
    // Replaced after the loop, since the loop still reads the old lengths. These are target
    // values, even if the animations have not finished by the next call.
    _fills = fills;
}

// ---------------------------------------------------------------------------

QWidget* paymentMixCard(const RetailDayStats& s, bool dark, bool grow, QWidget* parent)
{
    auto* card = new Panel(dark, QStringLiteral("donut_large"), QStringLiteral("Payment mix"), parent);
    card->setObjectName(QStringLiteral("PaymentMixCard"));
    struct Entry {
        QString label;
        double amount;
        quint32 colour;
        QString icon;
    };
    // One table feeds both the stacked bar and the rows below it, which keeps their order and
    // colours in step. A kind with a zero amount still gets a row, though MixBar draws no segment
    // for it.
    const QList<Entry> entries{
        {QStringLiteral("Cash"), s.cashCollection, 0xFF12B76A, QStringLiteral("payments")},
        {QStringLiteral("UPI"), s.upiCollection, 0xFF6366F1, QStringLiteral("qr_code_2")},
        {QStringLiteral("Card"), s.cardCollection, 0xFF0EA5E9, QStringLiteral("credit_card")},
        {QStringLiteral("On account"), s.dueGiven, 0xFFE08700, QStringLiteral("account_balance_wallet")}};
    double total = 0;
    QList<MixBar::Part> parts;
    for (const Entry& e : entries) {
        total += e.amount;
        parts.append({e.amount, QColor::fromRgba(e.colour)});
    }
    card->body()->addWidget(new MixBar(parts, total, grow, card));
    for (const Entry& e : entries) {
        auto* row = new QHBoxLayout;
        row->setSpacing(dpi(10));
        row->addWidget(
            iconBadge(e.icon, QColor::fromRgba(e.colour), colour::withOpacity(e.colour, 36 / 255.0), 28, 16, 8, card));
        row->addWidget(new ElidedLabel(e.label, look::font(13, 600), card->pal().text, Qt::AlignLeft, card), 1);
        // Each share is rounded on its own, so the column need not add up to 100: three equal
        // amounts show 33% each. A total of zero gives 0% without dividing.
        const int share = total > 0 ? percent(e.amount / total) : 0;
        row->addWidget(text(QStringLiteral("%1%").arg(share), look::font(12, 700), card->pal().muted, card));
        auto* amount = text(_money(e.amount), look::font(13, 800), card->pal().text, card);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The minimum width, with the right alignment, lines up the amounts from row to row as
        // long as they fit in it; a longer amount widens its own label.
        amount->setMinimumWidth(dpi(70));
        row->addWidget(amount);
        card->body()->addLayout(row);
    }
    return card;
}

// ---------------------------------------------------------------------------

namespace {

    // One fact box, tinted with its colour.
    class Fact : public QWidget {
    public:
        Fact(bool dark, const QString& icon, quint32 colour, const QString& label, const QString& value,
             const QString& second, QWidget* parent)
            : QWidget(parent), _dark(dark), _colour(QColor::fromRgba(colour))
        {
            // The palette is needed just for the labels built here; paintEvent() works from the
            // stored _dark and _colour.
            const Palette pal = Palette::of(dark);
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(look::dpMargins(16));
            row->setSpacing(dpi(12));
            auto* badge = iconBadge(icon, _colour, colour::withOpacity(colour, 0.18), 40, 22, 20, this);
            row->addWidget(badge, 0, Qt::AlignTop);
            auto* col = new QVBoxLayout;
            col->setSpacing(dpi(3));
            col->addWidget(new ElidedLabel(label.toUpper(), look::font(11, 800, 1.0), pal.muted, Qt::AlignLeft, this));
            col->addWidget(marquee(value, look::font(17, 800), pal.text, this));
            col->addWidget(marquee(second, look::font(12, 600), colour::withOpacity(pal.muted, 0.85), this));
            row->addLayout(col, 1);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const double radius = dp(18), half = dp(1) / 2;
            const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
            // The tint fades from the top left corner to the bottom right, from 0.20 to 0.06
            // opacity in dark mode and from 0.12 to 0.03 in light mode.
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, colour::withOpacity(_colour, _dark ? 0.20 : 0.12));
            g.setColorAt(1, colour::withOpacity(_colour, _dark ? 0.06 : 0.03));
            p.setPen(QPen(colour::withOpacity(_colour, 0.25), dp(1)));
            p.setBrush(g);
            p.drawRoundedRect(box, radius, radius);
        }

    private:
        bool _dark;
        QColor _colour;
    };

}  // namespace

QWidget* factsRow(const RetailDayStats& s, bool dark, bool wide, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("FactsRow"));
    // The cast gives both branches of the conditional a common type, as QHBoxLayout* and
    // QVBoxLayout* do not convert to each other. Either layout installs itself on box.
    QBoxLayout* lay = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(dpi(wide ? 12 : 10));

    const QString peakValue = s.peakHour ? _hourLabel(*s.peakHour) : QStringLiteral("\u2014");
    // The peak hour doubles as the index into the hourly takings, so when set it must be a valid
    // position there. It is read after the check that it has a value.
    const QString peakSecond = s.peakHour ? _money(s.hourly[size_t(*s.peakHour)]) : QStringLiteral("no sales yet");

    QString bestValue = QStringLiteral("Walk-in only");
    QString bestSecond = QStringLiteral("no account sales");
    if (s.bestCustomerName) {
        bestValue = *s.bestCustomerName;
        // A missing village and an empty one are treated alike, so the amount never follows a
        // stray separator.
        const QString village = s.bestCustomerVillage.value_or(QString());
        bestSecond = village.isEmpty() ? _money(s.bestCustomerAmount)
                                       : village + kRetailCustomerSeparator + _money(s.bestCustomerAmount);
    }

    // The age is worked out once, when the row is built, and does not advance by itself; a fresh
    // text needs a new row. A sale time slightly ahead of the clock reads "Just now".
    const QString lastValue = s.lastSaleAt ? _ago(*s.lastSaleAt) : QStringLiteral("\u2014");
    const QString lastSecond = s.lastSaleAt ? timeOfDay(*s.lastSaleAt) : QStringLiteral("waiting for the first bill");

    // Equal stretch gives the three facts the same share of the layout's direction, and AlignTop
    // keeps each box at its own height instead of stretching it to the cell.
    lay->addWidget(new Fact(dark, QStringLiteral("local_fire_department"), 0xFFF97316, QStringLiteral("Peak hour"),
                            peakValue, peakSecond, box),
                   1, Qt::AlignTop);
    lay->addWidget(new Fact(dark, QStringLiteral("workspace_premium"), 0xFF8B5CF6, QStringLiteral("Best customer"),
                            bestValue, bestSecond, box),
                   1, Qt::AlignTop);
    lay->addWidget(new Fact(dark, QStringLiteral("watch_later"), 0xFF0EA5E9, QStringLiteral("Last sale"), lastValue,
                            lastSecond, box),
                   1, Qt::AlignTop);
    return box;
}

}  // namespace insights
