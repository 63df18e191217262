/*
 * Draws a select field and opens a searchable list of codes below it. A tap runs _show(), which
 * builds a Panel, places it in an anchored overlay and runs _anim; typing goes through
 * _setSearch() to Panel::rebuild(), and choosing a row goes through _pick() to the owner's
 * callback and then _hide(). _open stays true from _show() until the closing animation has ended,
 * with _closing marking that last stretch, and both steer what a tap, a timer or an animation end
 * may do. The field never stores a picked code itself: the owner hands it back through setValue()
 * or setSettings().
 */
#include "look/retail_search_dropdown.h"

#include "core/colour.h"
#include "look/anchored_panel.h"
#include "look/curves.h"
#include "look/icons.h"
#include "look/lazy_rows.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_glass.h"
#include "look/retail_search_dropdown_parts.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "look/tap_outside.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace retail;
using namespace retail_pick;
using look::dp;
using look::dpi;

namespace {
constexpr int kOpenMs = 260;
constexpr int kCloseMs = 180;
constexpr int kLookMs = 220;
constexpr int kArrowMs = 240;
constexpr int kRowFillMs = 160;

// The panel's box shadow reaches below the box; the panel keeps room for it.
BoxShadow panelShadow(bool dark)
{
    return {QColor::fromRgba(dark ? 0x80000000 : 0x1F000000), QPointF(0, dp(16)), dp(34), 0};
}
int shadowRoom(bool dark)
{
    const BoxShadow s = panelShadow(dark);
    // The downward offset adds to the shadow's reach, and rounding up keeps a last partial pixel
    // from being cut off.
    return int(std::ceil(shadow::reach(s) + s.offset.y()));
}
}  // namespace

namespace retail_dropdown {

// One list row: hover and selection fills, the code, its count badge and a check.
class HoverRow : public TapBox {
public:
    HoverRow(bool selected, bool dark, QWidget* parent) : TapBox(parent), _selected(selected), _dark(dark)
    {
        _fill = new QVariantAnimation(this);
        _fill->setDuration(kRowFillMs);
        _fill->setEasingCurve(curves::linear());
        connect(_fill, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Begins at the resting colour, so a new selected row is filled from its first paint
        // instead of fading in.
        _current = target();
    }

protected:
    void hoverChanged() override
    {
        const QColor to = target();
        if (!Navigator::animationsEnabled()) {
            _current = to;
            update();
            return;
        }
        // The fade starts from the colour last painted, so a pointer that leaves halfway through
        // does not make the fill jump.
        _fill->stop();
        _fill->setStartValue(_current);
        _fill->setEndValue(to);
        _fill->start();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (_fill->state() == QAbstractAnimation::Running)
            _current = _fill->currentValue().value<QColor>();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_current);
        // The fill starts 2 px below the top of the row, which leaves a gap between the fills of
        // neighbouring rows. row() adds the same 2 px to its top margin.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, dp(2), 0, 0), dp(11), dp(11));
    }

private:
    QColor target() const
    {
        if (_selected)
            return QColor::fromRgba(_dark ? 0x2910B981 : 0x1A10B981);
        if (isHovered())
            return QColor::fromRgba(_dark ? 0x0DFFFFFF : 0xFFF3F7F5);
        return QColor(0, 0, 0, 0);
    }
    bool _selected;
    bool _dark;
    QColor _current;
    QVariantAnimation* _fill;
};

// The drop-down panel's box with its search box and list. While the panel
// opens or closes it draws a snapshot of its content along the animation.
class Panel : public QWidget {
public:
    Panel(RetailSearchDropdown* field) : QWidget(nullptr), _field(field), _dark(field->_s.dark)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        _live = new QWidget(this);
        auto* outer = new QVBoxLayout(this);
        // The bottom margin is the strip the shadow falls into. _live therefore covers just the
        // visible box, and paintEvent() takes the box from its geometry.
        outer->setContentsMargins(0, 0, 0, shadowRoom(_dark));
        outer->addWidget(_live);
        auto* col = new QVBoxLayout(_live);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        _search = new SearchField(_dark, field->_s.searchHint, 17, 13, false, _live);
        _search->setFixedHeight(dpi(40));
        auto* searchWrap = new QHBoxLayout();
        searchWrap->setContentsMargins(dpi(10), dpi(10), dpi(10), dpi(6));
        searchWrap->addWidget(_search);
        col->addLayout(searchWrap);
        _scroll = new QScrollArea(_live);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list refuses focus so that the keyboard stays with the search box while the user
        // scrolls.
        _scroll->setFocusPolicy(Qt::NoFocus);
        _scroll->viewport()->setAutoFillBackground(false);
        auto* listWrap = new QHBoxLayout();
        listWrap->setContentsMargins(dpi(6), 0, dpi(6), dpi(8));
        listWrap->addWidget(_scroll);
        col->addLayout(listWrap, 1);
        _effect = new QGraphicsOpacityEffect(_live);
        // The effect has two uses: at opacity 0 it hides the live content while the snapshot is
        // drawn, and its enabled state is what animating() reports.
        _effect->setEnabled(false);
        _live->setGraphicsEffect(_effect);

        connect(_search->edit, &QLineEdit::textChanged, this, [this](const QString& t) { _field->_setSearch(t); });
        // Enter takes the first match. With an empty search that is the first option, not the row
        // that clears the value.
        connect(_search->edit, &QLineEdit::returnPressed, this, [this] {
            const QStringList m = _field->_matches();
            if (!m.isEmpty())
                _field->_pick(m.first());
        });
        // The filter sees Escape before the line edit does.
        _search->edit->installEventFilter(this);
        rebuild();
    }

    QLineEdit* searchEdit() const { return _search->edit; }

    // Rows for the current search text and settings.
    void rebuild()
    {
        // A complete new list is built and swapped in at the end; the one thing carried over from
        // earlier builds is the measured row height.
        const auto& s = _field->_s;
        auto* list = new QWidget();
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        const QColor muted = mutedText(_dark);
        const QColor primary = primaryText(_dark);
        const QStringList matches = _field->_matches();
        // Tap handlers hold the field through a QPointer, so a tap that arrives after the field is
        // gone does nothing.
        QPointer<RetailSearchDropdown> field(_field);
        // Trimmed as in _matches(), so a search of nothing but spaces still counts as empty and
        // keeps this row.
        if (_field->_search.trimmed().isEmpty())
            col->addWidget(row(
                s.allLabel,
                [field] {
                    if (field)
                        field->_pick(std::nullopt);
                },
                !s.value, muted, primary, std::nullopt, true));
        if (!matches.isEmpty()) {
            // Only the rows in and near view exist; a keystroke makes a screenful, not one per code.
            auto makeRow = [this, field, matches, muted, primary](int i, QWidget* parent) -> QWidget* {
                // Settings are read when a row is made, while matches was copied when the list was
                // built. The index i thus refers to the list as built, even if the options have
                // changed since.
                const auto& st = _field->_s;
                const QString code = matches.at(i);
                // countOf is called just for rows that are made, not for the whole list; without a
                // countOf the badge gets 0.
                QWidget* r = row(
                    code,
                    [field, code] {
                        if (field)
                            field->_pick(code);
                    },
                    st.value && *st.value == code, muted, primary, st.countOf ? st.countOf(code) : 0, false);
                r->setParent(parent);
                return r;
            };
            auto* rows = new LazyRows(list);
            // The first match is built once as a sample to learn the height, which is then used
            // for all rows. Polishing comes first because the style can still change fonts and so
            // the size hint. A row whose height depended on its code would break this.
            if (_rowHeight <= 0) {
                QWidget* sample = makeRow(0, rows);
                sample->ensurePolished();
                _rowHeight = sample->sizeHint().height();
                delete sample;
            }
            rows->setRows(int(matches.size()), _rowHeight, makeRow);
            col->addWidget(rows);
        }
        if (matches.isEmpty()) {
            auto* none =
                new QLabel(QStringLiteral("No SKU matches \u201C%1\u201D").arg(_field->_search.trimmed()), list);
            none->setAlignment(Qt::AlignCenter);
            none->setFont(look::font(12.5));
            QPalette pal = none->palette();
            pal.setColor(QPalette::WindowText, muted);
            none->setPalette(pal);
            none->setContentsMargins(0, dpi(18), 0, dpi(18));
            col->addWidget(none);
        }
        // Takes up spare height, so a short list stays at the top.
        col->addStretch(1);
        // Adds up the widgets' height hints for sizeHint(); the stretch has no widget and adds
        // nothing. A narrower search therefore asks for a shorter panel.
        _listHeight = 0;
        for (int i = 0; i < col->count(); ++i)
            if (QWidget* w = col->itemAt(i)->widget())
                _listHeight += w->sizeHint().height();
        // takeWidget() hands the old list back to us, so it has to be deleted here. It is deleted
        // later because a tapped row can lead through _pick() and the owner's callback to
        // setValue() and back into this method while that row is still handling its event.
        QWidget* old = _scroll->takeWidget();
        look::setSeeThroughWidget(_scroll, list);
        if (old)
            old->deleteLater();
        updateGeometry();
        // A running animation still shows the old list's picture. The retake waits for the event
        // loop so that the new list can be laid out first.
        if (animating())
            QTimer::singleShot(0, this, [this] { snapshot(); });
    }

    QSize sizeHint() const override
    {
        // Mirrors the margins and the search box height set in the constructor: at scale 1 a 200
        // px list gives 10 + 40 + 6 + 200 + 8 = 264 plus the shadow room. A change to those
        // margins must be made here as well.
        const int h = dpi(10) + dpi(40) + dpi(6) + _listHeight + dpi(8) + shadowRoom(_dark);
        return QSize(dpi(320), h);
    }

    // The animation value changed (0 closed → 1 open).
    void setProgress(double raw, bool closing)
    {
        _raw = raw;
        _closingAnim = closing;
        // Closing counts as moving even at 1.0. A close from fully open therefore takes its
        // snapshot on the first call, before the value has begun to fall.
        const bool moving = raw < 1.0 || closing;
        if (moving && !_effect->isEnabled()) {
            snapshot();
            _effect->setOpacity(0.0);
            _effect->setEnabled(true);
        } else if (!moving && _effect->isEnabled()) {
            // Fully open: the live content shows again and the picture's memory is given back.
            _effect->setEnabled(false);
            _shot = QPixmap();
        }
        update();
    }
    bool animating() const { return _effect->isEnabled(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Plain Escape in the search box closes the panel and is swallowed, so the line edit does
        // not see it.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
            if (_field)
                _field->_hide();
            return true;
        }
        return QWidget::eventFilter(o, e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Catches Escape when the key reaches the panel itself rather than the search box.
        if (e->key() == Qt::Key_Escape) {
            if (_field)
                _field->_hide();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(_live->geometry());
        if (!animating()) {
            paintBox(p, box);
            return;
        }
        // The incoming value runs evenly in time and is eased here, by direction. On closing it
        // falls from 1 to 0 through an ease-in curve, so the box shrinks fast at first and slowly
        // at the end.
        const double c =
            _closingAnim ? curves::easeInCubic().valueForProgress(_raw) : curves::easeOutCubic().valueForProgress(_raw);
        if (c <= 0.0)
            return;
        p.setOpacity(std::clamp(c, 0.0, 1.0));
        // Slides down from 4 % of its height above and grows from its top edge.
        p.translate(0, -0.04 * box.height() * (1.0 - c));
        // Shifting the box's corner to the origin and back makes the scale hold the top edge
        // still. For a 300 px box at c = 0.5 the box is drawn 150 px tall and, from the shift
        // above, 6 px higher than its final place.
        p.translate(box.left(), box.top());
        p.scale(1.0, c);
        p.translate(-box.left(), -box.top());
        paintBox(p, box);
        if (!_shot.isNull())
            p.drawPixmap(box.topLeft(), _shot);
    }

private:
    void paintBox(QPainter& p, const QRectF& box)
    {
        const double r = dp(18);
        shadow::paint(p, box, r, panelShadow(_dark));
        p.setPen(QPen(retailBorderColor(_dark), dp(1)));
        p.setBrush(_dark ? QColor::fromRgba(0xFF111A17) : QColor(Qt::white));
        // The half-pixel inset matches half the pen width, so the border lies wholly inside the
        // box.
        p.drawRoundedRect(box.adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5)), r, r);
    }
    void snapshot()
    {
        // The effect must be off during the grab: at opacity 0 the picture would come out empty.
        // Its former state is put back, as this runs both before an animation and in the middle of
        // one.
        const bool was = _effect->isEnabled();
        _effect->setEnabled(false);
        // Leaves the picture's background see-through, so the box painted beneath it shows.
        _live->setAttribute(Qt::WA_TranslucentBackground);
        _shot = _live->grab();
        _effect->setEnabled(was);
        update();
    }

    QWidget* row(const QString& text, std::function<void()> onTap, bool selected, const QColor& muted,
                 const QColor& primary, std::optional<int> count, bool isMuted)
    {
        // Made without a parent: the "all" row gets one from the layout it is added to, the code
        // rows from makeRow.
        auto* r = new HoverRow(selected, _dark, nullptr);
        r->onTap = std::move(onTap);
        auto* lay = new QHBoxLayout(r);
        // The extra 2 at the top makes up for the fill's inset, which leaves 10 above and below
        // the text within the fill.
        lay->setContentsMargins(dpi(12), dpi(2) + dpi(10), dpi(12), dpi(10));
        lay->setSpacing(0);
        auto* label = new ElidedLabel(r);
        label->setFont(look::font(13.5, 400, isMuted ? 0 : 0.5));
        label->setTextColour(selected ? QColor::fromRgba(kDeepEmerald) : isMuted ? muted : primary);
        label->setFullText(text);
        lay->addWidget(label, 1);
        // No count means no badge, as in the "all" row; a count of 0 still makes one.
        if (count) {
            lay->addSpacing(dpi(8));
            lay->addWidget(new CountBadge(*count, _dark, r));
        }
        lay->addSpacing(dpi(8));
        // Rows that are not selected keep a fully transparent tick, so texts and badges line up
        // the same in all rows.
        QColor check = QColor::fromRgba(kDeepEmerald);
        check.setAlpha(selected ? 255 : 0);
        auto* tick = new IconView(QStringLiteral("check"), 17, check, r);
        tick->setVisible(true);
        tick->setProperty("selected", selected);
        lay->addWidget(tick);
        return r;
    }

    RetailSearchDropdown* _field;
    bool _dark;
    QWidget* _live;
    SearchField* _search;
    QScrollArea* _scroll;
    QGraphicsOpacityEffect* _effect;
    QPixmap _shot;
    // In device px; written by rebuild() and read by sizeHint().
    int _listHeight = 0;
    // 0 until the first list with a match has been measured.
    int _rowHeight = 0;
    double _raw = 1.0;
    bool _closingAnim = false;
};

// The shown value of the field: cut with an ellipsis, cross-fading on change.
class ValueLabel : public ElidedLabel {
public:
    using ElidedLabel::ElidedLabel;
};

}  // namespace retail_dropdown

using retail_dropdown::Panel;

RetailSearchDropdown::RetailSearchDropdown(Settings settings, QWidget* parent)
    : QWidget(parent), _s(std::move(settings))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(dpi(52));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Feeds the raw open value to the panel. No easing curve is set because Panel::paintEvent()
    // eases by direction; _show() and _hide() set the duration and both ends before each run.
    _anim = new QVariantAnimation(this);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (_panel)
            _panel->setProgress(v.toDouble(), _closing);
    });
    connect(_anim, &QVariantAnimation::finished, this, [this] { _onAnimEnd(); });

    _lookAnim = new QVariantAnimation(this);
    _lookAnim->setDuration(kLookMs);
    _lookAnim->setEasingCurve(curves::easeOut());
    // Equal ends give paintEvent() a valid resting value to read before _animateLook() has ever
    // run.
    _lookAnim->setStartValue(QPointF(0, 0));
    _lookAnim->setEndValue(QPointF(0, 0));
    connect(_lookAnim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _arrowAnim = new QVariantAnimation(this);
    _arrowAnim->setDuration(kArrowMs);
    _arrowAnim->setEasingCurve(curves::easeOutCubic());
    _arrowAnim->setStartValue(0.0);
    _arrowAnim->setEndValue(0.0);
    connect(_arrowAnim, &QVariantAnimation::valueChanged, this, [this] { update(); });

    auto* row = new QHBoxLayout(this);
    // Keeps the texts clear of what _paintField() draws directly: 8 + 36 + 11 = 55 on the left for
    // the icon tile and its gap, 10 + 24 = 34 on the right for the arrow.
    row->setContentsMargins(dpi(8) + dpi(36) + dpi(11), 0, dpi(10) + dpi(24), 0);
    row->setSpacing(0);
    auto* col = new QVBoxLayout();
    col->setSpacing(dpi(1));
    col->addStretch(1);
    _labelText = new QLabel(this);
    // Lets presses on the caption fall through to the field, which handles the tap.
    _labelText->setAttribute(Qt::WA_TransparentForMouseEvents);
    _labelText->setFont(look::font(9.5, 400, 1.6));
    col->addWidget(_labelText);
    _valueText = new retail_dropdown::ValueLabel(this);
    _valueText->setCrossFadeMs(kLookMs);
    col->addWidget(_valueText);
    col->addStretch(1);
    row->addLayout(col, 1);

    auto* clear = new TapBox(this);
    clear->setObjectName(QStringLiteral("clear"));
    auto* clearLay = new QHBoxLayout(clear);
    clearLay->setContentsMargins(dpi(6), dpi(6), dpi(6), dpi(6));
    clearLay->addWidget(new IconView(QStringLiteral("close"), 16, mutedText(_s.dark), clear));
    // Clearing takes the same path as picking the "all" row. If the panel is closed, the _hide()
    // at the end of _pick() does nothing.
    clear->onTap = [this] { _pick(std::nullopt); };
    _clear = clear;
    row->addWidget(_clear, 0, Qt::AlignVCenter);

    _tapGroup = TapOutside::watch(this, {this}, [this] { _hide(); });
    _applySettings();
}

RetailSearchDropdown::~RetailSearchDropdown()
{
    // The panel belongs to the field: it leaves with it.
    if (_overlay)
        _overlay->dismiss();
}

void RetailSearchDropdown::setSettings(Settings settings)
{
    _s = std::move(settings);
    _applySettings();
}

// Does not call onChanged, so an owner can use it inside that callback without starting a loop.
void RetailSearchDropdown::setValue(std::optional<QString> value)
{
    _s.value = std::move(value);
    _applySettings();
}

// Gives the overlay that holds the panel, not the Panel inside it; null while nothing is open.
QWidget* RetailSearchDropdown::panel() const { return _overlay.data(); }
QLineEdit* RetailSearchDropdown::searchBox() const { return _panel ? _panel->searchEdit() : nullptr; }

void RetailSearchDropdown::_applySettings()
{
    const QColor muted = mutedText(_s.dark);
    QPalette pal = _labelText->palette();
    pal.setColor(QPalette::WindowText, muted);
    _labelText->setPalette(pal);
    _labelText->setText(_s.label.toUpper());
    const bool hasValue = _s.value.has_value();
    _valueText->setFont(look::font(14, 400, hasValue ? 0.6 : 0));
    _valueText->setTextColour(hasValue ? primaryText(_s.dark) : muted);
    _valueText->setFullText(hasValue ? *_s.value : _s.allLabel);
    _clear->setVisible(hasValue);
    if (auto* lay = qobject_cast<QHBoxLayout*>(layout()))
        lay->setContentsMargins(dpi(8) + dpi(36) + dpi(11), 0, dpi(10) + dpi(24), 0);
    // An open panel follows at once, so a new value, option list or count shows without reopening.
    if (_panel)
        _panel->rebuild();
    update();
}

// A trimmed, case-blind substring test that keeps the options' order: " ab " finds both "AB-12"
// and "xab". A blank search returns the whole list.
QStringList RetailSearchDropdown::_matches(const QStringList& options, const QString& search)
{
    const QString q = search.trimmed().toLower();
    if (q.isEmpty())
        return options;
    QStringList out;
    for (const QString& o : options)
        if (o.toLower().contains(q))
            out << o;
    return out;
}

QStringList RetailSearchDropdown::_matches() const { return _matches(_s.options, _search); }

void RetailSearchDropdown::_show()
{
    if (isVisible() && window()) {
        // The panel gets the room below the field less 24, held between 150 and 360. In a window
        // 800 high, a field ending at 500 gives 276, one ending at 700 gives 150 instead of 76,
        // and one ending at 100 gives 360 instead of 676. If the field is not visible, the earlier
        // limit stays.
        const double bottom = look::logical(mapTo(window(), QPoint(0, height())).y());
        const double screenH = look::logical(window()->height());
        _panelMaxHeight = std::clamp(screenH - bottom - 24.0, 150.0, 360.0);
    }
    // Must come before the Panel is made, since its constructor already builds the list from
    // _search.
    _search.clear();
    _closing = false;
    _open = true;
    auto* panel = new Panel(this);
    _panel = panel;
    AnchoredPanel::Options o;
    o.width = 0;
    o.gap = dpi(8);
    // The shadow strip is part of the panel's height, so it is added on top of the limit;
    // otherwise it would eat into the list.
    o.maxHeight = dpi(_panelMaxHeight) + shadowRoom(_s.dark);
    // Outside taps are left to _tapGroup, which has the field as a member. A tap on the field is
    // then decided in mouseReleaseEvent() alone.
    o.closeOnTapOutside = false;
    _overlay = AnchoredPanel::open(this, panel, o);
    if (_overlay) {
        // Makes the overlay part of the group, so that tapping a row or the search box does not
        // count as a tap outside.
        _tapGroup->add(_overlay);
        connect(_overlay, &AnchoredPanel::closed, this, [this] {
            // The panel went without a closing animation (its host went away).
            if (!_closing && _open) {
                _open = false;
                _animateLook();
            }
        });
    }
    _anim->stop();
    if (Navigator::animationsEnabled()) {
        _anim->setDuration(kOpenMs);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        // Puts the panel at 0 before the animation starts, so it does not flash up fully open for
        // a frame.
        panel->setProgress(0.0, false);
        _anim->start();
    } else {
        panel->setProgress(1.0, false);
    }
    _animateLook();
    QPointer<RetailSearchDropdown> self(this);
    // Focus waits for the event loop. By then the panel may be closing or gone, so the state is
    // checked again.
    QTimer::singleShot(0, this, [self] {
        if (self && self->_open && !self->_closing && self->_panel && self->isVisible())
            self->_panel->searchEdit()->setFocus(Qt::PopupFocusReason);
    });
}

void RetailSearchDropdown::_hide()
{
    // Makes repeated calls harmless: Escape, an outside tap and a pick can all end up here during
    // one close.
    if (!_open || _closing)
        return;
    _closing = true;
    // A panel that is still opening closes from where it stands rather than jumping to fully open
    // first.
    const double from = _anim->state() == QAbstractAnimation::Running ? _anim->currentValue().toDouble() : 1.0;
    _anim->stop();
    // With no motion wanted, or nothing visible yet, the close is finished directly, because no
    // finished signal would come to do it.
    if (!Navigator::animationsEnabled() || from <= 0.0) {
        _onAnimEnd();
        return;
    }
    _anim->setStartValue(from);
    _anim->setEndValue(0.0);
    // The time shrinks with the distance: from 0.4 the close takes 180 × 0.4 = 72 ms. The lower
    // bound of 1 avoids a zero duration.
    _anim->setDuration(std::max(1, int(std::lround(kCloseMs * from))));
    // Tells the panel the direction before the first step, so it has its snapshot and the closing
    // curve in place.
    if (_panel)
        _panel->setProgress(from, true);
    _anim->start();
}

void RetailSearchDropdown::_onAnimEnd()
{
    // An opening has ended: the panel drops its picture and shows the live content.
    if (!_closing) {
        if (_panel)
            _panel->setProgress(1.0, false);
        return;
    }
    // Both flags are cleared before dismiss(), so the handler connected to closed in _show() finds
    // nothing left to do.
    _closing = false;
    _open = false;
    if (_overlay)
        _overlay->dismiss();
    _overlay = nullptr;
    _panel = nullptr;
    _search.clear();
    // _open turns false only at this point, so the border and the arrow start back after the panel
    // has gone, not alongside it.
    _animateLook();
}

void RetailSearchDropdown::_pick(std::optional<QString> code)
{
    if (_s.onChanged) {
        // The callback may replace the settings through setSettings(), and with them the very
        // function that is running; the copy keeps it alive until it returns.
        auto fn = _s.onChanged;
        fn(code);
    }
    _hide();
}

void RetailSearchDropdown::_setSearch(const QString& text)
{
    // Unchanged text needs no new list.
    if (text == _search)
        return;
    _search = text;
    if (_panel)
        _panel->rebuild();
}

void RetailSearchDropdown::_animateLook()
{
    // x: highlighted (open or hovered), y: open.
    const QPointF look((_open || _hover) ? 1.0 : 0.0, _open ? 1.0 : 0.0);
    const double arrow = _open ? 1.0 : 0.0;
    auto run = [](QVariantAnimation* a, const QVariant& to) {
        // Read before the ends are changed, so a hover or open that reverses midway carries on
        // from the value on screen.
        const QVariant from = a->currentValue();
        a->stop();
        a->setStartValue(from);
        a->setEndValue(to);
        // Without animations, jumping to the end time makes currentValue() the target, which is
        // what paintEvent() reads.
        if (Navigator::animationsEnabled())
            a->start();
        else
            a->setCurrentTime(a->duration());
    };
    run(_lookAnim, look);
    run(_arrowAnim, arrow);
    // _paintField() also reads _open directly, so a repaint is needed even if neither animated
    // value moves.
    update();
}

QSize RetailSearchDropdown::sizeHint() const { return QSize(dpi(240), dpi(52)); }

void RetailSearchDropdown::resizeEvent(QResizeEvent*) { _panelWidth = look::logical(width()); }

void RetailSearchDropdown::enterEvent(QEnterEvent*)
{
    _hover = true;
    _animateLook();
}

void RetailSearchDropdown::leaveEvent(QEvent*)
{
    _hover = false;
    _animateLook();
}

void RetailSearchDropdown::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        e->accept();
    }
}

void RetailSearchDropdown::mouseReleaseEvent(QMouseEvent* e)
{
    // A tap needs a left press on the field and a release within its bounds; dragging off before
    // letting go cancels it.
    const bool tap = _pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    _pressed = false;
    if (!tap)
        return;
    // _open is still true during the closing animation, so a tap in that time goes to _hide(),
    // which returns at once. The panel cannot be reopened until it has gone.
    if (_open)
        _hide();
    else
        _show();
}

void RetailSearchDropdown::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    const QPointF lookNow = _lookAnim->currentValue().toPointF();
    const double turn = _arrowAnim->currentValue().toDouble();
    // The key gathers the state _paintField() draws from. Hover comes in through lookNow, and
    // dp(100) brings in the current scale. Anything new that _paintField() reads must be added
    // here, or the face could be shown out of date.
    const QString key = QString::asprintf("%d %d %d %.4f %.4f %.4f %.3f ", int(_s.dark), int(bool(_s.value)),
                                          int(_open), lookNow.x(), lookNow.y(), turn, dp(100)) +
        _s.icon;
    _face.paint(this, painter, e->region(), key, [&](QPainter& p) { _paintField(p, lookNow, turn); });
}

void RetailSearchDropdown::_paintField(QPainter& p, const QPointF& lookNow, double turn)
{
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = _s.dark;
    const double h = lookNow.x();
    const double openness = lookNow.y();
    const QColor fillLow = QColor::fromRgba(dark ? 0x0FFFFFFF : 0xC7FFFFFF);
    const QColor fillHigh = QColor::fromRgba(dark ? 0x17FFFFFF : 0xF2FFFFFF);
    const QColor border = colour::mix(retailBorderColor(dark), QColor::fromRgba(kEmerald), openness);
    const double bw = dp(1.2 + 0.4 * openness);
    // A pen is centred on its path, so the box is inset by half the border. At openness 0.5 the
    // border is 1.4 wide and the inset 0.7, and the outer edge stays on the widget's edge as the
    // border grows.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    const QColor shadowColour =
        colour::mix(QColor::fromRgba(dark ? 0x00059669 : 0x0D059669), QColor::fromRgba(0x29059669), openness);
    // In the dark look the resting shadow has alpha 0, so none is painted until the field begins
    // to open.
    if (shadowColour.alpha() > 0)
        shadow::paint(p, box, dp(16), {shadowColour, QPointF(0, dp(6)), dp(14 + 8 * openness), 0});
    p.setBrush(colour::mix(fillLow, fillHigh, h));
    p.setPen(QPen(border, bw));
    p.drawRoundedRect(box, dp(16), dp(16));

    // The icon tile.
    const QRectF tile(dp(8), (height() - dp(36)) / 2.0, dp(36), dp(36));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_s.value ? 0x2E10B981 : 0x1A10B981));
    p.drawRoundedRect(tile, dp(11), dp(11));
    const double is = dp(19);
    icons::paint(p, QRectF(tile.center() - QPointF(is / 2, is / 2), QSizeF(is, is)), _s.icon,
                 QColor::fromRgba(kDeepEmerald));

    // The arrow, turned half a turn while open.
    const double as = dp(24);
    // At scale 1 a 240 wide field puts the arrow's centre at 240 - 10 - 12 = 218, inside the 34
    // the layout keeps free.
    const QPointF c(width() - dp(10) - as / 2, height() / 2.0);
    p.save();
    // With the origin at the arrow's centre it turns in place; the saved state keeps the rotation
    // from leaking into later drawing.
    p.translate(c);
    p.rotate(180.0 * turn);
    // The colour follows _open and switches at once, while the turn is animated.
    icons::paint(p, QRectF(-as / 2, -as / 2, as, as), QStringLiteral("keyboard_arrow_down"),
                 _open ? QColor::fromRgba(kDeepEmerald) : mutedText(dark));
    p.restore();
}
