/*
 * Builds the price and notes editors of a cart line and runs them as dialogs. Both flows use the
 * line's index just once, to get an edit object from LineEditors; what is saved goes back with
 * that object, not with the index. The price flow asks through _askAmount, which gets the typed
 * text as the route's result and parses it. The notes flow lets NotesEditor change its own
 * NotesEdit and collects it when saved() is emitted. LineEditors is held through a QPointer in
 * both, as it may be destroyed while a dialog is open.
 */
#include "restaurant/order/line_editor_views.h"

#include "core/colour.h"
#include "core/shown_text.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/scan_refusal.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "restaurant/order/variant_chooser.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Deep enough for white captions at 4.5:1.
constexpr quint32 kLineEditorViewsRed = 0xFFD32F2F;
// Labels and the quiet CANCEL, readable on either panel.
QColor slate(bool dark) { return colour::argb(dark ? 0xFF94A3B8 : 0xFF64748B); }
QColor quiet(bool dark) { return colour::argb(dark ? 0xFFA0A6B0 : 0xFF5F6673); }

QColor textColour(bool dark) { return dark ? QColor(Qt::white) : colour::argb(0xFF15151C); }

QLabel* label(const QString& t, double size, int weight, const QColor& c, QWidget* parent)
{
    auto* l = look::textLabel(t, size, weight, c, parent);
    l->setWordWrap(true);
    return l;
}

// The filled style is the red main action, the other a quiet outline. Height, corner and padding
// are the same in both, so the two line up side by side.
QPushButton* editorButton(const QString& t, bool filled, bool dark, QWidget* parent)
{
    auto* b = new QPushButton(look::caption(t), parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(13, 800));
    b->setMinimumHeight(look::dpi(44));
    const QString red = colour::argb(kLineEditorViewsRed).name();
    // In the outline style %1 stands twice, and one arg() fills both places, so text and border
    // share a colour.
    b->setStyleSheet(
        filled
            ? QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;padding:0 %3px;}")
                  .arg(red)
                  .arg(look::dpi(12))
                  .arg(look::dpi(16))
            : QStringLiteral(
                  "QPushButton{color:%1;background:transparent;border:1px solid %1;border-radius:%2px;padding:0 %3px;}")
                  .arg(quiet(dark).name())
                  .arg(look::dpi(12))
                  .arg(look::dpi(16)));
    return b;
}

void paintCard(QWidget* w, bool dark)
{
    QPainter p(w);
    paintGlassPanel(p, w->rect(), look::dp(20), dark);
}

// Takes ownership of content at the call. Without a navigator above context it deletes the widget,
// which has no parent to free it, and returns an invalid future; the caller must check for that
// and not touch content afterwards.
RouteFuture pushEditorDialog(QWidget* context, QWidget* content, bool dismissible, const QString& name)
{
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        delete content;
        return RouteFuture();
    }
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), dismissible);
    o.name = name;
    o.barrierLabel = QStringLiteral("Dismiss");
    const int side = look::dpi(15);
    o.insets = QMargins(side, side, side, side);
    return nav->pushRoute(content, o);
}
}  // namespace

// An empty subtitle or note gets no label, so it leaves no gap. The typed amount leaves the dialog
// as text in the route's result and is not checked here.
AmountDialog::AmountDialog(const QString& title, const QString& subtitle, const QString& initial, const QString& note,
                           bool dark, QWidget* parent)
    : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("amount-dialog"));
    setFixedWidth(look::dpi(360));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(22, 20, 22, 18));
    col->setSpacing(look::dpi(10));
    col->addWidget(label(title, 18, 800, textColour(dark), this));
    if (!subtitle.isEmpty())
        col->addWidget(label(subtitle, 13, 600, slate(dark), this));
    auto* row = new QHBoxLayout;
    row->addWidget(label(QStringLiteral("₹ "), 22, 800, textColour(dark), this));
    _field = new QLineEdit(initial, this);
    ScanRefusal::guard(_field);
    // This limits the characters, not the form: "1.2.3" and an empty field both pass, so whoever
    // reads the text must still parse it.
    _field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), _field));
    _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _field->setFont(look::font(22, 800));
    _field->setMinimumHeight(look::dpi(52));
    // HexArgb keeps the alpha of the glass colours, which a plain name() would drop.
    _field->setStyleSheet(
        QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:0 %5px;}")
            .arg(textColour(dark).name(QColor::HexArgb), glassFieldFill(dark).name(QColor::HexArgb),
                 glassFieldEdge(dark).name(QColor::HexArgb))
            .arg(look::dpi(12))
            .arg(look::dpi(10)));
    row->addWidget(_field, 1);
    col->addLayout(row);
    if (!note.isEmpty())
        col->addWidget(label(note, 12, 600, colour::argb(0xFFFB8C00), this));
    auto* buttons = new QHBoxLayout;
    auto* cancel = editorButton(QStringLiteral("CANCEL"), false, dark, this);
    _save = editorButton(QStringLiteral("SAVE"), true, dark, this);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(_save, 1);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { Navigator::popOnce(this); });
    // "SAVE" closes with the typed text; a cancel or a tap outside with nothing.
    auto save = [this] { Navigator::popOnce(this, QVariant(_field->text())); };
    connect(_save, &QPushButton::clicked, this, save);
    connect(_field, &QLineEdit::returnPressed, this, save);
    _field->setFocus();
    // With the old amount selected, the first key typed replaces it.
    _field->selectAll();
}

std::optional<double> AmountDialog::amount() const
{
    bool ok = false;
    const double v = _field->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void AmountDialog::paintEvent(QPaintEvent*) { paintCard(this, _dark); }

// The editor works on its own copy of the edit: chips and text field write into it as the user
// goes. saved() carries no data, so the receiver reads edit() while the editor still exists. Close
// pops without that signal, and the changes go with the widget.
NotesEditor::NotesEditor(NotesEdit edit, bool dark, QWidget* parent)
    : QWidget(parent), _edit(std::move(edit)), _dark(dark)
{
    setObjectName(QStringLiteral("notes-editor"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 18));
    col->setSpacing(look::dpi(10));
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(label(QStringLiteral("ADD-ONS / NOTES"), 11, 800, slate(dark), this));
    titles->addWidget(label(_edit.name, 19, 800, textColour(dark), this));
    head->addLayout(titles, 1);
    auto* close = new QToolButton(this);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(icons::icon(QStringLiteral("close"), Qt::white, look::dpi(18)));
    close->setFixedSize(look::dpi(32), look::dpi(32));
    close->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:%2px;}")
                             .arg(colour::argb(kLineEditorViewsRed).name())
                             .arg(look::dpi(16)));
    connect(close, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);
    _chips = new QWidget(this);
    col->addWidget(_chips);
    _free = new QTextEdit(this);
    _free->setAcceptRichText(false);
    _free->setPlaceholderText(QStringLiteral("Add-ons / Notes"));
    // Set before textChanged is connected, so putting in the stored note does not run the cut
    // below.
    _free->setPlainText(_edit.freeText);
    _free->setFont(look::font(13, 500));
    _free->setFixedHeight(look::dpi(64));
    _free->setStyleSheet(
        QStringLiteral("QTextEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:%5px;}")
            .arg(textColour(dark).name(QColor::HexArgb), glassFieldFill(dark).name(QColor::HexArgb),
                 glassFieldEdge(dark).name(QColor::HexArgb))
            .arg(look::dpi(12))
            .arg(look::dpi(6)));
    connect(_free, &QTextEdit::textChanged, this, [this] {
        // Two lines and a note's length at most (a paste is cut).
        QString t = _free->toPlainText();
        const bool tooLong = t.size() > shown_text::kMaxNoteChars;
        if (t.count(QLatin1Char('\n')) > 1 || tooLong) {
            // Sections 0 to 1 are the first two lines: "a\nb\nc" becomes "a\nb". The length is cut
            // after that, with the line break counted as a character.
            t = t.section(QLatin1Char('\n'), 0, 1).left(shown_text::kMaxNoteChars);
            // Without the blocker setPlainText would call this handler again from within itself.
            // It also puts the cursor at the start, hence the move to the end, so typing goes on
            // where it was.
            const QSignalBlocker block(_free);
            _free->setPlainText(t);
            _free->moveCursor(QTextCursor::End);
        }
        // Stored after the cut, so the edit holds the same text as the field.
        _edit.freeText = t;
    });
    col->addWidget(_free);
    _save = editorButton(QStringLiteral("SAVE NOTES"), true, dark, this);
    connect(_save, &QPushButton::clicked, this, &NotesEditor::saved);
    col->addWidget(_save);
    refresh();
}

// Makes all chips again from _edit. Each option has a chip in both sections, so whatever a pick
// changed in either one is shown.
void NotesEditor::refresh()
{
    // The old layout must go first, because a widget that still has a layout takes no new one.
    // Deleting it leaves the chips and labels alive, so they are deleted one by one after it.
    delete _chips->layout();
    for (QWidget* c : _chips->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete c;
    // A product without options hides the whole block, and no layout is built for it.
    _chips->setVisible(!_edit.options.isEmpty());
    if (_edit.options.isEmpty())
        return;
    auto* col = new QVBoxLayout(_chips);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(look::dpi(6));
    auto chipSection = [&](const QString& title, bool removal) {
        col->addWidget(label(title, 12, 800, slate(_dark), _chips));
        auto* flow = new QGridLayout;
        flow->setSpacing(look::dpi(6));
        int i = 0;
        for (const QString& o : std::as_const(_edit.options)) {
            // An option "Onion" gives "No Onion" under "Remove Item", marked when it is in
            // picks.removed. Its chip under "Add Extra" is marked from picks.extras.
            const bool picked = removal ? _edit.picks.removed.contains(o) : _edit.picks.extras.contains(o);
            auto* chip =
                addonChip(removal ? QStringLiteral("No ") + o : _edit.extraChipText(o), picked, removal, _dark, _chips);
            connect(chip, &QPushButton::clicked, this, [this, o, removal] {
                if (removal)
                    _edit.picks.pickNo(o);
                else
                    _edit.picks.pickExtra(o);
                // refresh() deletes the very chip whose click is being handled, so it is queued to
                // run after the handler has returned.
                QMetaObject::invokeMethod(this, &NotesEditor::refresh, Qt::QueuedConnection);
            });
            // Two chips to a row: options 0, 1 and 2 land at (0, 0), (0, 1) and (1, 0).
            flow->addWidget(chip, i / 2, i % 2);
            ++i;
        }
        col->addLayout(flow);
    };
    chipSection(QStringLiteral("Remove Item"), true);
    chipSection(QStringLiteral("Add Extra"), false);
    adjustSize();
}

void NotesEditor::paintEvent(QPaintEvent*) { paintCard(this, _dark); }

namespace lineeditors {

// A failed push, a close without a result and text that is no number all end as nullopt, so the
// caller can't tell them apart. After the wait the result is read from the route, not from the
// dialog widget.
QCoro::Task<std::optional<double>> _askAmount(QWidget* context, QString title, QString subtitle, QString initial,
                                              QString note)
{
    auto* dialog = new AmountDialog(title, subtitle, initial, note, theme::isDark());
    RouteFuture f = pushEditorDialog(context, dialog, true, QStringLiteral("ask_amount"));
    if (!f.isValid())
        co_return std::nullopt;
    const QVariant result = co_await f;
    // SAVE and Enter pop with a string; CANCEL passes no value. An empty field saved does arrive
    // as a string and fails at the parse instead.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    bool ok = false;
    const double v = result.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        co_return std::nullopt;
    co_return v;
}

QCoro::Task<> _editCartLinePrice(QWidget* context, LineEditors& editors, int index)
{
    // No edit for this index means no dialog. The edit is captured by value below, so savePrice
    // gets the line that was opened, whatever stands at the index by then.
    const auto e = editors.openPrice(index);
    if (!e)
        co_return;
    QPointer<LineEditors> target(&editors);
    const QString title = QStringLiteral("Edit item price");
    QCoro::Task<std::optional<double>> asking = _askAmount(context, title, e->name, e->initialText(), e->note());
    // The line belongs to the editors; the screen asked.
    QCoro::Task<> saving =
        corocallback::whileAlive(context, std::move(asking), [target, e](std::optional<double> amount) {
            // A typed 0 counts as an amount here: the optional is tested for having a value, not
            // for being non-zero.
            if (amount && target)
                target->savePrice(*e, *amount);
        });
    co_await std::move(saving);
}

// Needs a context that is not null, as the window's width decides the editor's. A compact window
// gives its width less 30, which is the inset of 15 that pushEditorDialog leaves on each side: 390
// gives 360 at a scale of 1.
QCoro::Task<> _editCartItemNotes(QWidget* context, LineEditors& editors, int index)
{
    auto e = editors.openNotes(index);
    if (!e)
        co_return;
    const QWidget* top = context->window();
    const bool compact = look::logical(top->width()) <= 600;
    auto* editor = new NotesEditor(std::move(*e), theme::isDark());
    editor->setFixedWidth(compact ? top->width() - look::dpi(30) : look::dpi(400));
    QPointer<LineEditors> target(&editors);
    QObject::connect(editor, &NotesEditor::saved, editor, [editor, target] {
        // Copied before the pop, so that the save reads nothing from the editor once it has been
        // closed.
        const NotesEdit edit = editor->edit();
        Navigator::popOnce(editor);
        if (target)
            target->saveNotes(edit);
    });
    RouteFuture f = pushEditorDialog(context, editor, true, QStringLiteral("notes_editor"));
    if (f.isValid())
        co_await f;
}

}  // namespace lineeditors
