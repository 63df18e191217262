/*
 * Lets the user pick a customer, or the walk-in choice, from a searchable sheet, and shows the
 * pick in a tap field. A tap runs open(), which hands the field's settings to
 * showRetailCustomerPicker(); that puts the sheet in a glass shell and waits for the dialog's
 * result. In the sheet each change of the query runs refilter(), which works out indexes into the
 * customers and has the rows filled through them. A tapped row closes the sheet with its id, which
 * goes out through onChanged; the field shows another customer only after its owner calls
 * setSettings().
 */
#include "look/retail_customer_picker.h"

#include "core/money.h"
#include "look/face_cache.h"
#include "look/glass_dialog_shell.h"
#include "look/icons.h"
#include "look/lazy_rows.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/retail_marquee.h"
#include "look/retail_search_dropdown_parts.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "offline/retail_customer.h"
#include "platform/coro_callback.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <vector>

using namespace retail;
using namespace retail_pick;
using look::colourKey;
using look::dp;
using look::dpi;
using look::paintCachedFace;

namespace {

// A null id reads as an empty text, so a caller that compares ids has to test for null first, as
// _selected() does; otherwise an empty selectedId would match a record without an id.
QString idText(const Json& customer)
{
    const Json& id = json::member(customer, "id");
    return id.is_null() ? QString() : json::textOf(id);
}

// A one-line text that fits its width (cut with an ellipsis when it does not).
ElidedLabel* line(const QString& text, double size, const QColor& colour, QWidget* parent, int weight = 400,
                  double spacing = 0)
{
    auto* l = new ElidedLabel(parent);
    l->setFont(look::font(size, weight, spacing));
    l->setTextColour(colour);
    l->setFullText(text);
    return l;
}

// A one-line text that scrolls sideways when it does not fit.
RetailMarquee* marquee(const QString& text, double size, const QColor& colour, QWidget* parent)
{
    auto* m = new RetailMarquee(text, look::font(size), colour, Qt::AlignLeft, parent);
    // Clicks pass through the text to the row or field under it. The Ignored policy keeps a long
    // text from widening that parent: the layout gives the text whatever width is left, and the
    // text scrolls within it.
    m->setAttribute(Qt::WA_TransparentForMouseEvents);
    m->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return m;
}

QLabel* plain(const QString& text, double size, const QColor& colour, QWidget* parent,
              Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// One row of the sheet: a customer (with the balance) or the walk-in choice.
class SheetRow : public TapBox {
public:
    // Without a balance the right-hand column is not built and _amount and _state stay null;
    // refill() later reads the row's shape from that.
    SheetRow(bool dark, const QString& title, bool selected, const QString& subline, std::optional<double> balance,
             const QString& icon, QWidget* parent)
        : TapBox(parent), _dark(dark), _selected(selected)
    {
        setProperty("rowTitle", title);
        auto* outer = new QHBoxLayout(this);
        // The extra dpi(6) at the bottom is the gap to the next row. It belongs to the row itself,
        // so paintEvent() has to leave it out of the box it draws.
        outer->setContentsMargins(dpi(11), dpi(9), dpi(11), dpi(9) + dpi(6));
        outer->setSpacing(0);
        const QColor muted = mutedText(dark);
        _icon = new IconView(icon.isEmpty() ? QStringLiteral("person") : icon, 17,
                             selected ? QColor::fromRgba(kDeepEmerald) : muted, this);
        outer->addWidget(_icon, 0, Qt::AlignVCenter);
        outer->addSpacing(dpi(9));
        auto* col = new QVBoxLayout();
        col->setSpacing(0);
        _title = marquee(title, 13.5, primaryText(dark), this);
        _subline = marquee(subline, 10.5, muted, this);
        col->addWidget(_title);
        col->addWidget(_subline);
        outer->addLayout(col, 1);
        if (balance) {
            outer->addSpacing(dpi(8));
            auto* right = new QVBoxLayout();
            right->setSpacing(0);
            _amount = plain(QString(), 13, muted, this, Qt::AlignRight);
            _amount->setFont(look::font(13));
            right->addWidget(_amount);
            _state = plain(QString(), 9, muted, this, Qt::AlignRight);
            right->addWidget(_state);
            outer->addLayout(right);
            showBalance(*balance);
        }
    }

    // Shows another customer in this row (rows are kept while a search narrows).
    // False when the row's shape does not fit (with or without a balance).
    bool refill(const QString& title, bool selected, const QString& subline, std::optional<double> balance)
    {
        // The row cannot gain or lose its balance column after construction. Refusing here, before
        // anything is changed, leaves the row as it was.
        if (balance.has_value() != (_amount != nullptr))
            return false;
        setProperty("rowTitle", title);
        if (selected != _selected) {
            _selected = selected;
            _icon->setColour(selected ? QColor::fromRgba(kDeepEmerald) : mutedText(_dark));
            update();
        }
        // Texts are set only when they differ, so a row that still shows the same customer after a
        // keystroke is left alone.
        if (_title->text() != title)
            _title->setText(title);
        if (_subline->text() != subline)
            _subline->setText(subline);
        if (balance)
            showBalance(*balance);
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Every row of a size looks the same: one face, copied.
        QPainter p(this);
        // The key names what the drawing below depends on: selection, theme, scale and border
        // colour. Anything new that changes the drawing has to join it, or a row could be given a
        // face drawn for another state.
        const QString key = QStringLiteral("sheetrow-%1-%2-%3-%4")
                                .arg(_selected)
                                .arg(_dark)
                                .arg(dp(1))
                                .arg(colourKey(retailBorderColor(_dark)));
        paintCachedFace(this, p, key, [this](QPainter& f) {
            f.setRenderHint(QPainter::Antialiasing);
            const double bw = dp(_selected ? 1.5 : 1.0);
            // The pen is centred on the outline, so the box shrinks by half the pen's width to
            // keep the border inside the widget. With a scale of 1 a selected row has a pen of
            // 1.5: it is inset by 0.75 on three sides and by 6.75 at the bottom, where the gap is.
            const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -dp(6) - bw / 2);
            if (_selected) {
                f.setBrush(QColor::fromRgba(_dark ? 0x3810B981 : 0x2410B981));
                f.setPen(QPen(QColor::fromRgba(0xBF10B981), bw));
            } else {
                f.setBrush(QColor::fromRgba(_dark ? 0x0DFFFFFF : 0x99FFFFFF));
                f.setPen(QPen(retailBorderColor(_dark), bw));
            }
            f.drawRoundedRect(box, dp(12), dp(12));
        });
    }

private:
    void showBalance(double b)
    {
        // The amount is asked for without a sign, so the colour and the word below carry the
        // direction: 120 is red and "due", -120 is green and "advance", 0 is green and "settled".
        // Called only for rows that have a balance, since it uses _amount and _state unchecked.
        const QString amount = money::rupees(b, money::Places::Two, money::Grouping::None, money::Sign::None);
        if (_amount->text() != amount)
            _amount->setText(amount);
        QPalette pal = _amount->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(b > 0 ? kAlertRed : kDeepEmerald));
        _amount->setPalette(pal);
        const QString state = b > 0 ? QStringLiteral("due")
            : b < 0                 ? QStringLiteral("advance")
                                    : QStringLiteral("settled");
        if (_state->text() != state)
            _state->setText(state);
    }

    bool _dark;
    bool _selected;
    IconView* _icon = nullptr;
    RetailMarquee* _title = nullptr;
    RetailMarquee* _subline = nullptr;
    // Both labels exist or neither does; null marks a row without a balance.
    QLabel* _amount = nullptr;
    QLabel* _state = nullptr;
};

// The customer sheet: a heading, a search box and the list, in the retail
// dialog frame.
class CustomerPickerSheet : public QWidget {
public:
    // The order of the steps matters: buildList() needs _scroll, and refilter() needs the search
    // texts as well as _none and _rows from buildList().
    CustomerPickerSheet(RetailCustomerSheetSettings s, double screenHeight)
        : _s(std::move(s)), _screenHeight(screenHeight)
    {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);

        auto* top = new QVBoxLayout();
        _top = top;
        top->setContentsMargins(dpi(14), dpi(14), dpi(14), dpi(10));
        top->setSpacing(0);
        auto* header = new QHBoxLayout();
        header->setSpacing(0);
        header->addWidget(new IconView(QStringLiteral("person_search"), 19, QColor::fromRgba(kDeepEmerald), this));
        header->addSpacing(dpi(8));
        header->addWidget(line(_s.title, 14, primaryText(_s.dark), this, 400, 1.2), 1);
        if (_s.onAddNew) {
            auto* add = new NewButton(_s.dark, this);
            add->onTap = [this] {
                // The callback is copied out before the sheet closes, because it lives in _s and
                // would go with the sheet if closing destroyed it. After popOnce() the lambda uses
                // only this local copy.
                auto fn = _s.onAddNew;
                popOnce(this);
                if (fn)
                    fn();
            };
            header->addWidget(add);
            header->addSpacing(dpi(6));
        }
        auto* close = new TapBox(this);
        close->setObjectName(QStringLiteral("closeSheet"));
        auto* closeLay = new QHBoxLayout(close);
        closeLay->setContentsMargins(0, 0, 0, 0);
        closeLay->addWidget(new IconView(QStringLiteral("close"), 20, mutedText(_s.dark), close));
        // Closes without a value, which showRetailCustomerPicker() turns into "no choice".
        close->onTap = [this] { popOnce(this); };
        header->addWidget(close);
        top->addLayout(header);
        top->addSpacing(dpi(10));
        _search = new SearchField(_s.dark, QStringLiteral("Search name or mobile…"), 18, 13.5, true, this);
        top->addWidget(_search);
        col->addLayout(top);

        _scroll = new QScrollArea(this);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setFocusPolicy(Qt::NoFocus);
        _scroll->viewport()->setAutoFillBackground(false);
        auto* listWrap = new QHBoxLayout();
        listWrap->setContentsMargins(dpi(10), 0, dpi(10), dpi(12));
        listWrap->addWidget(_scroll);
        col->addLayout(listWrap, 1);

        // What a search reads of each customer, worked out once per sheet.
        if (_s.customers.is_array()) {
            _haystacks.reserve(qsizetype(_s.customers.size()));
            for (const Json& c : _s.customers) {
                _haystacks.push_back({RetailCustomer::nameOf(c).toLower(), RetailCustomer::mobileOf(c).toLower(),
                                      RetailCustomer::villageOf(c).toLower()});
                const auto& h = _haystacks.back();
                _folded.push_back(h[0] + QLatin1Char('\n') + h[1] + QLatin1Char('\n') + h[2]);
            }
        }
        // The query is kept as typed; refilter() trims and lower-cases its own copy, and the
        // no-match line can still show the user's capitals.
        connect(_search->edit, &QLineEdit::textChanged, this, [this](const QString& t) {
            _query = t;
            refilter();
        });
        buildList();
        refilter();
        // The focus waits for the next turn of the event loop, since the sheet is still being
        // constructed here and is not on screen yet. The timer is dropped if the sheet goes first,
        // and the guarded pointer covers the edit.
        QPointer<QLineEdit> edit(_search->edit);
        QTimer::singleShot(0, this, [edit] {
            if (edit)
                edit->setFocus(Qt::OtherFocusReason);
        });
    }

    QLineEdit* searchEdit() const { return _search->edit; }

    QSize sizeHint() const override
    {
        // Measured as laid out now: the retail type scope may re-font the rows
        // after they were built, and the list must still fit without scrolling.
        const int w = dpi(460);
        // The scroll area has no widget until buildList() has run, so a size asked for earlier
        // counts the list as 0 high.
        const QWidget* list = _scroll ? _scroll->widget() : nullptr;
        const int listHeight = list ? list->sizeHint().height() : 0;
        const int h = (_top ? _top->sizeHint().height() : 0) + listHeight + dpi(12);
        // The sheet is as high as its heading and list need, up to three quarters of the screen:
        // with a logical height of 800 it stops at dp(600), and the list scrolls from there on.
        // The dpi(12) above is the margin below the list.
        return QSize(w, std::min(h, int(dp(_screenHeight * 0.75))));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The sheet's size hint depends on the list, so a new layout of the list has to make the
        // sheet's own parent ask for the hint again. The event is only observed and goes on to the
        // list.
        if (e->type() == QEvent::LayoutRequest && _scroll && watched == _scroll->widget())
            updateGeometry();
        return QWidget::eventFilter(watched, e);
    }

private:
    // The NEW pill of the sheet's heading.
    class NewButton : public TapBox {
    public:
        NewButton(bool dark, QWidget* parent) : TapBox(parent)
        {
            auto* lay = new QHBoxLayout(this);
            lay->setContentsMargins(dpi(10), dpi(6), dpi(10), dpi(6));
            lay->setSpacing(dpi(3));
            lay->addWidget(new IconView(QStringLiteral("add"), 14, greenText(dark), this));
            lay->addWidget(plain(QStringLiteral("NEW"), 11, greenText(dark), this));
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor::fromRgba(0x6610B981), dp(1)));
            p.setBrush(QColor::fromRgba(0x2410B981));
            p.drawRoundedRect(QRectF(rect()).adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5)), dp(9), dp(9));
        }
    };

    // The list's parts, made once: the walk-in row, the no-match line and the rows.
    void buildList()
    {
        // Made without a parent; it is handed to _scroll at the end, once its parts are in place.
        auto* list = new QWidget();
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        if (_s.allowWalkIn) {
            auto* walkIn =
                new SheetRow(_s.dark, _s.walkInLabel, !_s.selectedId, QStringLiteral("No khata — cash counter sale"),
                             std::nullopt, QStringLiteral("directions_walk"), list);
            // Closes with the marker text rather than with nothing, because an empty result
            // already means that the sheet was closed without a choice.
            // CustomerPickerField::open() turns the marker back into "no id".
            walkIn->onTap = [this] { popOnce(this, QString::fromLatin1(kRetailWalkIn)); };
            col->addWidget(walkIn);
        }
        _none = plain(QString(), 12.5, mutedText(_s.dark), list, Qt::AlignHCenter);
        _none->setContentsMargins(0, dpi(26), 0, dpi(26));
        // Hidden only until refilter() decides between this line and the rows.
        _none->hide();
        col->addWidget(_none);
        _rows = new LazyRows(list);
        _rows->setObjectName(QStringLiteral("customerRows"));
        col->addWidget(_rows);
        col->addStretch(1);
        look::setSeeThroughWidget(_scroll, list);
        list->installEventFilter(this);
    }

    // The customers whose texts hold the query. A query that extends the last
    // one only narrows its matches, so only those are read again.
    void refilter()
    {
        // Name, mobile or village holds the trimmed query, in any case, over the texts read once.
        const QString q = _query.trimmed().toLower();
        // A text that holds "ram" also holds "ra", so going from "ra" to "ram" reads only the
        // earlier matches. Going back to "r", or on to "am", reads every customer again, as does
        // the first query after an empty one.
        const bool narrows = _filtered && !_lastQuery.isEmpty() && q.startsWith(_lastQuery);
        std::vector<int> found;
        // One search over the three texts joined by a line break, which no query holds.
        const bool joined = !q.contains(QLatin1Char('\n'));
        auto matches = [&](int i) {
            if (q.isEmpty())
                return true;
            if (joined)
                return _folded[size_t(i)].contains(q);
            // A query with a line break could match across a joint in the joined text, from the
            // end of a name into the mobile, so here each text is searched by itself.
            const auto& h = _haystacks[size_t(i)];
            return h[0].contains(q) || h[1].contains(q) || h[2].contains(q);
        };
        if (narrows) {
            // Both loops add indexes in rising order, so the list keeps the order of the customers
            // passed in.
            for (int i : _found)
                if (matches(i))
                    found.push_back(i);
        } else {
            for (int i = 0; i < int(_haystacks.size()); ++i)
                if (matches(i))
                    found.push_back(i);
        }
        _filtered = true;
        // _lastQuery and _found have to change together: the next call narrows _found on the
        // strength of _lastQuery.
        _lastQuery = q;
        _found = std::move(found);

        if (_found.empty()) {
            const QString shown = _query.trimmed();
            // An empty query matches everyone, so an empty result with no query means that there
            // are no customers at all.
            _none->setText(shown.isEmpty() ? QStringLiteral("No customers on file yet")
                                           : QStringLiteral("No customer matches \"%1\"").arg(shown));
        }
        _none->setVisible(_found.empty());
        _rows->setVisible(!_found.empty());
        // Only the rows in and near view exist, and they are kept: a keystroke
        // over thousands of customers refills a screenful of rows.
        auto customerAt = [this](int index) -> const Json& { return _s.customers[size_t(_found[size_t(index)])]; };
        auto subline = [](const RetailCustomer& c) {
            QString sub = c.subline();
            return sub.isEmpty() ? QStringLiteral("No mobile / village on file") : sub;
        };
        // The index is a position in _found, not in the customers; customerAt() goes through
        // _found to the record. The helper lambdas are captured by value, so the row functions do
        // not depend on this call's locals.
        auto makeRow = [this, customerAt, subline](int index, QWidget* parent) -> QWidget* {
            const RetailCustomer c = RetailCustomer::fromJson(customerAt(index));
            const QString id = c.id;
            auto* row = new SheetRow(_s.dark, c.name, _s.selectedId && *_s.selectedId == id, subline(c), c.balance,
                                     QString(), parent);
            // The tap holds the id itself rather than the index, which stands for another customer
            // after the next search.
            row->onTap = [this, id] { popOnce(this, id); };
            return row;
        };
        // The cast relies on the widgets in _rows being made by makeRow. The customer is read
        // afresh from the current _found, and a false result passes on that the row cannot take
        // the new shape.
        auto refillRow = [this, customerAt, subline](QWidget* w, int index) {
            auto* row = static_cast<SheetRow*>(w);
            const RetailCustomer c = RetailCustomer::fromJson(customerAt(index));
            const QString id = c.id;
            if (!row->refill(c.name, _s.selectedId && *_s.selectedId == id, subline(c), c.balance))
                return false;
            // Without a new handler the refilled row would show one customer and return the id of
            // the one before.
            row->onTap = [this, id] { popOnce(this, id); };
            return true;
        };
        // The row height is measured once, on a throwaway row, and used for each later search.
        // Polishing comes first so that the size hint is taken with the style applied. The sample
        // is a child of _rows and is deleted before the real rows are set.
        if (!_found.empty() && _rowHeight <= 0) {
            QWidget* sample = makeRow(0, _rows);
            sample->ensurePolished();
            _rowHeight = sample->sizeHint().height();
            delete sample;
        }
        // While nobody has matched yet the height is still 0; the lower bound of 1 keeps the value
        // passed on positive.
        _rows->setRows(int(_found.size()), std::max(1, _rowHeight), makeRow, refillRow);
        updateGeometry();
    }

    // The indexes in _found and the search texts refer to these customers by position, so the list
    // must stay as it is while the sheet lives.
    RetailCustomerSheetSettings _s;
    double _screenHeight;
    SearchField* _search = nullptr;
    QVBoxLayout* _top = nullptr;
    QScrollArea* _scroll = nullptr;
    QString _query;
    std::vector<std::array<QString, 3>> _haystacks;  // name, mobile, village, in lower case
    std::vector<QString> _folded;                    // the three, joined by line breaks
    std::vector<int> _found;                         // indexes of the customers listed
    QString _lastQuery;                              // what _found matches (trimmed, lower case)
    bool _filtered = false;
    QLabel* _none = nullptr;
    LazyRows* _rows = nullptr;
    // 0 until the first row has been measured.
    int _rowHeight = 0;
};

}  // namespace

QCoro::Task<std::optional<QString>> showRetailCustomerPicker(QWidget* context, RetailCustomerSheetSettings settings)
{
    // The navigator is looked up here for its size, which the sheet and its shell need before the
    // dialog opens. Without one there is nowhere to show the sheet, and the caller gets the same
    // answer as for a closed sheet.
    Navigator* nav = Navigator::root();
    if (!nav)
        nav = Navigator::of(context);
    if (!nav)
        co_return std::nullopt;
    const double width = look::logical(nav->width());
    const bool narrow = width <= 700;
    // Read before the settings are moved into the sheet on the next statement; the shell still
    // needs it afterwards.
    const bool dark = settings.dark;
    auto* sheet = new CustomerPickerSheet(std::move(settings), look::logical(nav->height()));
    // Up to and including a logical width of 700 the shell fills the width between its margins;
    // from there on it is 460 wide, the width the sheet's own size hint asks for.
    auto* shell = new GlassDialogShell(sheet, dark, narrow ? GlassDialogShell::kFill : 460.0,
                                       narrow ? QMarginsF(14, 40, 14, 40) : QMarginsF(24, 60, 24, 60));
    RetailDialogOptions o;
    o.barrierColor = QColor::fromRgba(0x73000000);
    o.barrierDismissible = true;
    const QVariant result = co_await showRetailDialog(context, shell, o);
    // The barrier, the close icon and NEW close the dialog without a value, and that arrives here
    // as an invalid result.
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return result.toString();
}

// --- CustomerPickerField -----------------------------------------------------

CustomerPickerField::CustomerPickerField(Settings settings, QWidget* parent) : QWidget(parent), _s(std::move(settings))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(dpi(12), dpi(10), dpi(12), dpi(10));
    row->setSpacing(0);
    _person = new IconView(QStringLiteral("person_outline"), 17, QColor::fromRgba(kDeepEmerald), this);
    row->addWidget(_person, 0, Qt::AlignVCenter);
    row->addSpacing(dpi(9));
    // This inner layout stays for the life of the field, while _rebuild() swaps the one widget
    // inside it. So the icons at either side are made only once.
    _middleLay = new QVBoxLayout();
    _middleLay->setContentsMargins(0, 0, 0, 0);
    _middleLay->setSpacing(0);
    row->addLayout(_middleLay, 1);
    row->addWidget(new IconView(QStringLiteral("search"), 17, mutedText(_s.dark), this), 0, Qt::AlignVCenter);
    _rebuild();
}

// This is how a pick becomes visible: the owner hears it through onChanged and passes settings
// with the new id back.
void CustomerPickerField::setSettings(Settings settings)
{
    _s = std::move(settings);
    _rebuild();
}

// Ids are compared as texts, and the first match wins. Nothing comes back when no id is set, when
// the customers are not an array, or when the id is not among them; _rebuild() tells these cases
// apart where it matters.
std::optional<Json> CustomerPickerField::_selected() const
{
    if (!_s.selectedId || !_s.customers.is_array())
        return std::nullopt;
    for (const Json& c : _s.customers)
        if (!json::member(c, "id").is_null() && idText(c) == *_s.selectedId)
            return c;
    return std::nullopt;
}

void CustomerPickerField::_rebuild()
{
    if (_middle) {
        _middleLay->removeWidget(_middle);
        // The old block leaves the layout at once but is destroyed later, from the event loop, so
        // code of it that may still be running is not cut off.
        _middle->deleteLater();
    }
    _middle = new QWidget(this);
    _middle->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* col = new QVBoxLayout(_middle);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const auto chosen = _selected();
    const QColor muted = mutedText(_s.dark);
    if (_s.steadyHeight) {
        // Three sample lines of the sizes used for a chosen customer are measured, and the field's
        // own margins are added. The sizes 13, 10 and 10 have to follow those in the chosen branch
        // below, or the field would change height after a pick. The probe lives on the stack and
        // takes its children with it.
        QWidget probe;
        auto* three = new QVBoxLayout(&probe);
        three->setContentsMargins(0, 0, 0, 0);
        three->setSpacing(0);
        three->addWidget(marquee(QStringLiteral("M"), 13, muted, &probe));
        three->addWidget(marquee(QStringLiteral("M"), 10, muted, &probe));
        three->addWidget(line(QStringLiteral("M"), 10, muted, &probe));
        const QMargins m = layout()->contentsMargins();
        setMinimumHeight(probe.sizeHint().height() + m.top() + m.bottom());
    }
    _person->setIcon(chosen ? QStringLiteral("person") : QStringLiteral("person_outline"));
    if (!chosen) {
        // The walk-in label stands only for "no id". An id that is not among the customers shows
        // the placeholder instead, so that a customer who was not found does not look like a
        // walk-in sale.
        const QString text = _s.allowWalkIn && !_s.selectedId ? _s.walkInLabel : _s.placeholder;
        col->addWidget(line(text, 12.5, muted, _middle));
    } else {
        const RetailCustomer c = RetailCustomer::fromJson(*chosen);
        col->addWidget(marquee(c.name, 13, primaryText(_s.dark), _middle));
        const QString sub = c.subline();
        if (!sub.isEmpty())
            col->addWidget(marquee(sub, 10, muted, _middle));
        const double b = c.balance;
        col->addWidget(line(QStringLiteral("Bal ₹") + money::fixed(b, 2), 10,
                            b > 0 ? QColor::fromRgba(kAlertRed) : muted, _middle));
    }
    _middleLay->addWidget(_middle);
    update();
}

// The sheet works from its own settings object, filled from the field's, so setSettings() may
// replace _s while the sheet is open. onChanged is not passed along: it is read from _s when the
// answer comes.
QCoro::Task<> CustomerPickerField::open()
{
    if (QWidget* f = QApplication::focusWidget())
        f->clearFocus();
    RetailCustomerSheetSettings s;
    s.dark = _s.dark;
    s.customers = _s.customers;
    s.selectedId = _s.selectedId;
    s.title = _s.title;
    s.allowWalkIn = _s.allowWalkIn;
    s.walkInLabel = _s.walkInLabel;
    s.onAddNew = _s.onAddNew;
    QCoro::Task<> picking = corocallback::whileAlive(this, showRetailCustomerPicker(this, std::move(s)),
                                                     [this](std::optional<QString> answer) {
                                                         // No answer leaves the choice as it was, without a
                                                         // call. Past this point an empty value therefore
                                                         // means walk-in: the marker is cleared to an empty
                                                         // id before onChanged hears it.
                                                         if (!answer)
                                                             return;
                                                         if (*answer == QLatin1String(kRetailWalkIn))
                                                             answer.reset();
                                                         if (_s.onChanged) {
                                                             // The owner is likely to answer with setSettings(),
                                                             // which replaces _s and with it the stored function.
                                                             // Calling a copy keeps the running function alive
                                                             // through that.
                                                             auto fn = _s.onChanged;
                                                             fn(answer);
                                                         }
                                                     });
    co_await std::move(picking);
}

void CustomerPickerField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = dp(1.2);
    p.setPen(QPen(retailBorderColor(_s.dark), bw));
    p.setBrush(QColor::fromRgba(_s.dark ? 0x0FFFFFFF : 0xB3FFFFFF));
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), dp(12), dp(12));
}

void CustomerPickerField::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        e->accept();
    }
}

void CustomerPickerField::mouseReleaseEvent(QMouseEvent* e)
{
    // A tap needs a left press on this field and a release still inside it, so dragging off the
    // field cancels. _pressed is cleared before open() so that each press counts once.
    const bool tap = _pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    _pressed = false;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    if (tap)
        open();
}
