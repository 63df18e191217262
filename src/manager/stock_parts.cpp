/*
 * Builds and paints the small controls that stock forms and lists are put together from: action
 * buttons, styled inputs with captions, tick rows and a searchable dropdown. actSize and paintAct
 * work as a pair on a plain ActLook, with ActButton as a thin widget around them, so their
 * measurements must change together. input() makes a field, and field() and grid2() place it under
 * its caption and beside others. The dropdown comes in two halves: DropTrigger shows the choice
 * and reports taps, while DropMenu holds the search box and rows and reports queries. Neither half
 * filters or opens the other, so their owner connects them.
 */
#include "manager/stock_parts.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/lazy_rows.h"
#include "look/metrics.h"
#include "look/scan_refusal.h"
#include "look/spinner.h"
#include "look/text_label.h"
#include "manager/mgr_components.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using colour::argb;
using colour::withOpacity;
using look::dp;
using look::dpi;

namespace stockui {

QFont mono(double size, int weight)
{
    QFont f(QStringLiteral("monospace"));
    // The hint lets Qt choose another fixed-width font where no family of this name is installed.
    f.setStyleHint(QFont::Monospace);
    // Qt rejects a pixel size of zero or less, so very small scales are held at 1.
    f.setPixelSize(std::max(1, int(std::lround(look::textPx(size)))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// ---------------------------------------------------------------- act

QSizeF actSize(const ActLook& a)
{
    // Rows ask for the same few labels thousands of times.
    static QHash<QString, QSizeF> cache;
    // Starts at a value no real scale has, so the first call sets it. Cached sizes are in scaled
    // pixels and become wrong when the scale changes, hence the clearing below.
    static double scale = -1;
    if (scale != look::scale()) {
        cache.clear();
        scale = look::scale();
    }
    // Holds just what affects the size: label, count and lead. Colours are left out, so buttons
    // that differ only in colour share an entry; a new field that changes the width must be added
    // here.
    const QString key =
        a.label + QLatin1Char('|') + QString::number(a.count) + QLatin1Char('|') + QString::number(int(a.lead));
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QFontMetricsF fm(look::font(12, 700));
    double w = dp(10) * 2 + fm.horizontalAdvance(a.label);
    // The lead takes its own width, 10 for a spinner or 8 for a dot, plus a gap of 6. paintAct
    // moves its x by the same amounts.
    if (a.lead != ActLook::none)
        w += dp(a.lead == ActLook::spinner ? 10 : 8) + dp(6);
    // A count of zero or less takes no room. The pill is at least as wide as it is high: at scale
    // 1 a digit 6 wide gives max(18, 6 + 10) = 18, plus the gap of 6, so 24 in all.
    if (a.count > 0)
        w += dp(6) +
            std::max(dp(18), QFontMetricsF(look::font(10, 800)).horizontalAdvance(QString::number(a.count)) + dp(10));
    // The height allows for the 18 unit pill even without a count, so buttons with and without one
    // line up in a row.
    const QSizeF size(w, std::max(fm.height(), dp(18)) + dp(12));
    cache.insert(key, size);
    return size;
}

// Draws from left to right with x as the running position: padding, lead, label, count. It does
// not clip or shrink, so r should have at least the size actSize gives. The painter's state is
// saved and restored, which lets a caller paint many in turn.
void paintAct(QPainter& p, const QRectF& r, const ActLook& a, double spinPhase)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(a.bg);
    // Without a border colour the outline is the text colour at a quarter of its own opacity: an
    // alpha of 0.8 gives 0.2.
    p.setPen(QPen(a.border.isValid() ? a.border : withOpacity(a.fg, 0.25 * a.fg.alphaF()), dp(1)));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), dp(8), dp(8));
    double x = r.left() + dp(10);
    if (a.lead == ActLook::spinner) {
        Spinner::paintFrame(p, QRectF(x, r.center().y() - dp(5), dp(10), dp(10)), dp(1.6), a.fg, spinPhase);
        x += dp(10) + dp(6);
    } else if (a.lead != ActLook::none) {
        p.setPen(Qt::NoPen);
        p.setBrush(a.lead == ActLook::dotLive ? argb(0xFF059669) : argb(0xFF94A3B8));
        p.drawEllipse(QRectF(x, r.center().y() - dp(4), dp(8), dp(8)));
        x += dp(8) + dp(6);
    }
    const QFont f = look::font(12, 700);
    p.setFont(f);
    p.setPen(a.fg);
    const double tw = QFontMetricsF(f).horizontalAdvance(a.label);
    // The extra pixel keeps rounding from cutting off the last letter; x moves on by the measured
    // width alone.
    p.drawText(QRectF(x, r.top(), tw + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, a.label);
    x += tw;
    if (a.count > 0) {
        const QFont cf = look::font(10, 800);
        const QString n = QString::number(a.count);
        // Must stay the same formula as in actSize, or the pill runs past the button's edge.
        const double w = std::max(dp(18), QFontMetricsF(cf).horizontalAdvance(n) + dp(10));
        const QRectF pill(x + dp(6), r.center().y() - dp(9), w, dp(18));
        p.setPen(Qt::NoPen);
        p.setBrush(a.fg);
        p.drawRoundedRect(pill, dp(9), dp(9));
        p.setPen(Qt::white);
        p.setFont(cf);
        p.drawText(pill, Qt::AlignCenter, n);
    }
    p.restore();
}

ActButton::ActButton(ActLook look, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _look(std::move(look))
{
    setText(_look.label);
    // Without an onTap the button is for display: it keeps the arrow cursor and connects nothing.
    setCursor(onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

// toSize rounds to the nearest pixel and may round down, so 60.4 would become 60; the added pixel
// makes it 61 and the content still fits.
QSize ActButton::sizeHint() const { return actSize(_look).toSize() + QSize(1, 1); }

void ActButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // No spin phase is passed, so a spinner lead is drawn at the default phase and does not turn
    // here.
    paintAct(p, QRectF(rect()), _look);
}

// ---------------------------------------------------------------- inputs

QString numericOnly(const QString& text, bool minus)
{
    // Filters characters and does not check the number: "1,250.50" becomes "1250.50", while
    // "1.2.3" passes unchanged. isDigit also accepts digits of other scripts, so the bound of 128
    // limits it to ASCII. A minus is kept at whatever position it stands.
    QString out;
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            out += c;
        else if (c == QLatin1Char('.') || (minus && c == QLatin1Char('-')))
            out += c;
    return out;
}

TextField* input(const InputStyle& s, QWidget* parent)
{
    const Mgr m = Mgr::of(parent);
    FieldDecoration d;
    d.dense = true;
    d.radius = 10;
    d.contentPadding = QMarginsF(12, s.strong ? 14 : 10, 12, s.strong ? 14 : 10);
    d.hint = s.hint;
    d.hintColor = m.muted();
    d.textColor = m.ink();
    d.textSize = s.strong ? 16 : 14;
    d.textWeight = s.strong || s.tone == QLatin1String("amber") ? 700 : 500;
    d.borderWidth = s.strong ? 2 : 1;
    d.fill = m.dark ? argb(0xFF111827) : argb(0xFFFFFFFF);
    d.border = m.fieldLine();
    d.focusedBorder = argb(0xFF2563EB);
    // An unknown or empty tone keeps the neutral colours set above. Blue sets no focus border
    // because the default is already that blue.
    if (s.tone == QLatin1String("green")) {
        d.fill = m.dark ? withOpacity(0xFF059669, 0.16) : argb(0xFFECFDF5);
        d.border = withOpacity(0xFF059669, 0.35);
        d.focusedBorder = argb(0xFF059669);
    } else if (s.tone == QLatin1String("blue")) {
        d.fill = m.dark ? withOpacity(0xFF2563EB, 0.16) : argb(0xFFEFF4FF);
        d.border = withOpacity(0xFF2563EB, 0.35);
    } else if (s.tone == QLatin1String("amber")) {
        d.fill = m.dark ? withOpacity(0xFFD97706, 0.16) : argb(0xFFFFF7E6);
        d.border = withOpacity(0xFFD97706, 0.35);
        d.focusedBorder = argb(0xFFD97706);
    }
    if (s.centred)
        d.textAlignment = Qt::AlignHCenter;
    auto* f = new TextField(d, parent);
    // Dimming is only visual: the field is not disabled and can still be edited.
    if (s.dim) {
        auto* e = new QGraphicsOpacityEffect(f);
        e->setOpacity(0.5);
        f->setGraphicsEffect(e);
    }
    if (!s.text) {
        f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        ScanRefusal::guard(f);
        const bool minus = s.minus;
        // textEdited fires for the user's edits only, so a value set by program is not filtered
        // here.
        QObject::connect(f, &QLineEdit::textEdited, f, [f, minus](const QString& t) {
            const QString clean = numericOnly(t, minus);
            if (clean == t)
                return;
            // Moves the cursor back by the number of characters dropped before it. With "12a3" and
            // the cursor after the a, the left part shrinks from 3 characters to 2, so the cursor
            // goes from 3 to 2 and stays between 2 and 3.
            const int cursor = f->cursorPosition() -
                (t.left(f->cursorPosition()).size() - numericOnly(t.left(f->cursorPosition()), minus).size());
            f->setText(clean);
            f->setCursorPosition(std::max(0, cursor));
            // setText emits textChanged but not textEdited, so listeners are told of the cleaned
            // text by hand. This handler is called again too and returns at once, as the text is
            // now clean.
            Q_EMIT f->textEdited(clean);
        });
    }
    return f;
}

QString captionHtml(const QString& text, const QColor& colour, bool req, const QString& small)
{
    const Mgr m = Mgr::of();
    const QColor c = colour.isValid() ? colour : (m.dark ? argb(0xFFCBD5E1) : argb(0xFF334155));
    // Text and small print are escaped, so a "<" in them is shown and not read as markup. Both
    // values go into one arg call, which keeps a "%2" inside the text from being taken for a
    // placeholder.
    QString html = QStringLiteral("<span style='color:%1'>%2</span>").arg(c.name(), text.toHtmlEscaped());
    if (req)
        html += QStringLiteral("<span style='color:%1'> *</span>").arg(m.red().name());
    if (!small.isEmpty())
        html += QStringLiteral("<span style='color:%1; font-weight:400'> %2</span>")
                    .arg(m.muted().name(), small.toHtmlEscaped());
    return html;
}

RoundBox::RoundBox(QColor fill, QColor border, double radius, QWidget* parent, double borderWidth)
    : QWidget(parent), _fill(fill), _border(border), _radius(radius), _borderWidth(borderWidth)
{
}

void RoundBox::setColours(QColor fill, QColor border)
{
    _fill = fill;
    _border = border;
    update();
}

void RoundBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A fully transparent border means no pen at all, and then no inset either, so the fill
    // reaches the edge.
    p.setPen(_border.alpha() ? QPen(_border, dp(_borderWidth)) : Qt::NoPen);
    p.setBrush(_fill);
    // A stroke is centred on its path, so half its width is taken off each side: a border 2 wide
    // moves the path in by 1 and stays inside the widget.
    const double in = _border.alpha() ? dp(_borderWidth) / 2 : 0;
    p.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), dp(_radius), dp(_radius));
}

QLabel* plainText(const QString& text, double size, int weight, const QColor& colour, QWidget* parent)
{
    return look::textLabel(text, size, weight, colour, parent);
}

QLabel* caption(const QString& text, const QColor& colour, bool req, const QString& small, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::RichText);
    l->setText(captionHtml(text, colour, req, small));
    // Screen readers get the bare text, without the star, the small print or the markup. It stays
    // as set here when a caller later replaces the label's text with a new captionHtml.
    l->setAccessibleName(text);
    l->setFont(look::font(12, 700));
    l->setContentsMargins(0, 0, 0, dpi(5));
    return l;
}

QWidget* field(QLabel* caption, QWidget* input, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Adding to the layout makes w the parent of both widgets, so they are deleted with it
    // whatever parent they were created with.
    col->addWidget(caption);
    col->addWidget(input);
    return w;
}

QWidget* grid2(QWidget* a, QWidget* b, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(dpi(10));
    // Equal stretch shares the width evenly, and top alignment keeps a shorter cell level with the
    // start of its neighbour when a caption wraps.
    row->addWidget(a, 1, Qt::AlignTop);
    row->addWidget(b, 1, Qt::AlignTop);
    return w;
}

// ---------------------------------------------------------------- check row

CheckRow::CheckRow(const QString& text, const QString& note, bool orange, QWidget* parent)
    : QAbstractButton(parent), _note(note), _orange(orange)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CheckRow::sizeHint() const { return {dpi(200), dpi(44)}; }

void CheckRow::paintEvent(QPaintEvent*)
{
    const Mgr m = Mgr::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(_orange ? (m.dark ? withOpacity(0xFFEA580C, 0.12) : argb(0xFFFFF4EC)) : m.neutralSoft());
    p.setPen(QPen(_orange ? argb(0xFFFED7AA) : m.line(), dp(1)));
    p.drawRoundedRect(r, dp(10), dp(10));
    // The box is 22 wide but drawn 2 in from each side, so the visible square is 18 and the tick
    // inside it 16.
    const QRectF box(r.left() + dp(10), r.center().y() - dp(11), dp(22), dp(22));
    const QColor tick = _orange ? argb(0xFFEA580C) : argb(0xFF2563EB);
    p.setPen(QPen(isChecked() ? tick : m.muted(), dp(2)));
    p.setBrush(isChecked() ? tick : Qt::transparent);
    p.drawRoundedRect(box.adjusted(dp(2), dp(2), -dp(2), -dp(2)), dp(4), dp(4));
    if (isChecked())
        icons::paint(p, box.adjusted(dp(3), dp(3), -dp(3), -dp(3)), QStringLiteral("check"), Qt::white);
    const QColor ink = _orange ? (m.dark ? argb(0xFFFDBA74) : argb(0xFFC2410C)) : m.ink();
    QRectF t(box.right() + dp(10), r.top(), r.right() - box.right() - dp(20), r.height());
    p.setFont(look::font(13, 600));
    p.setPen(ink);
    p.drawText(t, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!_note.isEmpty()) {
        // The note follows directly after the text with no gap added, so the text must bring its
        // own trailing space, as "Enable portion sizes " does.
        t.setLeft(t.left() + QFontMetricsF(look::font(13, 600)).horizontalAdvance(text()));
        p.setFont(look::font(13, 400));
        p.setPen(m.muted());
        p.drawText(t, Qt::AlignVCenter | Qt::AlignLeft, _note);
    }
}

// ---------------------------------------------------------------- dropdown

DropTrigger::DropTrigger(const QString& placeholder, QWidget* parent) : QWidget(parent), _placeholder(placeholder)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(placeholder);
}

void DropTrigger::setValue(const QString& value, const QString& sub, bool monoValue)
{
    _value = value;
    _sub = sub;
    _mono = monoValue;
    // The preferred height depends on the value and the second line, so the layout must be told
    // before the repaint.
    updateGeometry();
    update();
}

void DropTrigger::setOpen(bool open)
{
    _open = open;
    update();
}

// The taller 54 is used only when there are two lines to show, a value and its sub text.
QSize DropTrigger::sizeHint() const { return {dpi(200), dpi(_value.isEmpty() || _sub.isEmpty() ? 44 : 54)}; }

// Shared by the hit test and the drawing of the cross, so the touch area always matches what is
// seen. It covers the full height to be easy to hit.
QRectF DropTrigger::clearBox() const { return QRectF(width() - dp(40), 0, dp(40), height()); }

void DropTrigger::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go outside the widget cancels the press.
    if (!rect().contains(e->position().toPoint()))
        return;
    // Without a value there is no cross to press, so the same area counts as an ordinary tap. One
    // release emits cleared or tapped, not both.
    if (hasValue() && clearBox().contains(e->position()))
        Q_EMIT cleared();
    else
        Q_EMIT tapped();
}

void DropTrigger::paintEvent(QPaintEvent*)
{
    const Mgr m = Mgr::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(hasValue() ? (m.dark ? withOpacity(0xFF2563EB, 0.6) : withOpacity(0xFFEFF4FF, 0.6)) : m.card());
    const bool blue = _open || hasValue();
    p.setPen(QPen(blue ? argb(0xFF2563EB) : m.fieldLine(), dp(_open ? 2 : 1)));
    p.drawRoundedRect(r, dp(10), dp(10));
    // The right inset of 40 equals the width of clearBox and keeps the text area clear of the
    // cross or the arrow.
    const QRectF text = r.adjusted(dp(12), dp(6), -dp(40), -dp(6));
    if (hasValue()) {
        p.setPen(m.ink());
        p.setFont(_mono ? mono(14, 700) : look::font(14, 700));
        if (_sub.isEmpty()) {
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, _value);
        } else {
            p.drawText(text, Qt::AlignTop | Qt::AlignLeft, _value);
            p.setPen(m.muted());
            p.setFont(look::font(11, 500));
            p.drawText(text, Qt::AlignBottom | Qt::AlignLeft,
                       QFontMetricsF(p.font()).elidedText(_sub, Qt::ElideRight, text.width()));
        }
        p.setPen(m.muted());
        p.setFont(look::font(15, 600));
        p.drawText(clearBox(), Qt::AlignCenter, QString::fromUtf8("\u2715"));
    } else {
        QColor hint = m.muted();
        hint.setAlphaF(0.8);
        p.setPen(hint);
        p.setFont(look::font(14, 500));
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, _placeholder);
        icons::paint(p, QRectF(width() - dp(32), height() / 2.0 - dp(10), dp(20), dp(20)),
                     QStringLiteral("expand_more"), m.muted());
    }
}

DropMenu::DropMenu(const QString& hint, QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(dpi(8), dpi(8), dpi(8), dpi(8));
    col->setSpacing(dpi(6));
    InputStyle s;
    s.hint = hint;
    s.text = true;
    _search = input(s, this);
    col->addWidget(_search);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent, as setWidget below hands it over to the scroll area.
    _list = new QWidget;
    _list->setAutoFillBackground(false);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    _scroll->setWidget(_list);
    _scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(_scroll);
    // textChanged also fires when the search text is set by program, so such a change is reported
    // as a query too.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) { Q_EMIT queryChanged(t); });
    connect(_search, &QLineEdit::returnPressed, this, [this] { Q_EMIT entered(); });
    // Leaves a strip of 6 above the card; paintEvent starts its rectangle below the same 6, so the
    // two values belong together.
    setContentsMargins(0, dpi(6), 0, 0);
}

// The lazy list answers while there is one, since setLazyRows empties _rows.
QList<QWidget*> DropMenu::rows() const { return _lazy ? _lazy->rows() : _rows; }

void DropMenu::setLazyRows(int count, int rowHeight, std::function<QWidget*(int index, QWidget* parent)> make)
{
    // Also deletes the LazyRows of an earlier call, which lives in this layout, so a fresh one is
    // made each time.
    clearLayout(_listLayout);
    _rows.clear();
    _lazy = new LazyRows(_list);
    _listLayout->addWidget(_lazy);
    _listLayout->addStretch(1);
    _lazy->show();
    // Fits the rows up to a cap of 280 units: at scale 1, 3 rows of 44 give 134, while 20 rows
    // would need 882 and are held at 280 with scrolling. rowHeight is in real pixels, as it is not
    // scaled here.
    _scroll->setFixedHeight(std::min(count * rowHeight + 2, dpi(280)));
    // Laid out at once: the rows in sight are made at their width now.
    _listLayout->activate();
    _lazy->setRows(count, rowHeight, std::move(make));
}

void DropMenu::setRows(const QList<QWidget*>& rows)
{
    // Schedules the former rows for deletion, so a widget passed in an earlier call must not be
    // passed again.
    clearLayout(_listLayout);
    // The lazy list has just been given up for deletion with the other contents, and rows() tests
    // this pointer to choose its answer.
    _lazy = nullptr;
    _rows = rows;
    int h = 0;
    for (QWidget* r : rows) {
        _listLayout->addWidget(r);
        r->show();
        // Rows may differ in height here, so their hints are added up instead of multiplying one
        // height.
        h += r->sizeHint().height();
    }
    // The stretch takes up spare height below the rows. clearLayout removes it with them, so it is
    // added on each filling.
    _listLayout->addStretch(1);
    _scroll->setFixedHeight(std::min(h + 2, dpi(280)));
}

void DropMenu::paintEvent(QPaintEvent*)
{
    const Mgr m = Mgr::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, dp(6) + 1, -1, -1);
    p.setBrush(m.card());
    p.setPen(QPen(m.line(), dp(1)));
    p.drawRoundedRect(r, dp(12), dp(12));
}

// onTap is called without a check, so it must hold a function, unlike the one given to ActButton.
// The child and side widgets become part of the button through its layout.
DropItem::DropItem(QWidget* child, QWidget* side, bool picked, bool add, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _picked(picked), _add(add)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(dpi(12), dpi(9), dpi(12), dpi(9));
    row->setSpacing(dpi(8));
    // Lets presses fall through to the button; otherwise the child could take them, and the row
    // would not react where its text stands.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(child, 1);
    if (side) {
        side->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(side, 0, Qt::AlignVCenter);
    }
    connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QSize DropItem::sizeHint() const { return layout()->sizeHint(); }

void DropItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_picked)
        p.fillRect(rect(), withOpacity(0xFF10B981, 0.10));
    if (_add)
        p.fillRect(QRectF(0, height() - 1, width(), 1), withOpacity(0xFF10B981, 0.40));
}

// Empties a layout, nested ones included, but leaves the layout itself in place for refilling.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, which lets a row's own click handler rebuild the
            // list it stands in. Hiding at once keeps the old row from showing until then.
            w->hide();
            w->deleteLater();
        } else if (QLayout* l = item->layout())
            clearLayout(l);
        // takeAt passes ownership of the item to the caller. For a nested layout the item is that
        // layout, so it is deleted here after its contents were cleared.
        delete item;
    }
}

}  // namespace stockui
