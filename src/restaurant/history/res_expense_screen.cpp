/*
 * Builds the cash expense page: a form that takes money out of the till or adds to it, a tile for
 * an entry that was not saved, a totals bar and the list of the day's entries. The widgets are
 * made in the constructor, while the data stays in the state object, whose changed signal leads to
 * rebuild(), which reads it all again. A save goes from the button through the form check, the
 * question whether the user has a PIN, the PIN dialog and the state's save, and its result ends in
 * _expenseAnswered(). These steps wait on coroutines, so the screen may close between them;
 * callbacks are therefore tied to the screen or to the dialog's card.
 */
#include "restaurant/history/res_expense_screen.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/app_loader.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/lazy_rows.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/pull_refresh.h"
#include "look/restaurant_glass.h"
#include "look/scan_refusal.h"
#include "look/see_through_scroll.h"
#include "look/set_pin_dialog.h"
#include "look/spinner.h"
#include "look/theme.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "restaurant/history/model/res_expense_state.h"
#include "session/pin_auth.h"
#include "session/pin_lock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace history;

namespace {

constexpr quint32 kExpRed = 0xFFE53935, kExpGreen = 0xFF43A047, kExpOrange = 0xFFFB8C00, kExpGrey = 0xFF9E9E9E;
// U+2212, the true minus sign, not the keyboard hyphen. It is for display: the filter on the
// amount field would drop it.
const QString kExpMinus = QString(QChar(0x2212));

// HexArgb writes the alpha first, as Qt style sheets read eight-digit colours: kExpRed becomes
// #ffe53935. fromRgba() keeps the alpha, which QColor's plain QRgb constructor would ignore.
QString expCss(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

QLabel* expLabel(const QString& text, double size, int weight, quint32 colour, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    // Remarks typed by the user are shown through this helper. Left on automatic detection, QLabel
    // would render a remark that looks like HTML as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(expCss(colour)));
    return l;
}

// The rule is bound to the object name because a bare QWidget selector would also put the border
// and background on the children. A widget that is given this panel must therefore keep the name
// "panel".
QWidget* expPanel(bool dark, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("panel"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("QWidget#panel{background:%1;border:1px solid %2;border-radius:%3px;}")
                         .arg(glassCardColor(dark).name(QColor::HexArgb), glassBorderColor(dark).name(QColor::HexArgb))
                         .arg(look::dpi(18)));
    return w;
}

// For display only: the amount handed to the save is the double from readAmount(), not this text.
QString expRupees(double v) { return money::rupees(v, money::Places::Whole, money::Grouping::None); }

}  // namespace

ResExpenseScreen::ResExpenseScreen(QWidget* parent) : QWidget(parent), _state(new ResExpenseState(this))
{
    // Read once, so the form, the panels and the header text keep the theme the screen was opened
    // in. rebuild() reads the theme again, but uses it for the rows alone.
    const bool dark = theme::isDark();
    const quint32 text = dark ? 0xFFFFFFFF : 0xFF212121;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // App bar.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#bar{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #C62828,"
                                      "stop:1 #E53935);border-bottom:1px solid rgba(255,255,255,60);}"));
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(look::dpMargins(8, 8, 16, 8));
    auto* back = new QPushButton(bar);
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(icons::icon(QStringLiteral("arrow_back"), Qt::white, look::dpi(22)));
    back->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:6px;}"));
    // The screen closes through the navigator that shows it, rather than by deleting itself.
    connect(back, &QPushButton::clicked, this, [this] { Navigator::popOnce(this); });
    bh->addWidget(back);
    bh->addWidget(expLabel(QStringLiteral("Add Expense"), 18, 800, 0xFFFFFFFF, bar), 1);
    _refreshSpinner = new Spinner(18, 2, Qt::white, bar);
    bh->addWidget(_refreshSpinner);
    _refreshButton = new QPushButton(bar);
    _refreshButton->setFlat(true);
    _refreshButton->setCursor(Qt::PointingHandCursor);
    _refreshButton->setIcon(icons::icon(QStringLiteral("refresh"), Qt::white, look::dpi(22)));
    _refreshButton->setToolTip(QStringLiteral("Refresh (F5)"));
    _refreshButton->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:6px;}"));
    connect(_refreshButton, &QPushButton::clicked, this, [this] { _state->reload(); });
    bh->addWidget(_refreshButton);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The default context is the whole window, where F5 would also fire with the focus outside
    // this screen. This one needs the focus on the screen or on something inside it.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { _state->reload(); });
    outer->addWidget(bar);

    auto* holder = new QWidget(this);
    // The order of the pages matters: the loader is added first and gets index 0, the form page
    // index 1, and rebuild() picks between them by number.
    _stack = new QStackedLayout(holder);
    auto* loaderPage = new QWidget(holder);
    auto* lc = new QVBoxLayout(loaderPage);
    _loader = new AppLoader(60, loaderPage);
    lc->addWidget(_loader, 0, Qt::AlignCenter);
    _stack->addWidget(loaderPage);
    outer->addWidget(holder, 1);

    auto* page = new QWidget(holder);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(look::dpMargins(14));
    col->setSpacing(look::dpi(10));

    // Form.
    QWidget* form = expPanel(dark, page);
    auto* fc = new QVBoxLayout(form);
    fc->setContentsMargins(look::dpMargins(16));
    fc->setSpacing(look::dpi(10));
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(QStringLiteral("payments"), 20, QColor::fromRgba(kExpRed), form));
    _header = expLabel(QString(), 13, 700, text, form);
    head->addWidget(_header, 1);
    auto* tag = expLabel(QStringLiteral("CASH ONLY"), 9, 800, kExpGreen, form);
    // This replaces the whole sheet expLabel() has set, so the text colour has to be given again
    // along with the background.
    tag->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:6px;padding:2px 6px;")
                           .arg(expCss(kExpGreen), colour::withOpacity(kExpGreen, 0.12).name(QColor::HexArgb)));
    head->addWidget(tag);
    fc->addLayout(head);
    auto* toggle = new QHBoxLayout;
    _expenseSeg = new QPushButton(QStringLiteral("EXPENSE  ") + kExpMinus, form);
    _cashSeg = new QPushButton(QStringLiteral("ADD CASH  +"), form);
    for (QPushButton* b : {_expenseSeg, _cashSeg}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(look::font(13, 800));
        b->setMinimumHeight(look::dpi(40));
        toggle->addWidget(b, 1);
    }
    // The two buttons only set the mode. Which one looks selected is drawn from the state in
    // _restyleToggle(), so button and state cannot drift apart once rebuild() has run.
    connect(_expenseSeg, &QPushButton::clicked, this, [this] { _state->setMode(ResExpenseState::Mode::Expense); });
    connect(_cashSeg, &QPushButton::clicked, this, [this] { _state->setMode(ResExpenseState::Mode::AddCash); });
    fc->addLayout(toggle);
    _amount = new QLineEdit(form);
    ScanRefusal::guard(_amount);
    _amount->setPlaceholderText(QStringLiteral("0"));
    _amount->setFont(look::font(26, 800));
    _amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _amount->addAction(icons::icon(QStringLiteral("currency_rupee"), QColor::fromRgba(text)),
                       QLineEdit::LeadingPosition);
    // Digits and a point only: anything else typed or pasted is dropped.
    connect(_amount, &QLineEdit::textEdited, this, [this](const QString& t) {
        // textEdited is sent for the user's edits and not for setText(), so the correction below
        // does not call this handler again. The filter looks at single characters, not at the
        // shape of the number: "1.2.3" passes here, and the text as a whole is checked on saving.
        QString kept;
        // isDigit() is also true for the digits of other scripts, so the test below 128 keeps just
        // 0 to 9.
        for (QChar c : t)
            if ((c.isDigit() && c.unicode() < 128) || c == QLatin1Char('.'))
                kept += c;
        // Text that is already fine is left alone, since setText() would move the cursor and clear
        // the undo history. Pasting "1,250" keeps "1250"; the cursor stood at 5 and is held to the
        // new length, 4.
        if (kept != t) {
            const int pos = std::min<int>(_amount->cursorPosition(), int(kept.size()));
            _amount->setText(kept);
            _amount->setCursorPosition(pos);
        }
    });
    fc->addWidget(_amount);
    _remark = new QLineEdit(form);
    _remark->setPlaceholderText(QStringLiteral("Remarks (e.g. vegetables, gas cylinder, staff tea)"));
    _remark->addAction(icons::icon(QStringLiteral("notes"), QColor::fromRgba(kExpGrey)), QLineEdit::LeadingPosition);
    fc->addWidget(_remark);
    _save = new QPushButton(form);
    _save->setCursor(Qt::PointingHandCursor);
    _save->setMinimumHeight(look::dpi(48));
    _save->setFont(look::font(14, 800));
    // A QCoro task starts at once and goes on after its Task object is dropped, so the slot has no
    // need to wait for it.
    connect(_save, &QPushButton::clicked, this, [this] { _onSavePressed(); });
    fc->addWidget(_save);
    col->addWidget(form);

    // An entry neither posted nor queued stays here with why, until it goes.
    _unsavedTile = expPanel(dark, page);
    auto* uh = new QHBoxLayout(_unsavedTile);
    uh->setContentsMargins(look::dpMargins(12));
    _unsavedText = expLabel(QString(), 11, 700, kExpRed, _unsavedTile);
    _unsavedText->setWordWrap(true);
    uh->addWidget(_unsavedText, 1);
    _retryButton = new QPushButton(QStringLiteral("RETRY"), _unsavedTile);
    _retryButton->setCursor(Qt::PointingHandCursor);
    _retryButton->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:%1;border-radius:8px;padding:6px 12px;}")
            .arg(expCss(kExpRed)));
    connect(_retryButton, &QPushButton::clicked, this, [this] { _retry(); });
    uh->addWidget(_retryButton);
    col->addWidget(_unsavedTile);

    // Totals bar.
    auto* totals = new QHBoxLayout;
    _countLabel = expLabel(QString(), 11, 800, kExpGrey, page);
    _tillCash = expLabel(QString(), 13, 800, kExpGreen, page);
    _expenses = expLabel(QString(), 13, 800, kExpRed, page);
    totals->addWidget(_countLabel, 1);
    totals->addWidget(_tillCash);
    totals->addSpacing(look::dpi(10));
    totals->addWidget(_expenses);
    col->addLayout(totals);

    // The entries, or the empty view.
    auto* area = new QScrollArea(page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listBody = new QWidget;
    auto* lb = new QVBoxLayout(listBody);
    lb->setContentsMargins(0, 0, 0, 0);
    _list = new LazyRows(listBody);
    lb->addWidget(_list);
    // Takes up the height that is left, so a short list stays at the top of the area instead of
    // being spread over it.
    lb->addStretch(1);
    look::setSeeThroughWidget(area, listBody);
    _listArea = area;
    // Only over entries: the empty view below has none.
    installPullToRefresh(area, [this] { _state->_refresh(); });
    col->addWidget(area, 1);
    _empty = new QWidget(page);
    auto* ec = new QVBoxLayout(_empty);
    ec->addStretch(1);
    ec->addWidget(new IconView(QStringLiteral("money_off"), 48, QColor::fromRgba(kExpGrey), _empty), 0,
                  Qt::AlignCenter);
    ec->addWidget(expLabel(QStringLiteral("No expenses yet today"), 13, 600, kExpGrey, _empty), 0, Qt::AlignCenter);
    ec->addStretch(1);
    // The list area and this view have the same stretch, and rebuild() shows one of them at a
    // time, so whichever is visible fills the space below the totals.
    col->addWidget(_empty, 1);
    _stack->addWidget(page);

    // The order matters: the signals are connected first, then the page is drawn from the state as
    // it was constructed, and initState() comes last, so that anything it signals already finds
    // its handlers.
    connect(_state, &ResExpenseState::changed, this, &ResExpenseScreen::rebuild);
    connect(_state, &ResExpenseState::refreshingChanged, this, &ResExpenseScreen::_showRefreshing);
    connect(_state, &ResExpenseState::message, this, &ResExpenseScreen::_snack);
    rebuild();
    _state->initState();
}

ResExpenseScreen::~ResExpenseScreen() = default;

// The colour is the background, as ARGB, and the text is white on it. Besides the state's own
// messages, the form check and the PIN dialog report here.
void ResExpenseScreen::_snack(const QString& text, quint32 colour)
{
    FloatingMessage m;
    m.text = text;
    m.background = QColor::fromRgba(colour);
    m.textColor = Qt::white;
    m.durationMs = 4000;
    FloatingMessages::show(this, m);
}

// Draws the toggle and the save button from the mode and the saving flag alone. The selected half
// is filled, red for an expense and green for added cash, and the other gets a grey outline; the
// save button takes the colour of the selected half.
void ResExpenseScreen::_restyleToggle()
{
    const bool cash = _state->mode == ResExpenseState::Mode::AddCash;
    auto style = [](QPushButton* b, bool selected, quint32 colour) {
        b->setStyleSheet(selected
                             ? QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:10px;}")
                                   .arg(expCss(colour))
                             : QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %1;"
                                              "border-radius:10px;}")
                                   .arg(expCss(kExpGrey)));
    };
    style(_expenseSeg, !cash, kExpRed);
    style(_cashSeg, cash, kExpGreen);
    const quint32 c = cash ? kExpGreen : kExpRed;
    // During a save the text shrinks to an ellipsis but the button stays enabled. It is the test
    // of _isSaving in _onSavePressed() that turns a further press away.
    _save->setText(_state->_isSaving ? QStringLiteral("…")
                       : cash        ? QStringLiteral("ADD TO CASH")
                                     : QStringLiteral("DEDUCT FROM CASH"));
    _save->setIcon(
        icons::icon(cash ? QStringLiteral("add_circle") : QStringLiteral("remove_circle"), Qt::white, look::dpi(20)));
    _save->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:12px;}").arg(expCss(c)));
}

// Called for refreshingChanged by itself as well as from rebuild(), so a refresh can start or stop
// the spinner without the rows being made anew.
void ResExpenseScreen::_showRefreshing()
{
    // The first load has the page's own loader.
    const bool busy = _state->_isLoading || _state->refreshing();
    _refreshButton->setEnabled(!busy);
    // During the first load the button is disabled and the spinner hidden; during a later refresh
    // the button is disabled and the spinner shown; when idle the button is enabled and the
    // spinner hidden.
    _refreshSpinner->setVisible(busy && !_state->_isLoading);
}

// Brings the whole page in line with the state and can be called at any time. It leaves the amount
// and remark fields alone, so a refresh that arrives while the user is typing does not wipe the
// text.
void ResExpenseScreen::rebuild()
{
    const ResExpenseState& s = *_state;
    _stack->setCurrentIndex(s._isLoading ? 0 : 1);
    _showRefreshing();
    _header->setText(s._createdBy.isEmpty() ? QStringLiteral("Cash expense")
                                            : QStringLiteral("Spending as ") + s._createdBy);
    _restyleToggle();
    _unsavedTile->setVisible(s._unsaved.has_value());
    if (s._unsaved) {
        // Points into the state's optional and is valid only inside this block. An amount that
        // cannot be read as a number is shown as 0 rather than stopping the rebuild.
        const Json& e = *s._unsaved;
        _unsavedText->setText(QStringLiteral("NOT SAVED: ") + json::textOf(json::member(e, "note")) +
                              QStringLiteral(" ") + expRupees(json::toDouble(json::member(e, "amount")).value_or(0)) +
                              QStringLiteral(" — ") + s._unsavedReason);
        // Disabled while a save is running; a rebuild after the flag has dropped enables it again.
        _retryButton->setEnabled(!s._isSaving);
    }
    _countLabel->setText(QStringLiteral("MY ENTRIES TODAY (%1)").arg(s.entries.size()));
    // The till cash total disappears when nothing was added, whereas the expenses total stays
    // visible even at zero.
    _tillCash->setVisible(s._tillCashTotal > 0);
    _tillCash->setText(QStringLiteral("+ ") + expRupees(s._tillCashTotal));
    _expenses->setText(kExpMinus + QStringLiteral(" ") + expRupees(s._expensesTotal));
    const bool none = s.entries.isEmpty();
    _empty->setVisible(none);
    _listArea->setVisible(!none);
    const bool dark = theme::isDark();
    // The row maker is kept by the list and may run after this function has returned, so it gets
    // its own copy of the entries instead of a reference into the state. QList shares its data
    // until one side changes, so the copy is cheap.
    const QList<ExpenseRecord> entries = s.entries;
    // Taken once so that all rows of this rebuild compare their times with the same day.
    const QDate today = Clock::now().date();
    _list->setRows(int(entries.size()), look::dpi(64), [entries, dark, today](int i, QWidget* parent) -> QWidget* {
        const ExpenseRecord& e = entries[i];
        const quint32 c = e.cashIn ? kExpGreen : kExpRed;
        auto* tile = new QWidget(parent);
        tile->setObjectName(QStringLiteral("tile"));
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(
            QStringLiteral("QWidget#tile{border:1px solid %1;border-radius:12px;background:%2;}")
                .arg(colour::withOpacity(c, 0.4).name(QColor::HexArgb), glassCardColor(dark).name(QColor::HexArgb)));
        auto* h = new QHBoxLayout(tile);
        h->setContentsMargins(look::dpMargins(10, 6, 10, 6));
        h->addWidget(new IconView(e.cashIn ? QStringLiteral("south_west") : QStringLiteral("north_east"), 20,
                                  QColor::fromRgba(c), tile));
        auto* lines = new QVBoxLayout;
        // The note comes from the raw record. An entry without one is named by its direction
        // instead, "Till cash" or "Expense".
        const QString note = json::textOf(json::member(e.raw, "note"));
        auto* n = expLabel(note.isEmpty() ? (e.cashIn ? QStringLiteral("Till cash") : QStringLiteral("Expense")) : note,
                           12, 700, dark ? 0xFFFFFFFF : 0xFF212121, tile);
        n->setWordWrap(true);
        // Rows are given a height of 64 units, so a wrapped note is held to two lines of its font;
        // the rest is cut off.
        n->setMaximumHeight(n->fontMetrics().lineSpacing() * 2);
        lines->addWidget(n);
        auto* sub = new QHBoxLayout;
        // If no time can be shown, the line is just "CASH", without a dangling bullet in front.
        const QString at = ResExpenseState::shownTime(json::textOf(json::member(e.raw, "created_at")), today);
        sub->addWidget(
            expLabel(at.isEmpty() ? QStringLiteral("CASH") : at + QStringLiteral(" • CASH"), 10, 500, kExpGrey, tile));
        if (e.offlinePending)
            sub->addWidget(expLabel(QStringLiteral("PENDING SYNC"), 9, 800, kExpOrange, tile));
        sub->addStretch(1);
        lines->addLayout(sub);
        h->addLayout(lines, 1);
        // The sign is taken from cashIn and not from the number, matching the arrow and the colour
        // of the row.
        h->addWidget(expLabel((e.cashIn ? QStringLiteral("+ ") : kExpMinus + QStringLiteral(" ")) + expRupees(e.amount),
                              14, 800, c, tile));
        return tile;
    });
}

// Runs the checks from cheapest to most demanding: a save in progress, the form, then the PIN.
// Ending at any of them leaves the fields as typed, so the user can correct the entry and press
// again.
QCoro::Task<> ResExpenseScreen::_onSavePressed()
{
    if (_state->_isSaving)
        co_return;
    // Both texts are read before the first wait. What is saved is then what was checked, even if
    // the fields change while a dialog is open.
    const QString amountText = _amount->text();
    const QString remark = _remark->text().trimmed();
    if (const auto problem = ResExpenseState::checkForm(amountText, remark)) {
        _snack(problem->text, problem->colour);
        co_return;
    }
    // Dereferenced without a test, so checkForm() has to refuse every text for which readAmount()
    // gives nothing. Keep the two in step when changing either.
    const double amount = *ResExpenseState::readAmount(amountText);
    // The cashier's own PIN, then the expense.
    auto save = [this, remark, amount] {
        return corocallback::whileAlive(this, _verifyPasscode(), [this, remark, amount](bool verified) {
            // A cancelled dialog ends the chain here without a message.
            if (!verified)
                return corocallback::done();
            return corocallback::whileAlive(this, _state->_saveExpense(remark, amount),
                                            &ResExpenseScreen::_expenseAnswered);
        });
    };
    // A user without a PIN is told so and offered the dialog to set one. If that succeeds, save()
    // still asks for the new PIN, so both paths pass through _verifyPasscode().
    QCoro::Task<> saving = corocallback::whileAlive(this, PinAuth::currentUserHasPin(), [this, save](bool hasPin) {
        if (hasPin)
            return save();
        _snack(QStringLiteral("Set your own PIN first to add an expense"), ResExpenseState::kOrange);
        return corocallback::whileAlive(this, showSetPinDialog(this), [save](bool set) {
            if (!set)
                return corocallback::done();
            return save();
        });
    });
    // A Task can be moved but not copied, hence the move. No member is used after this wait, as
    // the screen may have closed in the meantime; keep it so.
    co_await std::move(saving);
}

// Sends what the state still holds as unsaved: nothing is taken from the form, and no PIN dialog
// is opened on this path. It is no coroutine itself but hands on the task it gets.
QCoro::Task<> ResExpenseScreen::_retry()
{
    return corocallback::whileAlive(this, _state->retryUnsaved(), &ResExpenseScreen::_expenseAnswered);
}

// Serves both a new save and a retry. A queued entry counts as saved, like an accepted one, and
// empties the form; after any other outcome the text stays for another attempt.
void ResExpenseScreen::_expenseAnswered(const OutboxResult& r)
{
    if (r.outcome == OutboxResult::Accepted || r.outcome == OutboxResult::Queued) {
        _amount->clear();
        _remark->clear();
    }
}

// Shows a PIN card as a route and waits until it is closed. The buttons do not return anything
// themselves: they pop the route with true or false, and that value comes out of the wait below.
// Without a navigator the answer is false, which ends the save.
QCoro::Task<bool> ResExpenseScreen::_verifyPasscode()
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return false;
    const bool dark = theme::isDark();
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("pin"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#pin{background:%1;border-radius:%2px;}")
                            .arg(glassPanelColor(dark).name(QColor::HexArgb))
                            .arg(look::dpi(20)));
    card->setFixedWidth(look::dpi(340));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(20));
    col->addWidget(expLabel(QStringLiteral("Enter Your PIN"), 17, 800, dark ? 0xFFFFFFFF : 0xFF212121, card));
    auto* hint = expLabel(QStringLiteral("Enter your own PIN to record this cash expense."), 12, 500, kExpGrey, card);
    hint->setWordWrap(true);
    col->addWidget(hint);
    auto* field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("pin-field"));
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(4);
    field->setAlignment(Qt::AlignCenter);
    field->setPlaceholderText(QStringLiteral("••••"));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setFont(look::font(20, 700));
    col->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("CANCEL"), card);
    auto* verify = new QPushButton(QStringLiteral("VERIFY"), card);
    verify->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border-radius:8px;padding:8px 16px;}")
                              .arg(expCss(kExpRed)));
    // Inside a QDialog an auto-default button can be pressed by the Enter key; with this off
    // neither button reacts to Enter that way.
    cancel->setAutoDefault(false);
    verify->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(verify);
    col->addLayout(buttons);

    // The handlers below belong to the card and not to the screen, so they need a pointer that
    // turns null when the screen is deleted.
    QPointer<ResExpenseScreen> self(this);
    connect(cancel, &QPushButton::clicked, card, [card] { Navigator::popOnce(card, false); });
    connect(verify, &QPushButton::clicked, card, [self, card, field, cancel, verify] {
        if (field->text().isEmpty() || !verify->isEnabled())
            return;
        // Both buttons are off while the check runs, so no second check starts and CANCEL cannot
        // pop the card under it. They come back only after a failure, since success closes the
        // card.
        verify->setEnabled(false);
        cancel->setEnabled(false);
        verify->setText(QStringLiteral("…"));
        // The card's fields and buttons live as long as the card.
        corocallback::whileAlive(card, ResExpenseState::verifyPin(field->text()),
                                 [self, card, field, cancel, verify](ResExpenseState::PinCheck check) {
                                     if (check == ResExpenseState::PinCheck::Ok) {
                                         Navigator::popOnce(card, true);
                                         return;
                                     }
                                     // A wrong PIN and a locked one take the same way and differ
                                     // only in the message. The card stays open with an empty
                                     // field, ready for another try or for CANCEL.
                                     verify->setEnabled(true);
                                     cancel->setEnabled(true);
                                     verify->setText(QStringLiteral("VERIFY"));
                                     field->clear();
                                     if (self)  // the screen beneath, which may have closed
                                         self->_snack(check == ResExpenseState::PinCheck::Locked
                                                          ? PinLock::lockedMessage()
                                                          : QStringLiteral("Wrong PIN"),
                                                      ResExpenseState::kRed);
                                 });
    });
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.55), false);
    o.name = QStringLiteral("expense-pin");
    RouteFuture f = nav->pushRoute(card, o);
    // Has to come before the wait: the coroutine stops there until the card is closed, and focus
    // set afterwards would be too late.
    field->setFocus();
    const QVariant v = co_await f;
    // A route that ends without a value gives an invalid QVariant, which counts as not verified.
    // Only the pop with true, after PinCheck::Ok, lets the save go on.
    co_return v.isValid() && v.toBool();
}
