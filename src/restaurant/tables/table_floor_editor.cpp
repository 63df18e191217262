/*
 * Dialogs for looking after the board's tables and floors, all pushed as routes on a navigator.
 * The list dialog holds the rows in memory, draws them grouped by floor, and opens a small form
 * for one table or one floor. A form checks its input, sends the change to the server and pops
 * with the accepted values. Only then does the list dialog change its rows, redraw and call its
 * change callback. A form closed in another way pops without a value, which leaves the rows as
 * they were. The create form stands alone and reports through its own callback.
 */
#include "restaurant/tables/table_floor_editor.h"

#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/flow_layout.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/theme.h"
#include "platform/coro_callback.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace {
constexpr quint32 kEditorRed = 0xFFE53935;
constexpr quint32 kEditorOrange = 0xFFFB8C00;

// Opens a painter on the widget, so it may only be called from that widget's paintEvent. The theme
// is read at every paint, unlike the colours written into style sheets, which stay as they were
// when the sheet was built.
void editorPaintCard(QWidget* w)
{
    QPainter p(w);
    paintGlassPanel(p, w->rect(), look::dp(20), theme::isDark());
}

QLabel* editorText(const QString& t, double size, int weight, const QColor& c, QWidget* parent)
{
    auto* l = new QLabel(t, parent);
    l->setFont(look::font(size, weight));
    // HexArgb keeps the alpha in the sheet's colour; plain name() would drop it.
    l->setStyleSheet(QStringLiteral("color:%1;").arg(c.name(QColor::HexArgb)));
    l->setWordWrap(true);
    return l;
}

QColor editorInk() { return theme::isDark() ? QColor(Qt::white) : colour::argb(0xFF15151C); }

// Each arg() fills the lowest placeholder left, so the order of the chain must follow the numbers
// in the sheet. In the filled variant %1 is the red (#e53935), %2 the radius, %3 the side padding
// and %4 the disabled background; the flat variant has its own, shorter chain.
QPushButton* editorButton(const QString& t, bool filled, QWidget* parent)
{
    const QColor red = colour::argb(kEditorRed);
    auto* b = new QPushButton(t, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(12, 800));
    b->setMinimumHeight(look::dpi(38));
    b->setStyleSheet(filled ? QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;"
                                             "padding:0 %3px;}QPushButton:disabled{background:%4;}")
                                  .arg(red.name())
                                  .arg(look::dpi(10))
                                  .arg(look::dpi(14))
                                  .arg(colour::withOpacity(red, 0.6).name(QColor::HexArgb))
                            : QStringLiteral("QPushButton{color:%1;background:transparent;border:none;padding:0 %2px;}"
                                             "QPushButton:disabled{color:%3;}")
                                  .arg(editorInk().name())
                                  .arg(look::dpi(12))
                                  .arg(colour::withOpacity(editorInk(), 0.4).name(QColor::HexArgb)));
    return b;
}

// The text goes in through the constructor, before a caller can connect to textChanged, so the
// starting value triggers no handler. Callers that depend on it must run their update once
// themselves, as the table form does with syncChips.
QLineEdit* editorField(const QString& label, const QString& icon, const QString& text, QWidget* parent)
{
    auto* f = new QLineEdit(text, parent);
    f->setPlaceholderText(label);
    f->setAccessibleName(label);
    f->setFont(look::font(14, 500));
    f->setMinimumHeight(look::dpi(42));
    f->addAction(icons::icon(icon, colour::argb(0xFF64748B), 18), QLineEdit::LeadingPosition);
    return f;
}

// A form's field with its label above it: the label stays when the field holds text.
QLineEdit* editorLabelledField(QVBoxLayout* col, const QString& label, const QString& icon, const QString& text,
                               QWidget* parent)
{
    auto* caption = editorText(label, 11, 700, colour::argb(0xFF64748B), parent);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    col->addWidget(caption);
    QLineEdit* f = editorField(label, icon, text, parent);
    col->addWidget(f);
    return f;
}

RouteFuture editorPush(QWidget* context, QWidget* content, bool dismissible, const QString& name,
                       double heightFraction = 0)
{
    // The dialogs opened through here keep a margin to the window's edge; a height fraction is
    // passed only for the table list, and the forms leave it at 0.
    return boardDialogPush(context, content, dismissible, name, true, heightFraction);
}

// "SAVE" with a small white spinner in place of its label while busy.
void editorBusyLabel(QPushButton* b, const QString& label, bool busy)
{
    // Only the text changes here. Blocking a second press is up to the caller, which disables the
    // button as well.
    b->setText(busy ? QStringLiteral("…") : label);
}

// A form's red message line, hidden until a refusal shows in it.
QLabel* editorMessageLine(QWidget* form, QVBoxLayout* col)
{
    auto* line = editorText(QString(), 11, 600, colour::argb(kEditorRed), form);
    line->setObjectName(QStringLiteral("formMessage"));
    // A hidden widget takes no room in the layout, so the form grows by this line only once a
    // message is shown.
    line->hide();
    col->addWidget(line);
    return line;
}

// The form's foot: CANCEL (closes the form) beside its own action, at the right.
struct EditorFoot {
    QPushButton* cancel;
    QPushButton* action;
};
EditorFoot editorFoot(QWidget* form, QVBoxLayout* col, const QString& action, std::function<void()> act)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The braces create CANCEL before the action, which also puts it first in the tab order.
    EditorFoot foot{editorButton(QStringLiteral("CANCEL"), false, form), editorButton(action, true, form)};
    QObject::connect(foot.cancel, &QPushButton::clicked, form, [form] { Navigator::popOnce(form); });
    // The form is the connection's context object, so the action cannot run once the form is
    // destroyed.
    QObject::connect(foot.action, &QPushButton::clicked, form, std::move(act));
    row->addWidget(foot.cancel);
    row->addWidget(foot.action);
    col->addLayout(row);
    return foot;
}

// The server's reason for a refused save in the form's line (`fallback` when it gave none).
void editorShowRefusal(QLabel* line, const Json& reply, const QString& fallback)
{
    const QString msg = json::textOf(json::member(reply, "message"));
    line->setText(msg.isEmpty() ? fallback : msg);
    line->show();
}
}  // namespace

// Takes charge of `content`: it goes to the nearest navigator, else to the root one, and is
// deleted when there is neither. In that last case the returned future is invalid, so callers test
// isValid() before waiting and must not touch their content pointer afterwards.
RouteFuture boardDialogPush(QWidget* context, QWidget* content, bool dismissible, const QString& name, bool inset,
                            double heightFraction)
{
    Navigator* nav = Navigator::of(context);
    if (!nav)
        nav = Navigator::root();
    if (!nav) {
        delete content;
        return RouteFuture();
    }
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), dismissible);
    o.name = name;
    o.barrierLabel = QStringLiteral("Dismiss");
    o.heightFraction = heightFraction;
    // Without `inset` the route keeps its default insets; with it, 24 dp are kept free on all four
    // sides.
    if (inset) {
        const int side = look::dpi(24);
        o.insets = QMargins(side, side, side, side);
    }
    return nav->pushRoute(content, o);
}

// ------------------------------------------------------------------ show

QCoro::Task<> TableFloorEditor::show(QWidget* context, ApiService api, std::function<void()> onChange, Json records)
{
    auto* dialog = new TableEditorDialog(BoardLayout::editorRows(records), api, std::move(onChange));
    RouteFuture f = editorPush(context, dialog, true, QStringLiteral("tableFloorEditor"), 0.88);
    // An invalid future means that the dialog has already been deleted and there is nothing to
    // wait for.
    if (f.isValid())
        co_await f;
}

// ---------------------------------------------------------------- dialog

TableEditorDialog::TableEditorDialog(std::vector<BoardLayout::EditorRow> rows, ApiService api,
                                     std::function<void()> onChange, QWidget* parent)
    : QWidget(parent), _rows(std::move(rows)), _api(api), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("manageTables"));
    // Its greatest height follows the window it opens in (the route's fraction).
    const int screenH = screen() ? screen()->availableGeometry().height() : 800;
    // The fallbacks of 800 and 1024 stand in when the widget has no screen.
    const int screenW = screen() ? screen()->availableGeometry().width() : 1024;
    setMaximumWidth(look::dpi(620));
    // The width aims at 620 dp and gives way on small screens. At one pixel per dp, a 1024 px
    // screen gives min(620, 944) = 620, a 650 px screen 570, and a 500 px screen, with its smaller
    // margin, 476.
    setMinimumWidth(std::min(look::dpi(620), screenW - (screenW >= 600 ? 80 : 24)));
    // Uses the same 0.88 that show() passes to the route, so that the least height does not exceed
    // that share of the screen. At one pixel per dp, a 500 px high screen gives min(480, 440) =
    // 440.
    setMinimumHeight(std::min(look::dpi(480), int(screenH * 0.88)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(18));
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(QStringLiteral("table_restaurant"), 26, colour::argb(kEditorRed), this));
    auto* titles = new QVBoxLayout;
    titles->addWidget(editorText(QStringLiteral("Manage Tables"), 18, 800, editorInk(), this));
    _subtitle = editorText(QString(), 11, 500, colour::argb(0xFF64748B), this);
    _subtitle->setObjectName(QStringLiteral("editorSubtitle"));
    titles->addWidget(_subtitle);
    head->addLayout(titles, 1);
    auto* close = new QPushButton(this);
    close->setIcon(icons::icon(QStringLiteral("close"), editorInk(), 20));
    close->setToolTip(QStringLiteral("Close"));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, [this] { Navigator::popOnce(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);
    _search = editorField(QStringLiteral("Search table or floor"), QStringLiteral("search"), QString(), this);
    // Every keystroke redraws the list from the rows in memory; the search sends nothing to the
    // server.
    connect(_search, &QLineEdit::textChanged, this, [this] { rebuildBody(); });
    col->addWidget(_search);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _body = new QWidget;
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The layout is already on `_body`, as setWidget expects. The call takes ownership of the
    // widget and turns its background filling on, which is why the reset below has to come after
    // it.
    scroll->setWidget(_body);
    // The dialog's card shows through the list (the scroll area would fill its widget).
    _body->setAutoFillBackground(false);
    col->addWidget(scroll, 1);
    // Has to come last, since it uses the subtitle, the search field and the body layout.
    rebuildBody();
}

QStringList TableEditorDialog::shown() const { return _shown; }

void TableEditorDialog::paintEvent(QPaintEvent*) { editorPaintCard(this); }

// Draws the whole list anew from `_rows` and the search text. `_shown` collects the same content
// in the same order: a notice, or for each floor its header followed by its table names.
void TableEditorDialog::rebuildBody()
{
    // The counts come from all rows, so a search does not change them.
    _subtitle->setText(BoardLayout::editorSubtitle(int(_rows.size()), int(floors().size())));
    // The layout holds only widgets and stretches, so deleting the item is enough for a stretch,
    // while a widget needs its own deletion. deleteLater puts that off until control is back in
    // the event loop, so a widget whose signal is still being handled is not destroyed under it.
    while (QLayoutItem* it = _bodyLayout->takeAt(0)) {
        if (it->widget())
            it->widget()->deleteLater();
        delete it;
    }
    _shown.clear();
    const QColor grey = colour::argb(0xFF64748B);
    // With no tables at all this notice is shown whatever the search holds; the "No match" line is
    // only for a search that finds none among existing tables.
    if (_rows.empty()) {
        _shown << QStringLiteral("No dine-in tables yet.");
        _bodyLayout->addWidget(editorText(_shown.back(), 13, 500, grey, _body));
        _bodyLayout->addStretch(1);
        return;
    }
    const auto groups = BoardLayout::editorGroups(_rows, _search->text());
    if (groups.empty()) {
        _shown << QStringLiteral("No match for \"%1\"").arg(_search->text());
        _bodyLayout->addWidget(editorText(_shown.back(), 13, 500, grey, _body));
    }
    for (const auto& g : groups) {
        auto* header = new QWidget(_body);
        auto* hl = new QHBoxLayout(header);
        hl->setContentsMargins(0, look::dpi(8), 0, 0);
        hl->addWidget(new IconView(QStringLiteral("layers"), 16, grey, header));
        // A floor "Main Floor" gives "MAIN FLOOR", three spaces and the count text. The count
        // covers the rows in this group, not the whole floor when a search has narrowed it.
        const QString headText =
            g.floor.toUpper() + QStringLiteral("   ") + BoardLayout::floorHeaderCount(int(g.rows.size()));
        _shown << headText;
        hl->addWidget(editorText(headText, 12, 800, editorInk(), header), 1);
        auto* rename = editorButton(QStringLiteral("RENAME FLOOR"), false, header);
        rename->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;}")
                                  .arg(colour::argb(kEditorRed).name()));
        rename->setObjectName(QStringLiteral("renameFloor"));
        // A copy for the click handler, because `groups` is gone when this method returns. It is
        // the name as stored, not the upper-case heading, since _renameFloor compares it exactly.
        const QString floor = g.floor;
        connect(rename, &QPushButton::clicked, this, [this, floor] { _renameFloor(floor); });
        hl->addWidget(rename);
        _bodyLayout->addWidget(header);
        auto* chips = new QWidget(_body);
        auto* flow = new FlowLayout(chips, look::dpi(8), look::dpi(8));
        // The group holds positions in `_rows`, not copies of the rows.
        for (int i : g.rows) {
            const auto& r = _rows[size_t(i)];
            // The plain name is recorded; the dot for a busy table appears only on the chip.
            _shown << r.name;
            auto* chip = new QPushButton((r.busy ? QStringLiteral("● ") : QString()) + r.name, chips);
            chip->setObjectName(QStringLiteral("tableChip"));
            chip->setIcon(icons::icon(QStringLiteral("edit"), grey, 14));
            // Right-to-left layout moves the pencil icon behind the name.
            chip->setLayoutDirection(Qt::RightToLeft);
            chip->setToolTip(BoardLayout::chipTooltip(r));
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFont(look::font(13, 700));
            // A busy table has a 2 px orange border, a free one a 1 px glass border.
            const QColor border = r.busy ? colour::argb(kEditorOrange) : glassBorderColor(theme::isDark());
            chip->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:%3px solid %4;"
                                               "border-radius:%5px;padding:6px 12px;}")
                                    .arg(editorInk().name())
                                    .arg(glassCardColor(theme::isDark()).name(QColor::HexArgb))
                                    .arg(r.busy ? 2 : 1)
                                    .arg(border.name(QColor::HexArgb))
                                    .arg(look::dpi(10)));
            // The chip keeps a position, which stays right because rows are changed in place and
            // never added, removed or reordered after construction. The returned task is dropped
            // on purpose: a QCoro task starts at once and runs on without its handle.
            connect(chip, &QPushButton::clicked, this, [this, i] { _editTable(i); });
            flow->addWidget(chip);
        }
        _bodyLayout->addWidget(chips);
    }
    _bodyLayout->addStretch(1);
}

// Opens the form for one row and applies its result to that row. All work on the dialog's members
// happens in the callback tied to `this`, and nothing after the co_await touches them, because the
// dialog may be gone by then.
QCoro::Task<> TableEditorDialog::_editTable(int index)
{
    if (index < 0 || index >= int(_rows.size()))
        co_return;
    const auto row = _rows[size_t(index)];
    QStringList others;
    // The row being edited is left out by its id, so its own name does not count among the others.
    // The names go over in lower case, the form the table form's constructor asks for.
    for (const auto& r : _rows)
        if (r.id != row.id)
            others << r.name.toLower();
    auto* form = new TableEditForm(row, floors(), others, _api);
    RouteFuture f = editorPush(this, form, true, QStringLiteral("tableForm"));
    if (!f.isValid())
        co_return;
    QCoro::Task<> editing = corocallback::whileAlive(this, std::move(f), [this, index](QVariant result) {
        // CANCEL and a save without changes pop the form without a value, so neither a message nor
        // the callback follows.
        if (!result.isValid())
            return;
        const QStringList pair = result.toStringList();
        // The form's contract is exactly two strings, first the name and then the floor. The order
        // has to match the pop in TableEditForm::_saveForm.
        if (pair.size() != 2)
            return;
        _rows[size_t(index)].name = pair[0];
        _rows[size_t(index)].floorName = pair[1];
        rebuildBody();
        _toast(pair[0] + QStringLiteral(" saved"));
        if (_onChange)
            _onChange();
    });
    co_await std::move(editing);
}

// `floor` is taken by value: the button whose handler supplied it is itself removed by rebuildBody
// before this coroutine ends.
QCoro::Task<> TableEditorDialog::_renameFloor(QString floor)
{
    int count = 0;
    // Counts exact, case-sensitive matches for the form's note. With rows on "Main", "Main" and
    // "Balcony", renaming "Main" gives 2.
    for (const auto& r : _rows)
        count += r.floorName == floor ? 1 : 0;
    auto* form = new FloorRenameForm(floor, count, _api);
    RouteFuture f = editorPush(this, form, true, QStringLiteral("floorForm"));
    if (!f.isValid())
        co_return;
    QCoro::Task<> renaming = corocallback::whileAlive(this, std::move(f), [this, floor](QVariant result) {
        if (!result.isValid())
            return;
        const QString to = result.toString();
        // The server has accepted the rename by now, and this repeats it on the local rows without
        // loading them again. If `to` is already another floor's name, the rows of both carry the
        // same name from here on.
        for (auto& r : _rows)
            if (r.floorName == floor)
                r.floorName = to;
        rebuildBody();
        _toast(QStringLiteral("Floor renamed to ") + to);
        if (_onChange)
            _onChange();
    });
    co_await std::move(renaming);
}

void TableEditorDialog::_toast(const QString& text)
{
    FloatingMessage m;
    m.text = text;
    m.background = colour::argb(0xFF2E7D32);
    m.textColor = Qt::white;
    m.durationMs = 2000;
    FloatingMessages::show(this, m);
}

// ------------------------------------------------------------- table form

TableEditForm::TableEditForm(BoardLayout::EditorRow row, QStringList floors, QStringList otherLowerNames,
                             ApiService api, QWidget* parent)
    : QWidget(parent), _row(std::move(row)), _floors(std::move(floors)), _others(std::move(otherLowerNames)), _api(api)
{
    setObjectName(QStringLiteral("tableForm"));
    setFixedWidth(look::dpi(380));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20));
    col->addWidget(editorText(QStringLiteral("Edit ") + _row.name, 17, 800, editorInk(), this));
    _name = editorLabelledField(col, QStringLiteral("Table name (e.g. T-12)"), QStringLiteral("table_restaurant"),
                                _row.name, this);
    // A table with an open order keeps its name, but its floor stays editable. setSaving repeats
    // this condition, or the field would open up after a refused save.
    _name->setEnabled(!_row.busy);
    connect(_name, &QLineEdit::returnPressed, this, [this] { _saveForm(); });
    if (_row.busy) {
        auto* note = new QHBoxLayout;
        note->addWidget(new IconView(QStringLiteral("lock_clock"), 16, colour::argb(kEditorOrange), this), 0,
                        Qt::AlignTop);
        auto* l = editorText(QStringLiteral("This table has an open order. Bill or clear it to rename — you can still "
                                            "change its floor."),
                             11, 500, colour::argb(kEditorOrange), this);
        l->setObjectName(QStringLiteral("busyNote"));
        note->addWidget(l, 1);
        col->addLayout(note);
    }
    _floor = editorLabelledField(col, QStringLiteral("Floor (e.g. Balcony)"), QStringLiteral("layers"), _row.floorName,
                                 this);
    connect(_floor, &QLineEdit::textChanged, this, [this] { syncChips(); });
    connect(_floor, &QLineEdit::returnPressed, this, [this] { _saveForm(); });
    // With fewer than two floors there is nothing to choose between, so the chips are left out and
    // the floor is only typed.
    if (_floors.size() >= 2) {
        auto* chips = new QWidget(this);
        auto* flow = new FlowLayout(chips, look::dpi(6), look::dpi(6));
        for (const QString& f : _floors) {
            auto* c = new QPushButton(f, chips);
            c->setObjectName(QStringLiteral("floorChip"));
            c->setCheckable(true);
            c->setCursor(Qt::PointingHandCursor);
            // A click toggles a checkable button before this handler runs, and setText emits no
            // textChanged when the text is the same. Clicking the chip of the current floor would
            // therefore leave it unchecked, so syncChips is called here in every case. It also
            // undoes the toggle while a save is running.
            connect(c, &QPushButton::clicked, this, [this, f] {
                if (!_saving)
                    _floor->setText(f);
                syncChips();
            });
            flow->addWidget(c);
            _chips.push_back(c);
        }
        col->addWidget(chips);
    }
    _message = editorMessageLine(this, col);
    const EditorFoot foot = editorFoot(this, col, QStringLiteral("SAVE"), [this] { _saveForm(); });
    _cancel = foot.cancel;
    _save = foot.action;
    // The floor was set before its signal was connected, so the chips need this first pass.
    syncChips();
    // Waits for the next turn of the event loop, when the caller has pushed the form. A busy table
    // starts in the floor field because its name field is disabled.
    QTimer::singleShot(0, this, [this] { (_row.busy ? _floor : _name)->setFocus(); });
}

void TableEditForm::paintEvent(QPaintEvent*) { editorPaintCard(this); }

// The floor field is the only source of the selection; the chips just mirror it. Surrounding
// spaces are ignored but case is not: "Balcony " lights the chip "Balcony", while "balcony" lights
// none.
void TableEditForm::syncChips()
{
    const QString t = _floor->text().trimmed();
    const QColor red = colour::argb(kEditorRed);
    for (QPushButton* c : _chips) {
        const bool on = c->text() == t;
        c->setChecked(on);
        c->setStyleSheet(
            QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:12px;"
                           "padding:4px 10px;}")
                .arg(on ? red.name() : editorInk().name())
                .arg(on ? colour::withOpacity(red, 0.12).name(QColor::HexArgb) : QStringLiteral("transparent"))
                .arg(on ? red.name() : glassBorderColor(theme::isDark()).name(QColor::HexArgb)));
    }
}

void TableEditForm::setSaving(bool on)
{
    // The flag is needed besides the disabled widgets, since _saveForm and the floor chips, which
    // stay enabled, both check it.
    _saving = on;
    _name->setEnabled(!on && !_row.busy);
    _floor->setEnabled(!on);
    _cancel->setEnabled(!on);
    _save->setEnabled(!on);
    editorBusyLabel(_save, QStringLiteral("SAVE"), on);
}

// Reached from SAVE and from Return in either field. The check has three ends: refused shows its
// message and keeps the form open, unchanged closes it without a request, and anything else goes
// to the server.
QCoro::Task<> TableEditForm::_saveForm()
{
    if (_saving)
        co_return;
    const auto check = BoardLayout::checkTableSave(_row, _name->text(), _floor->text(), _others);
    if (check.outcome == BoardLayout::TableSave::Refused) {
        _message->setText(check.message);
        _message->show();
        co_return;
    }
    if (check.outcome == BoardLayout::TableSave::Unchanged) {
        Navigator::popOnce(this);
        co_return;
    }
    setSaving(true);
    _message->hide();
    // The checked name and floor are sent, not the raw field texts. `check` is copied into the
    // callback because this coroutine's locals should not be relied on there.
    QCoro::Task<> saving = corocallback::whileAlive(
        this, _api.updateResTable(_row.id, check.name, check.floor), [this, check](Json reply) {
            if (json::member(reply, "status") == Json(true)) {
                // Hands back the very values that were sent, so the list shows what the server
                // accepted.
                Navigator::popOnce(this, QStringList{check.name, check.floor});
                return;
            }
            // The fields are unlocked with their text intact, so the entry can be corrected and
            // sent again.
            setSaving(false);
            editorShowRefusal(_message, reply, QStringLiteral("Could not save."));
        });
    co_await std::move(saving);
}

// ------------------------------------------------------------- floor form

FloorRenameForm::FloorRenameForm(QString floor, int count, ApiService api, QWidget* parent)
    : QWidget(parent), _floorName(std::move(floor)), _api(api)
{
    setObjectName(QStringLiteral("floorForm"));
    setFixedWidth(look::dpi(360));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20));
    col->addWidget(editorText(QStringLiteral("Rename floor"), 17, 800, editorInk(), this));
    // Reads `_floorName`, as the parameter `floor` has been moved from.
    _note = editorText(BoardLayout::floorNote(_floorName, count), 12, 500, colour::argb(0xFF64748B), this);
    _note->setObjectName(QStringLiteral("floorNote"));
    col->addWidget(_note);
    _ctrl = editorLabelledField(col, QStringLiteral("Floor name"), QStringLiteral("layers"), _floorName, this);
    connect(_ctrl, &QLineEdit::returnPressed, this, [this] { _saveForm(); });
    _message = editorMessageLine(this, col);
    const EditorFoot foot = editorFoot(this, col, QStringLiteral("RENAME"), [this] { _saveForm(); });
    _cancel = foot.cancel;
    _rename = foot.action;
    QTimer::singleShot(0, this, [this] { _ctrl->setFocus(); });
}

void FloorRenameForm::paintEvent(QPaintEvent*) { editorPaintCard(this); }

void FloorRenameForm::setSaving(bool on)
{
    // Locks the field and both buttons together, so that the form cannot be cancelled or sent
    // twice through them during the request.
    _saving = on;
    _ctrl->setEnabled(!on);
    _cancel->setEnabled(!on);
    _rename->setEnabled(!on);
    editorBusyLabel(_rename, QStringLiteral("RENAME"), on);
}

QCoro::Task<> FloorRenameForm::_saveForm()
{
    if (_saving)
        co_return;
    // The trimmed name is what gets compared, sent and returned, so adding only spaces counts as
    // no change.
    const QString to = _ctrl->text().trimmed();
    if (to.isEmpty()) {
        _message->setText(QStringLiteral("Floor name is required."));
        _message->show();
        co_return;
    }
    // The comparison is case-sensitive: turning "balcony" into "Balcony" is a real rename and goes
    // to the server.
    if (to == _floorName) {
        Navigator::popOnce(this);
        co_return;
    }
    setSaving(true);
    _message->hide();
    QCoro::Task<> renaming =
        corocallback::whileAlive(this, _api.renameResFloor(_floorName, to), [this, to](Json reply) {
            if (json::member(reply, "status") == Json(true)) {
                // A single string here, where the table form returns a pair; _renameFloor reads it
                // with toString().
                Navigator::popOnce(this, to);
                return;
            }
            setSaving(false);
            editorShowRefusal(_message, reply, QStringLiteral("Could not rename floor."));
        });
    co_await std::move(renaming);
}

// ------------------------------------------------------------ create form

CreateTableForm::CreateTableForm(ApiService api, std::function<void()> created, QWidget* parent)
    : QWidget(parent), _api(api), _created(std::move(created))
{
    setObjectName(QStringLiteral("createTable"));
    setFixedWidth(look::dpi(380));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20));
    col->addWidget(editorText(QStringLiteral("Create New Table"), 17, 800, editorInk(), this));
    _name = editorLabelledField(col, QStringLiteral("Table Name (e.g. T-12)"), QStringLiteral("table_restaurant"),
                                QString(), this);
    // The floor starts as "Main Floor", so a name alone is enough to create a table.
    _floor = editorLabelledField(col, QStringLiteral("Floor Area (e.g. Balcony)"), QStringLiteral("layers"),
                                 QStringLiteral("Main Floor"), this);
    _create = editorFoot(this, col, QStringLiteral("CREATE"), [this] { _createTable(); }).action;
    QTimer::singleShot(0, this, [this] { _name->setFocus(); });
}

void CreateTableForm::paintEvent(QPaintEvent*) { editorPaintCard(this); }

QCoro::Task<> CreateTableForm::_createTable()
{
    const QString name = _name->text().trimmed();
    // An empty name ends here without a message. `_creating` stops a second request while one is
    // running.
    if (_creating || name.isEmpty())
        co_return;
    _creating = true;
    _create->setEnabled(false);
    editorBusyLabel(_create, QStringLiteral("CREATE"), true);
    // Name and floor are read before the request starts, so typing during the wait does not alter
    // what is sent.
    QCoro::Task<> creating =
        corocallback::whileAlive(this, _api.createResTable(name, _floor->text().trimmed()), [this](Json reply) {
            if (json::member(reply, "status") == Json(true)) {
                // The callback is copied out first because closing may destroy the form and its
                // members with it. It then runs after the pop, so its work does not happen beneath
                // this form.
                auto created = _created;
                Navigator::popOnce(this);
                if (created)
                    created();
                return;
            }
            // After a failure the button works again and the typed text remains. The reason
            // appears as a floating message, since this form has no message line of its own.
            _creating = false;
            _create->setEnabled(true);
            editorBusyLabel(_create, QStringLiteral("CREATE"), false);
            const QString msg = json::textOf(json::member(reply, "message"));
            FloatingMessages::show(this, FloatingMessage::error(msg.isEmpty() ? QStringLiteral("Failed") : msg));
        });
    co_await std::move(creating);
}
