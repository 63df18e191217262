/*
 * Shows the unit choice held by the model _m and passes taps and typing back to it. A tap changes
 * the model first; then _refresh updates the fixed parts (trigger, count field, summary) and
 * _buildPanel makes the panel's chips and tiles anew. The search field and the own-unit form are
 * built once and outlive these rebuilds, so focus and typed text are not lost. The form is lent to
 * the own-units section while it is open there and must be taken back before the panel is cleared.
 * Fields written by code have their signals blocked, so a write does not come back as if the user
 * had typed it.
 */
#include "manager/unit_picker.h"

#include "core/colour.h"
#include "look/flow_layout.h"
#include "look/metrics.h"
#include "look/text_field.h"
#include "look/text_label.h"
#include "manager/mgr_components.h"
#include "manager/mgr_confirm.h"
#include "manager/stock_parts.h"
#include "platform/coro_callback.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using colour::argb;
using colour::withOpacity;
using look::dp;
using look::dpi;
using stockui::RoundBox;

namespace unitui {

// The colours, size and weight are kept as given and used at paint time; the text lives in the
// button itself, so sizeHint and paintEvent read the same string.
Chip::Chip(const QString& text, QColor fg, QColor bg, QColor border, QWidget* parent, double size, int weight)
    : QAbstractButton(parent), _fg(fg), _bg(bg), _border(border), _size(size), _weight(weight)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
}

QSize Chip::sizeHint() const
{
    // Measured in the same font as paintEvent draws with, so the text fits: dp(24) of width leaves
    // 12 on each side of the centred text, dp(14) of height 7 above and below.
    const QFontMetricsF fm(look::font(_size, _weight));
    return {int(fm.horizontalAdvance(text()) + dp(24)), int(fm.height() + dp(14))};
}

void Chip::setColours(QColor fg, QColor bg, QColor border)
{
    _fg = fg;
    _bg = bg;
    _border = border;
    // A repaint is enough: the size depends on text and font, not on colours.
    update();
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A border with zero alpha means no outline, which is how callers passing Qt::transparent get
    // a plain fill.
    p.setPen(_border.alpha() ? QPen(_border, dp(1)) : Qt::NoPen);
    p.setBrush(_bg);
    // The half-pixel inset puts a one-pixel outline in the middle of the edge pixels, so it is
    // neither cut off nor blurred over two rows.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), dp(10), dp(10));
    p.setPen(_fg);
    p.setFont(look::font(_size, _weight));
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace unitui

namespace {

using unitui::Chip;

// A pointer to a function carries no default arguments, so each call spells out text, size,
// weight, colour and parent.
const auto plainLabel = &look::textLabel;

// An option tile: the emoji, the label on one line and the chain under it.
class OptionTile : public QAbstractButton {
public:
    OptionTile(const QString& key, bool selected, QWidget* parent)
        : QAbstractButton(parent), _key(key), _selected(selected)
    {
        setCursor(Qt::PointingHandCursor);
        // A key without a definition still gives a usable tile: the key itself becomes the label
        // and the emoji stays empty.
        const UnitDef* d = unitDef(key);
        setText(d ? d->label : key);
        setAccessibleName(text());
        _emoji = d ? d->emoji : QString();
        _chain = unitChain(key);
    }
    // The 150 is the same width optionColumns divides by, so the two should be changed together.
    QSize sizeHint() const override { return {dpi(150), dpi(56)}; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Mgr m = Mgr::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor green = argb(0xFF059669);
        // The chosen tile differs by a green outline of double width and a light green fill; the
        // others take the theme's line and card colours.
        p.setPen(_selected ? QPen(green, dp(2)) : QPen(m.line(), dp(1)));
        p.setBrush(_selected ? withOpacity(0xFF059669, 0.1) : m.card());
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), dp(10), dp(10));
        p.setFont(look::font(16, 400));
        p.setPen(m.ink());
        p.drawText(QRectF(dp(8), 0, dp(24), height()), Qt::AlignVCenter | Qt::AlignLeft, _emoji);
        // The texts start at 36, past the emoji's box (8 to 32) and a gap of 4, and stop 6 short
        // of the right edge. A tile 150 wide leaves 150 - 36 - 6 = 108 for them; longer texts are
        // elided.
        const double x = dp(36), w = width() - x - dp(6);
        const QFont f = look::font(12.5, 700);
        p.setFont(f);
        p.setPen(_selected ? green : m.ink());
        // The label has the upper half and the chain the lower. In a tile 56 high the label's box
        // runs from 8 to 30 and the chain's from 28 to 50, each text centred vertically in its
        // box.
        p.drawText(QRectF(x, dp(8), w, height() / 2.0 - dp(6)), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(text(), Qt::ElideRight, w));
        const QFont s = look::font(10.5, 500);
        p.setFont(s);
        p.setPen(m.muted());
        p.drawText(QRectF(x, height() / 2.0, w, height() / 2.0 - dp(6)), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(s).elidedText(_chain, Qt::ElideRight, w));
    }

private:
    QString _key, _emoji, _chain;
    bool _selected;
};

// Columns for a given width in device pixels, rounded down and kept between 2 and 6: a logical
// width of 700 gives 4, 200 gives 2 (not 1) and 1200 gives 6 (not 8).
int optionColumns(int width) { return std::clamp(int(look::logical(width) / 150), 2, 6); }

TextField* textInput(const QString& hint, bool numeric, QWidget* parent)
{
    stockui::InputStyle s;
    s.hint = hint;
    s.text = !numeric;
    return stockui::input(s, parent);
}

}  // namespace

UnitPicker::UnitPicker(bool restaurant, qint64 ownerId, std::function<void(const UnitChoice&)> onChanged,
                       QWidget* parent)
    : QWidget(parent), _m(restaurant, ownerId)
{
    setObjectName(QStringLiteral("UnitPicker"));
    // The callback is moved into the model; the picker does not call it itself, so a report of the
    // choice goes out through _m.
    _m.onChanged = std::move(onChanged);
    const Mgr m = Mgr::of(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(8));

    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<span style=\"font-weight:700\">Unit Type</span> <span "
                                  "style=\"font-weight:400\">(how you stock &amp; sell it)</span>"));
    label->setFont(look::font(13, 700));
    col->addWidget(label);

    // The trigger.
    _trigger = new RoundBox(m.card(), m.fieldLine(), 12, this, 1.5);
    _trigger->setObjectName(QStringLiteral("unitTrigger"));
    _trigger->setCursor(Qt::PointingHandCursor);
    auto* tl = new QHBoxLayout(_trigger);
    tl->setContentsMargins(dpi(12), dpi(10), dpi(12), dpi(10));
    tl->setSpacing(dpi(10));
    _triggerEmoji = plainLabel(QString(), 20, 400, m.ink(), _trigger);
    tl->addWidget(_triggerEmoji);
    auto* titles = new QWidget(_trigger);
    auto* tc = new QVBoxLayout(titles);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(dpi(2));
    _triggerTitle = plainLabel(QString(), 14, 800, m.ink(), titles);
    _triggerHint = plainLabel(QString(), 11.5, 500, m.muted(), titles);
    _triggerHint->setWordWrap(true);
    tc->addWidget(_triggerTitle);
    tc->addWidget(_triggerHint);
    tl->addWidget(titles, 1);
    _chevron = plainLabel(QString::fromUtf8("\u25BE"), 16, 700, m.muted(), _trigger);
    tl->addWidget(_chevron);
    // The trigger's children let mouse events through, so a release over the emoji, the titles or
    // the arrow reaches _trigger itself, the one widget eventFilter watches.
    for (QWidget* w : {static_cast<QWidget*>(_triggerEmoji), titles, static_cast<QWidget*>(_chevron)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    _trigger->installEventFilter(this);
    col->addWidget(_trigger);

    // The panel.
    _panel = new RoundBox(m.card(), m.line(), 12, this, 1.5);
    _panel->setObjectName(QStringLiteral("unitPanel"));
    auto* pc = new QVBoxLayout(_panel);
    pc->setContentsMargins(dpi(10), dpi(10), dpi(10), dpi(10));
    pc->setSpacing(dpi(8));
    _stores = new QWidget(_panel);
    _storesLayout = new FlowLayout(_stores, dpi(6), dpi(6));
    pc->addWidget(_stores);
    _search =
        textInput(QString::fromUtf8("Search\u2026 bag, katta, glass, peg, strip, syrup, carton, meter"), false, _panel);
    FieldDecoration sd = _search->decoration();
    sd.prefixIcon = QStringLiteral("search");
    sd.prefixIconSize = 18;
    sd.prefixMinBox = 34;
    sd.prefixIconColor = m.muted();
    _search->setDecoration(sd);
    _search->setObjectName(QStringLiteral("unitSearch"));
    // Typing rebuilds the panel at each change. The field sits outside _body, so it survives the
    // rebuild and keeps the focus and the cursor.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        _m.search = t;
        _buildPanel();
    });
    pc->addWidget(_search);
    auto* scroll = new QScrollArea(_panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list may take 62% of the available screen height, at most 520: a screen of 800 gives
    // 496, one of 1000 would give 620 and is cut to 520. Without a screen 800 is assumed.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double screenH = screen ? look::logical(screen->availableGeometry().height()) : 800;
    scroll->setMaximumHeight(dpi(std::min(0.62 * screenH, 520.0)));
    scroll->setMinimumHeight(dpi(200));
    // Made without a parent, because setWidget below hands it to the scroll area, which then owns
    // it.
    _body = new QWidget;
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, dpi(4), 0);
    _bodyLayout->setSpacing(dpi(8));
    scroll->setWidget(_body);
    // These two calls come after setWidget, which switches the widget's background fill on. With
    // both fills off the panel's card colour shows through.
    scroll->viewport()->setAutoFillBackground(false);
    _body->setAutoFillBackground(false);
    pc->addWidget(scroll);
    col->addWidget(_panel);
    _panel->hide();

    // The own-unit form (kept while the panel is rebuilt).
    _form = new RoundBox(withOpacity(0xFF7C3AED, 0.07), withOpacity(0xFF7C3AED, 0.3), 12, nullptr, 1.5);
    _form->setObjectName(QStringLiteral("ownUnitForm"));
    auto* fc = new QVBoxLayout(_form);
    fc->setContentsMargins(dpi(12), dpi(12), dpi(12), dpi(12));
    fc->setSpacing(dpi(8));
    _formName = textInput(QStringLiteral("e.g. Peti, Katta, Carton"), false, _form);
    _formName->setMaxLength(UnitPickerModel::kNameMax);
    _formBase = new QComboBox(_form);
    // The item shows the readable text and carries the key as its data; the key is what is read
    // back, so the wording can change freely.
    for (const QString& key : UnitPickerModel::_packOptions())
        _formBase->addItem(UnitPickerModel::packOptionText(key), key);
    _formCount = textInput(QStringLiteral("e.g. 12"), true, _form);
    _formCountLabel = plainLabel(QString(), 12, 700, m.ink(), _form);
    auto* nameBox =
        stockui::field(stockui::caption(QStringLiteral("Your unit name"), {}, false, {}, _form), _formName, _form);
    auto* baseBox =
        stockui::field(stockui::caption(QStringLiteral("Works like"), {}, false, {}, _form), _formBase, _form);
    // Both rows are kept in _formRows, so that resizeEvent can turn them from side by side to
    // stacked.
    _formRows[0] = stockui::grid2(nameBox, baseBox, _form);
    fc->addWidget(_formRows[0]);
    auto* countBox = new QWidget(_form);
    auto* cc = new QVBoxLayout(countBox);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(dpi(6));
    cc->addWidget(_formCountLabel);
    cc->addWidget(_formCount);
    auto* buttons = new QWidget(_form);
    auto* bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    auto* save = new Chip(QStringLiteral("Save unit"), Qt::white, argb(0xFF7C3AED), Qt::transparent, buttons);
    auto* cancel = new Chip(QStringLiteral("Cancel"), m.ink(), Qt::transparent, m.fieldLine(), buttons);
    bl->addWidget(save);
    bl->addWidget(cancel);
    bl->addStretch(1);
    _formRows[1] = stockui::grid2(countBox, buttons, _form);
    fc->addWidget(_formRows[1]);
    _formNote = plainLabel(QString(), 11.5, 500, m.muted(), _form);
    _formNote->setWordWrap(true);
    fc->addWidget(_formNote);
    // Words the count label and the note from the typed name and the chosen base. With Peti typed
    // the label ends in "in one Peti"; an empty or blank name reads "in one unit".
    auto formTexts = [this] {
        const QString name = _formName->text().trimmed();
        _formCountLabel->setText(QStringLiteral("How many ") + UnitPickerModel::_looseOf(_m.formBase) +
                                 QStringLiteral(" in one ") + (name.isEmpty() ? QStringLiteral("unit") : name));
        _formNote->setText(QStringLiteral("Saved on this device. The POS shows it as ") +
                           UnitPickerModel::_nameOf(_m.formBase) + QStringLiteral(" with loose sale in ") +
                           UnitPickerModel::_looseOf(_m.formBase) + QLatin1Char('.'));
    };
    connect(_formName, &QLineEdit::textChanged, _form, formTexts);
    // The model's base follows the box. With no current item (index -1) the data is empty and the
    // base falls back to bundle, so formBase is not left empty.
    connect(_formBase, &QComboBox::currentIndexChanged, _form, [this, formTexts](int i) {
        const QString key = _formBase->itemData(i).toString();
        _m.formBase = key.isEmpty() ? QStringLiteral("bundle") : key;
        formTexts();
    });
    connect(save, &QAbstractButton::clicked, this, [this] { saveMine(); });
    // Cancelling only closes the form. The typed text stays in the fields until the create chip
    // clears them on the next opening.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        _m.formOpen = false;
        _buildPanel();
    });
    _form->hide();

    // The count of one pack.
    _insideLabel = plainLabel(QString(), 13, 700, m.ink(), this);
    col->addWidget(_insideLabel);
    _count = textInput(QString(), true, this);
    _count->setObjectName(QStringLiteral("unitCount"));
    col->addWidget(_count);
    // The handler does nothing when the text already equals the model's count. Otherwise setCount
    // decides what is kept, and _refresh writes the model's text back if it differs from what was
    // typed.
    connect(_count, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t == _m.count)
            return;
        _m.setCount(t);
        _refresh();
    });

    auto* summaryBox = new RoundBox(withOpacity(0xFF4F46E5, 0.07), Qt::transparent, 10, this, 1.5);
    auto* sl = new QHBoxLayout(summaryBox);
    sl->setContentsMargins(dpi(12), dpi(10), dpi(12), dpi(10));
    sl->setSpacing(dpi(8));
    sl->addWidget(plainLabel(QString::fromUtf8("\U0001F4A1"), 14, 400, m.ink(), summaryBox), 0, Qt::AlignTop);
    _summary = new QLabel(summaryBox);
    _summary->setTextFormat(Qt::RichText);
    _summary->setWordWrap(true);
    _summary->setFont(look::font(12.5, 500));
    sl->addWidget(_summary, 1);
    col->addWidget(summaryBox);

    // Both calls stay at the end of the construction: between them they use the trigger, panel,
    // form, count and summary widgets, whose pointers are not set before.
    _refresh();
    _buildPanel();
    // The first choice goes out once the picker has been drawn.
    QTimer::singleShot(0, this, [this] { _m._emit(); });
}

// While the form is closed, or its section is folded, _form has no parent and Qt's object tree
// would not delete it, so it is deleted here. With a parent it goes with the tree, and deleting it
// here is not needed.
UnitPicker::~UnitPicker()
{
    if (!_form->parent())
        delete _form;
}

// Makes the trigger work as a button though it is a plain box: the release toggles the panel and
// is consumed, and other events go on as usual.
bool UnitPicker::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == _trigger && e->type() == QEvent::MouseButtonRelease) {
        setPanelOpen(!_m.panelOpen);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void UnitPicker::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Below a logical width of 480 the form's rows are stacked: 479 stacks them, 480 puts them
    // side by side. The width is the picker's own, so the rows are kept right even while the form
    // is out of the panel.
    const auto direction = look::logical(width()) < 480 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // The direction is set only when it changes, which spares a new layout at each step of a
    // resize.
    for (QWidget* row : _formRows)
        if (auto* box = qobject_cast<QBoxLayout*>(row->layout()); box && box->direction() != direction)
            box->setDirection(direction);
}

// The panel's content is kept up to date while it is closed, so opening needs no rebuild: _refresh
// switches the visibility, the arrow and the trigger's outline.
void UnitPicker::setPanelOpen(bool open)
{
    _m.panelOpen = open;
    _refresh();
}

// Goes through the field and its textChanged handler, which sets the model's search and rebuilds
// the panel. A text equal to the present one sends no signal and so changes nothing.
void UnitPicker::setSearch(const QString& text) { _search->setText(text); }

void UnitPicker::reset()
{
    _m.reset();
    _refresh();
    _buildPanel();
}

// Takes a unit by its key, as a tap on its tile does: the model first, then the empty search
// field, then the fixed parts and the panel.
void UnitPicker::pick(const QString& key)
{
    _m._pick(key);
    // The field is cleared with its signals blocked, so its handler neither writes _m.search nor
    // rebuilds the panel; the single rebuild comes at the end. What the model's search holds
    // afterwards is up to the model's own call above.
    const QSignalBlocker b(_search);
    _search->clear();
    _refresh();
    _buildPanel();
}

void UnitPicker::pickMine(int index)
{
    // The index counts in _m.myUnits, not in the filtered list on show. One out of range is
    // ignored, which also covers a chip whose unit was not found when the panel was built.
    if (index < 0 || index >= int(_m.myUnits.size()))
        return;
    _m._pickMine(_m.myUnits[size_t(index)]);
    const QSignalBlocker b(_search);
    _search->clear();
    _refresh();
    _buildPanel();
}

void UnitPicker::saveMine()
{
    // The model checks and stores the unit and answers with an error text, empty when it worked.
    // On an error the method stops after the red toast, so the form stays open with what was
    // typed.
    const QString error = _m._saveMine(_formName->text(), _formCount->text());
    if (!error.isEmpty()) {
        mgrToast(this, error, true);
        return;
    }
    const QSignalBlocker b(_search);
    _search->clear();
    _refresh();
    _buildPanel();
}

void UnitPicker::removeMine(int index)
{
    if (index < 0 || index >= int(_m.myUnits.size()))
        return;
    // A copy, not a reference or the index: the list may change while the question is open, and
    // the answer must still mean the unit that was asked about.
    const MyUnit unit = _m.myUnits[size_t(index)];
    QString question = QStringLiteral("Remove your unit \"") + unit.name +
        QStringLiteral("\"? Products already saved are not changed.");
    corocallback::whileAlive(
        this, mgrConfirm(this, QStringLiteral("Remove unit?"), std::move(question), QStringLiteral("Remove"), true),
        [this, unit](bool yes) {
            if (!yes)
                return;
            // The unit is looked up again by value. Asked about the second of three units, with
            // the first one gone meanwhile, it is now found at index 0. If it is no longer there,
            // nothing is removed. The loop ends at the first match, since the removal shifts the
            // indexes after it.
            for (int i = 0; i < int(_m.myUnits.size()); ++i)
                if (_m.myUnits[size_t(i)] == unit) {
                    _m._removeMine(i);
                    break;
                }
            _refresh();
            _buildPanel();
        });
}

// Brings the widgets that are not rebuilt in line with the model. It can be called at any time
// after construction and does not touch the chips and tiles, which are _buildPanel's part.
void UnitPicker::_refresh()
{
    const Mgr m = Mgr::of(this);
    _triggerEmoji->setText(_m.triggerEmoji());
    _triggerTitle->setText(_m.triggerTitle());
    _triggerHint->setText(_m._hint());
    _chevron->setText(_m.panelOpen ? QString::fromUtf8("\u25B4") : QString::fromUtf8("\u25BE"));
    // The cast holds because the constructor makes _trigger a RoundBox; the member is only
    // declared as a QWidget.
    static_cast<RoundBox*>(_trigger)->setColours(m.card(), _m.panelOpen ? argb(0xFF4F46E5) : m.fieldLine());
    _panel->setVisible(_m.panelOpen);
    // The count field and its label are shown only for a unit that needs a count of what is inside
    // one pack.
    const bool inside = _m._needsInside();
    _insideLabel->setVisible(inside);
    _count->setVisible(inside);
    _insideLabel->setText(_m._insideLabel());
    FieldDecoration d = _count->decoration();
    d.hint = _m.countHint();
    _count->setDecoration(d);
    // Setting the text moves the cursor to the end, so it is done only when the field and the
    // model differ; otherwise typing in the middle of a number would be disturbed. The blocker
    // keeps the write from calling setCount again.
    if (_count->text() != _m.count) {
        const QSignalBlocker b(_count);
        _count->setText(_m.count);
    }
    _summary->setText(richHtml(_m._summary()));
}

// Throws away the shop chips and the whole list and makes them from the model again, so a change
// of search, shop, open sections or selection needs no update of single tiles.
void UnitPicker::_buildPanel()
{
    const Mgr m = Mgr::of(this);
    _storesLayout->clear();
    // In restaurant mode there are no shop types to choose from, so the row is hidden and left
    // empty.
    _stores->setVisible(!_m.restaurant);
    if (!_m.restaurant)
        for (const UnitStore& s : unitStores()) {
            const bool on = s.key == _m.storeKey;
            auto* chip =
                new Chip(s.emoji + QStringLiteral("  ") + s.title, on ? QColor(Qt::white) : m.ink(),
                         on ? argb(0xFF4F46E5) : m.card(), on ? QColor(Qt::transparent) : m.fieldLine(), _stores, 12);
            // A copy for the handler, which runs long after the loop's reference to the store has
            // ended.
            const QString key = s.key;
            connect(chip, &QAbstractButton::clicked, this, [this, key] {
                _m._setStore(key);
                _buildPanel();
            });
            _storesLayout->addWidget(chip);
        }

    // The form is taken out before the list is cleared, or it would be destroyed together with the
    // section that holds it. Without a parent it counts as a window of its own, so it is kept
    // hidden until _mineGroup takes it in again.
    _form->setParent(nullptr);
    _form->hide();
    stockui::clearLayout(_bodyLayout);
    _bodyLayout->addWidget(_mineGroup(_body));
    for (const UnitGroup& g : _m._groups())
        _bodyLayout->addWidget(_group(g, _body));
    if (_m.noMatch()) {
        auto* none = plainLabel(QStringLiteral("No unit matches \"") + _m.search + QStringLiteral("\"."), 13, 500,
                                m.muted(), _body);
        none->setAlignment(Qt::AlignCenter);
        _bodyLayout->addWidget(none);
    }
    // The stretch takes the spare height, so a short list stays at the top of the scroll area
    // instead of being spread over it.
    _bodyLayout->addStretch(1);
}

// Builds one section: a heading that folds it and, when it is open, a grid of tiles. The tiles of
// a folded section are not created at all.
QWidget* UnitPicker::_group(const UnitGroup& g, QWidget* parent)
{
    const Mgr m = Mgr::of(this);
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(6));
    const bool open = _m.groupOpen(g.key);
    // The heading shows the fold arrow, the title in capitals and the number of units in the
    // group, so the count can be read while the section is folded.
    auto* head = new Chip((open ? QString::fromUtf8("\u25BE  ") : QString::fromUtf8("\u25B8  ")) + g.title.toUpper() +
                              QStringLiteral("   ") + QString::number(g.units.size()),
                          m.muted(), Qt::transparent, Qt::transparent, w, 11, 800);
    head->setObjectName(QStringLiteral("group_") + g.key);
    const QString key = g.key;
    // The click flips the flag stored for this key; a key without a flag reads as false and so
    // becomes true. What is then shown is decided by the model's groupOpen in the rebuild.
    connect(head, &QAbstractButton::clicked, this, [this, key] {
        _m.openGroups[key] = !_m.openGroups.value(key);
        _buildPanel();
    });
    col->addWidget(head, 0, Qt::AlignLeft);
    if (open) {
        auto* grid = new QWidget(w);
        auto* flow = new FlowLayout(grid, dpi(6), dpi(6));
        flow->setColumnRule(optionColumns);
        for (const QString& k : g.units) {
            // An own unit takes the highlight: while selectedMine is set no tile is marked, even
            // one whose key equals selectedKey.
            auto* tile = new OptionTile(k, !_m.selectedMine && k == _m.selectedKey, grid);
            connect(tile, &QAbstractButton::clicked, this, [this, k] { pick(k); });
            flow->addWidget(tile);
        }
        col->addWidget(grid);
    }
    return w;
}

// Builds the section of own units: a chip and a remove chip for each one that passes the search,
// then either the form or the chip that opens it.
QWidget* UnitPicker::_mineGroup(QWidget* parent)
{
    const Mgr m = Mgr::of(this);
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(6));
    const bool open = _m.groupOpen(QStringLiteral("mine"));
    auto* head = new Chip((open ? QString::fromUtf8("\u25BE  ") : QString::fromUtf8("\u25B8  ")) +
                              QString::fromUtf8("\u2B50 MY UNITS   ") + QString::number(_m.myUnits.size()),
                          m.muted(), Qt::transparent, Qt::transparent, w, 11, 800);
    head->setObjectName(QStringLiteral("group_mine"));
    connect(head, &QAbstractButton::clicked, this, [this] {
        _m.openGroups[QStringLiteral("mine")] = !_m.openGroups.value(QStringLiteral("mine"));
        _buildPanel();
    });
    col->addWidget(head, 0, Qt::AlignLeft);
    // A folded section leaves early, before the form is taken in. The form then waits hidden with
    // its text, and opening the section again brings it back if formOpen is still set.
    if (!open)
        return w;
    // Tests the full list, so the hint for a first unit appears only when there is none; a search
    // that matches no own unit leaves an empty row instead.
    if (!_m.myUnits.empty()) {
        auto* chips = new QWidget(w);
        auto* flow = new FlowLayout(chips, dpi(6), dpi(6));
        for (const MyUnit& u : _m._myFiltered()) {
            // The handlers need the position in myUnits, which differs from the one in the
            // filtered list. With three units of which the search leaves only the third, its
            // filtered position is 0 but the index found here is 2.
            int index = 0;
            while (index < int(_m.myUnits.size()) && !(_m.myUnits[size_t(index)] == u))
                ++index;
            const bool on = _m.selectedMine && _m.selectedMine->name == u.name;
            auto* chip = new Chip(UnitPickerModel::chipText(u), on ? QColor(Qt::white) : argb(0xFF7C3AED),
                                  on ? argb(0xFF7C3AED) : withOpacity(0xFF7C3AED, 0.1), Qt::transparent, chips);
            connect(chip, &QAbstractButton::clicked, this, [this, index] { pickMine(index); });
            auto* x = new Chip(QString::fromUtf8("\u2715"), argb(0xFF7C3AED), withOpacity(0xFF7C3AED, 0.1),
                               Qt::transparent, chips, 10);
            // The chip's text is only a cross, so a screen reader is given the action and the
            // unit's name.
            x->setAccessibleName(QStringLiteral("Remove ") + u.name);
            connect(x, &QAbstractButton::clicked, this, [this, index] { removeMine(index); });
            flow->addWidget(chip);
            flow->addWidget(x);
        }
        col->addWidget(chips);
    } else {
        auto* hint = new QLabel(w);
        hint->setTextFormat(Qt::RichText);
        hint->setWordWrap(true);
        hint->setFont(look::font(12, 500));
        hint->setText(
            richHtml(richB(QStringLiteral("Make your own unit, e.g. <b>Peti = 12 Pcs</b> or <b>Katta = 50 Kg</b>."))));
        col->addWidget(hint);
    }
    if (_m.formOpen) {
        // Changing the parent hides a widget, so show must follow once the form is in the layout.
        _form->setParent(w);
        col->addWidget(_form);
        _form->show();
    } else {
        auto* create = new Chip(QString::fromUtf8("\uFF0B Create my own unit"), argb(0xFF7C3AED), Qt::transparent,
                                Qt::transparent, w, 12.5);
        // Opens the form with empty fields and the base the model proposes; a base missing from
        // the box selects the first entry.
        connect(create, &QAbstractButton::clicked, this, [this] {
            _m.openForm();
            _formName->clear();
            _formCount->clear();
            const int i = _formBase->findData(_m.formBase);
            _formBase->setCurrentIndex(i < 0 ? 0 : i);
            // The model takes its base from the box again, because selecting the entry that is
            // already current sends no signal; after a fallback to the first entry the two would
            // otherwise differ.
            _m.formBase = _formBase->currentData().toString();
            _buildPanel();
        });
        col->addWidget(create, 0, Qt::AlignLeft);
    }
    return w;
}
