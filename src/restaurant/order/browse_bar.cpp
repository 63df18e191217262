/*
 * Builds the catalogue's search field and the scrolling strip of category pills, and keeps both in
 * step with the screen state. Typing and taps leave as signals; the bar itself does not change the
 * query or the selected category. refresh() then reads the state back into the field, the count
 * badge and the pills, so it has to run after a change for the bar to show it. Only the field's
 * focus is written straight to the state.
 */
#include "restaurant/order/browse_bar.h"

#include "core/colour.h"
#include "look/horizontal_wheel.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/my_custom_scroll_behavior.h"
#include "look/restaurant_glass.h"
#include "look/see_through_scroll.h"
#include "look/theme.h"
#include "restaurant/model/res_pos_screen_state.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Shared by the selected pills, the count badge, the border of an active search and the diet marks
// that are not veg, so a change here shows in all of them.
constexpr quint32 kBrowseAccent = 0xFFE5303B;
constexpr quint32 kVeg = 0xFF12B76A;
}  // namespace

// Draws nothing for None. The painter's pen, brush and hints are restored at the end, so callers
// can go on with their own.
void paintDietMark(QPainter& p, const QPointF& topLeft, DietMark diet, double side)
{
    if (diet == DietMark::None)
        return;
    const QColor c = colour::argb(diet == DietMark::Veg ? kVeg : kBrowseAccent);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(topLeft, QSizeF(look::dp(side), look::dp(side)));
    p.setPen(QPen(c, look::dp(1.4)));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.4 pen, so at scale 1 the outline stays inside the box. The dot below
    // keeps its radius of 2 whatever the side.
    p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), look::dp(3), look::dp(3));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(box.center(), look::dp(2), look::dp(2));
    p.restore();
}

// The All pill has no diet mark, and its label differs from its code: it shows "All items" while
// code() stays what was passed in.
CategoryPill::CategoryPill(const QString& code, bool allItems, QWidget* parent)
    : QAbstractButton(parent), _code(code), _allItems(allItems),
      _diet(allItems ? DietMark::None : CatalogueIndex::_skuDietDot(code))
{
    setText(allItems ? QStringLiteral("All items") : code);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(look::dpi(32));
    setAccessibleName(text());
}

void CategoryPill::setLook(bool selected, bool dark)
{
    // refresh() calls this on every pill each time; only those whose look changed are repainted.
    if (selected == _selected && dark == _dark)
        return;
    _selected = selected;
    _dark = dark;
    update();
}

QSize CategoryPill::sizeHint() const
{
    // The lead is the icon of 16 or the mark of 10, each with a gap of 6, as paintEvent advances
    // x. The name is measured at weight 800 though an unselected pill draws it at 700, so
    // selecting a pill does not change its width and shift the row.
    const double lead = _allItems ? look::dp(22) : (_diet != DietMark::None ? look::dp(16) : 0);
    const double w = QFontMetricsF(look::font(12.5, 800)).horizontalAdvance(text()) + lead + look::dp(28);
    return QSize(int(std::ceil(w)), look::dpi(32));
}

void CategoryPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor accent = colour::argb(kBrowseAccent);
    QColor fill = glassCardColor(_dark), border = glassBorderColor(_dark);
    QColor text = ResPosScreenState::_onTint(accent, _dark);
    if (_selected) {
        // A selected All pill inverts against the theme, near white on dark and near black on
        // light, with its text colour swapped to match. A selected category takes the accent with
        // white text.
        fill = _allItems ? (_dark ? QColor(255, 255, 255, 235) : QColor(0x1D, 0x21, 0x29)) : accent;
        border = fill;
        text = _allItems && _dark ? QColor(0x1D, 0x21, 0x29) : QColor(Qt::white);
    } else if (!_allItems) {
        text = _dark ? QColor(255, 255, 255, 220) : QColor(0x1D, 0x21, 0x29);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = look::dp(14);
    if (_allItems) {
        icons::paint(p, QRectF(x, (height() - look::dp(16)) / 2, look::dp(16), look::dp(16)),
                     QStringLiteral("grid_view"), text);
        x += look::dp(22);
    } else if (_diet != DietMark::None) {
        // The mark can have the same red as the selected fill and would vanish on it, so a white
        // plate goes underneath, 2 larger than the mark on each side.
        if (_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(x - look::dp(2), (height() - look::dp(14)) / 2, look::dp(14), look::dp(14)),
                              look::dp(4), look::dp(4));
        }
        paintDietMark(p, QPointF(x, (height() - look::dp(10)) / 2), _diet);
        x += look::dp(16);
    }
    p.setFont(look::font(12.5, _selected ? 800 : 700));
    p.setPen(text);
    p.drawText(QRectF(x, 0, width() - x - look::dp(12), height()), Qt::AlignVCenter | Qt::AlignLeft, this->text());
}

BrowseBar::BrowseBar(ResPosScreenState& state, QWidget* parent) : QWidget(parent), s(state)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(look::dpi(8));
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("catalogue-search"));
    _search->setPlaceholderText(QStringLiteral("Search a product by name or SKU…"));
    _search->setInputMethodHints(Qt::ImhNoPredictiveText);
    _search->setFont(look::font(14, 600));
    _search->setMinimumHeight(look::dpi(44));
    _search->setClearButtonEnabled(false);
    _search->installEventFilter(this);
    _search->addAction(icons::icon(QStringLiteral("search"), colour::argb(0xFF8A8F98), look::dpi(20)),
                       QLineEdit::LeadingPosition);
    // A child of the field outside any layout, so its place is set by hand, in eventFilter() when
    // the field resizes and in refresh() when the count changes.
    _badge = new QWidget(_search);
    auto* b = new QHBoxLayout(_badge);
    b->setContentsMargins(0, 0, look::dpi(6), 0);
    b->setSpacing(look::dpi(4));
    _found = new QLabel(_badge);
    _found->setFont(look::font(11.5, 800));
    _found->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:%2px;padding:2px %3px;")
                              .arg(colour::argb(kBrowseAccent).name())
                              .arg(look::dpi(9))
                              .arg(look::dpi(8)));
    _clear = new QToolButton(_badge);
    _clear->setAutoRaise(true);
    _clear->setToolTip(QStringLiteral("Clear search"));
    _clear->setAccessibleName(QStringLiteral("Clear search"));
    _clear->setCursor(Qt::PointingHandCursor);
    _clear->setIcon(icons::icon(QStringLiteral("close"), colour::argb(0xFF8A8F98), look::dpi(18)));
    b->addWidget(_found);
    b->addWidget(_clear);
    _badge->hide();
    // textEdited comes from the user's edits only, so the setText() in refresh() does not send the
    // query out again.
    connect(_search, &QLineEdit::textEdited, this, &BrowseBar::queryEdited);
    connect(_clear, &QToolButton::clicked, this, [this] {
        // clear() does not raise textEdited either, so the empty query is announced by hand.
        _search->clear();
        Q_EMIT queryEdited(QString());
    });
    col->addWidget(_search);

    _area = new QScrollArea(this);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setWidgetResizable(true);
    _area->setFixedHeight(look::dpi(kBarHeight));
    _strip = new QWidget;
    _row = new QHBoxLayout(_strip);
    _row->setContentsMargins(look::dpi(2), look::dpi(3), look::dpi(2), look::dpi(3));
    _row->setSpacing(look::dpi(8));
    _all = new CategoryPill(QStringLiteral("All"), true, _strip);
    connect(_all, &QAbstractButton::clicked, this, &BrowseBar::allItemsTapped);
    _row->addWidget(_all);
    // The stretch stays last and keeps the pills to the left; refresh() inserts the category pills
    // ahead of it.
    _row->addStretch(1);
    look::setSeeThroughWidget(_area, _strip);
    MyCustomScrollBehavior::apply(_area);
    HorizontalWheel::apply(_area);
    col->addWidget(_area);
}

bool BrowseBar::eventFilter(QObject* o, QEvent* e)
{
    if (o == _search) {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
            s.searchFocus = e->type() == QEvent::FocusIn;
        if (e->type() == QEvent::Resize) {
            _badge->adjustSize();
            _badge->move(_search->width() - _badge->width() - look::dpi(4), (_search->height() - _badge->height()) / 2);
        }
    }
    // The base class answers false, so the field still handles the events seen here.
    return QWidget::eventFilter(o, e);
}

void BrowseBar::setOneRow(bool oneRow)
{
    // The column built in the constructor is turned in place, with no widget moved to another
    // layout. Side by side, search and strip share the width 2 to 3: of 508, less the gap of 8,
    // about 200 and 300 where their minimum widths allow. Stacked, the stretch and alignment are
    // reset.
    auto* box = static_cast<QBoxLayout*>(layout());
    box->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    box->setStretchFactor(_search, oneRow ? 2 : 0);
    box->setStretchFactor(_area, oneRow ? 3 : 0);
    box->setAlignment(_area, oneRow ? Qt::AlignVCenter : Qt::Alignment());
}

void BrowseBar::restyleSearch()
{
    const bool dark = theme::isDark();
    const bool active = !s.searchQuery.isEmpty();
    // A style sheet costs a few milliseconds: set only when the look changes.
    const int key = (active ? 2 : 0) + (dark ? 1 : 0);
    // The key packs both inputs: a query in the dark theme gives 3, an empty one in the light
    // theme 0. Anything else the sheet comes to depend on must go into the key, or its change will
    // not show.
    if (key == _styleKey)
        return;
    _styleKey = key;
    const QColor border = active ? colour::argb(kBrowseAccent) : glassFieldEdge(dark);
    // With a query, the wide right padding keeps typed text from running under the badge.
    const int right = active ? look::dpi(150) : look::dpi(12);
    _search->setStyleSheet(
        QStringLiteral(
            "QLineEdit{color:%1;background:%2;border:%3px solid %4;border-radius:%5px;padding:0 %6px 0 %7px;}")
            .arg((dark ? QColor(Qt::white) : QColor(0x15, 0x15, 0x1C)).name(QColor::HexArgb),
                 glassCardColor(dark).name(QColor::HexArgb))
            .arg(active ? 2 : 1)
            .arg(border.name(QColor::HexArgb))
            .arg(look::dpi(14))
            .arg(right)
            .arg(look::dpi(6)));
    _search->ensurePolished();  // the style sheet sets the palette when it polishes
    QPalette pal = _search->palette();
    pal.setColor(QPalette::PlaceholderText, glassFieldHint(dark));
    _search->setPalette(pal);
}

void BrowseBar::refresh(int mainCount)
{
    const bool dark = theme::isDark();
    // Set only when it differs, since setText() moves the cursor to the end and would disturb
    // someone typing in the middle.
    if (_search->text() != s.searchQuery)
        _search->setText(s.searchQuery);
    const bool active = !s.searchQuery.isEmpty();
    _found->setText(QString::number(mainCount) + QStringLiteral(" found"));
    _badge->setVisible(active);
    _badge->adjustSize();
    _badge->move(_search->width() - _badge->width() - look::dpi(4), (_search->height() - _badge->height()) / 2);
    restyleSearch();
    const QStringList& codes = s.catalogue().categories();
    // The pills are rebuilt only when the codes or their order change; otherwise just their look
    // is updated below.
    if (codes != _codes) {
        for (CategoryPill* p : std::as_const(_pills)) {
            _row->removeWidget(p);
            // Deleted later, not at once, because a refresh may run inside the click of the very
            // pill it removes.
            p->deleteLater();
        }
        _pills.clear();
        _codes = codes;
        // Index 0 is the All pill. Codes A and B go in at 1 and 2, which pushes the stretch to 3.
        int at = 1;
        for (const QString& code : codes) {
            auto* pill = new CategoryPill(code, false, _strip);
            connect(pill, &QAbstractButton::clicked, this, [this, code] { Q_EMIT categoryTapped(code); });
            _row->insertWidget(at++, pill);
            _pills << pill;
        }
    }
    _all->setLook(s.showAllItems && s.selectedCategory == QLatin1String("All"), dark);
    for (CategoryPill* p : std::as_const(_pills))
        p->setLook(p->code() == s.selectedCategory, dark);
}

// Finds category pills only: the All pill is not in _pills. Null for a code that is not in the
// current list.
CategoryPill* BrowseBar::pillFor(const QString& code) const
{
    for (CategoryPill* p : _pills)
        if (p->code() == code)
            return p;
    return nullptr;
}

void BrowseBar::scrollToCategory(const QString& code)
{
    QScrollBar* bar = _area->horizontalScrollBar();
    int target = 0;
    if (code != QLatin1String("All")) {
        CategoryPill* pill = pillFor(code);
        if (!pill)
            return;
        // The strip is brought to the size of its row before the pill's position is read from it.
        _strip->adjustSize();
        // Centres the pill in the view: a centre at 700 in a view 400 wide gives 500. One at 120
        // gives -80, which the bounds below raise to the bar's minimum.
        target = pill->geometry().center().x() - _area->viewport()->width() / 2;
    }
    // No start value is set, so the scroll begins wherever the bar stands. The animation deletes
    // itself when it stops, and goes with the bar if that is destroyed first.
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setEndValue(qBound(bar->minimum(), target, bar->maximum()));
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
