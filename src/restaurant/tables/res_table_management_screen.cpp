/*
 * Lays out the table board as a stack of two pages, a loader and the board itself, and ties it to
 * a state object that does the loading. The state's changed signal runs refresh(), which picks the
 * page, sets the offline line and has the canvas rebuild. Taps on cards go the other way and leave
 * as signals of this screen, while the reload button, F5 and the pull gesture all call
 * loadTables() on the state. The constructor makes its connections before it calls initState(),
 * and the destructor calls dispose().
 */
#include "restaurant/tables/res_table_management_screen.h"

#include "core/colour.h"
#include "look/app_loader.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/pull_refresh.h"
#include "look/restaurant_glass.h"
#include "look/theme.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/tables/board_canvas.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/table_floor_editor.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr quint32 kBoardRed = 0xFFE53935;

QPushButton* boardHeaderButton(const QString& icon, const QString& label, QWidget* parent)
{
    const QColor red = colour::argb(kBoardRed);
    auto* b = new QPushButton(label, parent);
    b->setIcon(icons::icon(icon, red, 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(11, 800));
    b->setMinimumHeight(look::dpi(32));
    // One red gives all three colours: full for the text, 10% for the fill and 35% for the border.
    // HexArgb is needed for the last two, since plain name() drops the alpha.
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:%4px;"
                                    "padding:0 %5px;}")
                         .arg(red.name())
                         .arg(colour::withOpacity(red, 0.1).name(QColor::HexArgb))
                         .arg(colour::withOpacity(red, 0.35).name(QColor::HexArgb))
                         .arg(look::dpi(10))
                         .arg(look::dpi(10)));
    return b;
}
}  // namespace

ResTableManagementScreen::ResTableManagementScreen(MasterCarts* store, ResMenuCache* menu, NewOrderAlertService* alerts,
                                                   QWidget* parent)
    : QWidget(parent), _state(new ResTableManagementScreenState(store, menu, this))
{
    const bool dark = theme::isDark();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    outer->addWidget(_stack);

    auto* loaderPage = new QWidget(_stack);
    auto* lp = new QVBoxLayout(loaderPage);
    lp->addWidget(new AppLoader(60, loaderPage), 0, Qt::AlignCenter);
    // Added first and therefore index 0, with the board at index 1; refresh() selects pages by
    // these numbers.
    _stack->addWidget(loaderPage);

    auto* page = new LiquidGlassBackground(dark, _stack);
    page->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* col = new QVBoxLayout(page);
    const int m = look::dpi(16);
    col->setContentsMargins(m, m, m, 0);
    col->setSpacing(look::dpi(8));

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("ACTIVE DISPATCHES"), page);
    title->setObjectName(QStringLiteral("boardTitle"));
    QFont tf = look::font(15, 900, 1.2);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color:%1;").arg(colour::argb(kBoardRed).name()));
    auto* titleIcon = new IconView(QStringLiteral("takeout_dining"), 22, colour::argb(kBoardRed), page);
    header->addWidget(titleIcon);
    header->addWidget(title);
    header->addStretch(1);
    auto* reload = boardHeaderButton(QStringLiteral("refresh"), QString(), page);
    reload->setObjectName(QStringLiteral("boardRefresh"));
    reload->setToolTip(QStringLiteral("Refresh (F5)"));
    header->addWidget(reload);
    _edit = boardHeaderButton(QStringLiteral("edit"), QStringLiteral("EDIT TABLES"), page);
    _edit->setObjectName(QStringLiteral("editTables"));
    header->addWidget(_edit);
    auto* add = boardHeaderButton(QStringLiteral("add"), QStringLiteral("NEW TABLE"), page);
    add->setObjectName(QStringLiteral("newTable"));
    header->addWidget(add);
    col->addLayout(header);

    _status = new QLabel(page);
    _status->setObjectName(QStringLiteral("boardStatus"));
    col->addWidget(_status);

    _scroll = new QScrollArea(page);
    _scroll->setObjectName(QStringLiteral("boardScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No style sheet: a styled background would be painted under every small repaint of the cards.
    _scroll->viewport()->setAutoFillBackground(false);
    _canvas = new BoardCanvas(_state);
    _canvas->setObjectName(QStringLiteral("boardCanvas"));
    // setWidget() switches the canvas's automatic background fill on, so the call that switches it
    // off has to come after it.
    _scroll->setWidget(_canvas);
    _canvas->setAutoFillBackground(false);  // the page's background shows through
    col->addWidget(_scroll, 1);
    _stack->addWidget(page);

    const auto showArea = [this] {
        // The viewport's rectangle moved down by the scroll offset is the part of the canvas in
        // view: a viewport 600 high scrolled to 300 gives y from 300 to 899.
        const QRect view = _scroll->viewport()->rect();
        _canvas->setVisibleArea(view.translated(0, _scroll->verticalScrollBar()->value()));
    };
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, showArea);
    // The range changes when the canvas or the viewport changes height, which can happen with the
    // offset still at 0, so valueChanged alone would leave the canvas with an old area.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, showArea);
    connect(reload, &QPushButton::clicked, this, [this] { _state->loadTables(); });
    installPullToRefresh(_scroll, [this] { _state->loadTables(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is on this screen or inside it, not in the whole window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { _state->loadTables(); });
    connect(_edit, &QPushButton::clicked, this, &ResTableManagementScreen::openEditor);
    connect(add, &QPushButton::clicked, this, &ResTableManagementScreen::_showCreateTableModal);
    connect(_canvas, &BoardCanvas::heldActivated, this, &ResTableManagementScreen::showHeldOrder);
    connect(_canvas, &BoardCanvas::cardActivated, this,
            [this](const Json& record, bool special, BoardCanvas::Action a) {
                switch (a) {
                case BoardCanvas::Action::Open:
                    Q_EMIT recordActivated(record, special);
                    break;
                case BoardCanvas::Action::Kot:
                    Q_EMIT kotRequested(record, special);
                    break;
                case BoardCanvas::Action::KitchenDisplay:
                    Q_EMIT kitchenDisplayRequested(record, special);
                    break;
                case BoardCanvas::Action::CompletePickup:
                    Q_EMIT completePickupRequested(record);
                    break;
                }
            });

    // The hooks are set before initState() so that the first load already has them.
    if (alerts) {
        _state->toneHook = alerts->toneHook();
        _state->liveTablesHook = alerts->liveTablesHook();
    }
    connect(_state, &ResTableManagementScreenState::changed, this, &ResTableManagementScreen::refresh);
    connect(_state, &ResTableManagementScreenState::tick, _canvas, &BoardCanvas::tick);
    connect(_state, &ResTableManagementScreenState::notice, this, [this](const QString& text, quint32 c) {
        FloatingMessage m;
        m.text = text;
        m.background = colour::argb(c);
        m.textColor = Qt::white;
        FloatingMessages::show(this, m);
    });
    // A change of look shows at once: the page's glass, the cards and the held orders.
    look::onLookChanged(this, [this, page] {
        page->setDark(theme::isDark());
        // During a load the canvas is left alone; the next refresh() after the load rebuilds it.
        if (!_state->_isLoading)
            _canvas->rebuild();
    });
    // No changed signal has come yet, so the first page is picked by hand. initState() comes last:
    // whatever it emits finds the connections above in place.
    refresh();
    _state->initState();
}

// Runs before the base class deletes the child widgets, so the canvas and labels still exist while
// the state shuts down.
ResTableManagementScreen::~ResTableManagementScreen() { _state->dispose(); }

QStringList ResTableManagementScreen::rows() const
{
    // The two lists are joined, not interleaved: headings A and B with cards 1, 2 and 3 give A, B,
    // 1, 2, 3.
    QStringList out = _canvas->headings();
    for (const auto& c : _canvas->cards())
        out << c.facts.name;
    return out;
}

void ResTableManagementScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The limit is in logical units, so it does not shift with the display scale: 419 leaves only
    // the icon on the edit button and 420 brings the text back. The tooltip keeps the name in both
    // cases.
    const int logicalWidth = int(look::logical(e->size().width()));
    _edit->setText(logicalWidth >= 420 ? QStringLiteral("EDIT TABLES") : QString());
    _edit->setToolTip(QStringLiteral("EDIT TABLES"));
    _canvas->setScreenWidth(logicalWidth);
}

// Out of sight the board does no work: its poll and repaint wait until it shows again.
void ResTableManagementScreen::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    _state->setShown(true);
}

void ResTableManagementScreen::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    _state->setShown(false);
}

void ResTableManagementScreen::refresh()
{
    auto& s = *_state;
    _stack->setCurrentIndex(s._isLoading ? 0 : 1);
    if (!s._isOnline && !s._isLoading)
        _status->setText(QStringLiteral("Offline: showing the tables saved on this terminal"));
    else
        _status->clear();
    // An empty label is hidden, so that it takes no space in the column.
    _status->setVisible(!_status->text().isEmpty());
    if (!s._isLoading)
        _canvas->rebuild();
}

void ResTableManagementScreen::openEditor()
{
    // The callback may come after this screen has closed, so it holds the state by a guarded
    // pointer and does nothing once the state is gone.
    TableFloorEditor::show(
        this, _state->api,
        [p = QPointer<ResTableManagementScreenState>(_state)] {
            if (p)
                p->loadTables();
        },
        _state->_dineInTables);
}
