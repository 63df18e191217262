#include "look/retail_customer_picker.h"

#include "core/money.h"
#include "look/glass_dialog_shell.h"
#include "look/icons.h"
#include "look/lazy_rows.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_customer_text.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/retail_marquee.h"
#include "look/retail_search_dropdown_parts.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"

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
using look::dp;
using look::dpi;

namespace retail_customer {

QString name(const Json& customer) { return json::textOr(json::member(customer, "name")); }

QString mobile(const Json& customer)
{
    const Json& m = json::member(customer, "mobile");
    return json::textOr(m.is_null() ? json::member(customer, "phone") : m);
}

double balance(const Json& customer)
{
    const Json& v = json::member(customer, "ledger_balance");
    if (v.is_null())
        return 0.0;
    return json::toDouble(json::textOf(v)).value_or(0.0);
}

QList<Json> matches(const Json& customers, const QString& query)
{
    QList<Json> out;
    if (!customers.is_array())
        return out;
    const QString q = query.trimmed().toLower();
    for (const Json& c : customers) {
        if (q.isEmpty() || name(c).toLower().contains(q) || mobile(c).toLower().contains(q)
            || retailCustomerVillage(c).toLower().contains(q))
            out << c;
    }
    return out;
}

} // namespace retail_customer

namespace {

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
    m->setAttribute(Qt::WA_TransparentForMouseEvents);
    m->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return m;
}

QLabel* plain(const QString& text, double size, const QColor& colour, QWidget* parent, Qt::Alignment align = Qt::AlignLeft)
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
    SheetRow(bool dark, const QString& title, bool selected, const QString& subline, std::optional<double> balance,
             const QString& icon, QWidget* parent)
        : TapBox(parent), _dark(dark), _selected(selected)
    {
        setProperty("rowTitle", title);
        auto* outer = new QHBoxLayout(this);
        outer->setContentsMargins(dpi(11), dpi(9), dpi(11), dpi(9) + dpi(6));
        outer->setSpacing(0);
        const QColor muted = mutedText(dark);
        outer->addWidget(new IconView(icon.isEmpty() ? QStringLiteral("person") : icon, 17,
                                      selected ? QColor::fromRgba(kDeepEmerald) : muted, this),
                         0, Qt::AlignVCenter);
        outer->addSpacing(dpi(9));
        auto* col = new QVBoxLayout();
        col->setSpacing(0);
        col->addWidget(marquee(title, 13.5, primaryText(dark), this));
        col->addWidget(marquee(subline, 10.5, muted, this));
        outer->addLayout(col, 1);
        if (balance) {
            outer->addSpacing(dpi(8));
            const double b = *balance;
            auto* right = new QVBoxLayout();
            right->setSpacing(0);
            auto* amount = plain(QStringLiteral("₹") + money::fixed(std::abs(b), 2), 13,
                                 QColor::fromRgba(b > 0 ? kAlertRed : kDeepEmerald), this, Qt::AlignRight);
            amount->setFont(look::font(13));
            right->addWidget(amount);
            right->addWidget(plain(b > 0   ? QStringLiteral("due")
                                   : b < 0 ? QStringLiteral("advance")
                                           : QStringLiteral("settled"),
                                   9, muted, this, Qt::AlignRight));
            outer->addLayout(right);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double bw = dp(_selected ? 1.5 : 1.0);
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -dp(6) - bw / 2);
        if (_selected) {
            p.setBrush(QColor::fromRgba(_dark ? 0x3810B981 : 0x2410B981));
            p.setPen(QPen(QColor::fromRgba(0xBF10B981), bw));
        } else {
            p.setBrush(QColor::fromRgba(_dark ? 0x0DFFFFFF : 0x99FFFFFF));
            p.setPen(QPen(retailBorderColor(_dark), bw));
        }
        p.drawRoundedRect(box, dp(12), dp(12));
    }

private:
    bool _dark;
    bool _selected;
};

// The customer sheet: a heading, a search box and the list, in the retail
// dialog frame.
class CustomerPickerSheet : public QWidget {
public:
    CustomerPickerSheet(RetailCustomerSheetSettings s, double screenHeight) : _s(std::move(s)), _screenHeight(screenHeight)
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
            auto* add = new NewButton(this);
            add->onTap = [this] {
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
            for (const Json& c : _s.customers)
                _haystacks.push_back({retail_customer::name(c).toLower(), retail_customer::mobile(c).toLower(),
                                      retailCustomerVillage(c).toLower()});
        }
        connect(_search->edit, &QLineEdit::textChanged, this, [this](const QString& t) {
            _query = t;
            rebuild();
        });
        rebuild();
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
        const QWidget* list = _scroll ? _scroll->widget() : nullptr;
        const int listHeight = list ? list->sizeHint().height() : 0;
        const int h = (_top ? _top->sizeHint().height() : 0) + listHeight + dpi(12);
        return QSize(w, std::min(h, int(dp(_screenHeight * 0.75))));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest && _scroll && watched == _scroll->widget())
            updateGeometry();
        return QWidget::eventFilter(watched, e);
    }

private:
    // The NEW pill of the heading.
    class NewButton : public TapBox {
    public:
        explicit NewButton(QWidget* parent) : TapBox(parent)
        {
            auto* lay = new QHBoxLayout(this);
            lay->setContentsMargins(dpi(10), dpi(6), dpi(10), dpi(6));
            lay->setSpacing(dpi(3));
            lay->addWidget(new IconView(QStringLiteral("add"), 14, QColor::fromRgba(kDeepEmerald), this));
            lay->addWidget(plain(QStringLiteral("NEW"), 11, QColor::fromRgba(kDeepEmerald), this));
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

    void rebuild()
    {
        auto* list = new QWidget();
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        if (_s.allowWalkIn) {
            auto* walkIn = new SheetRow(_s.dark, _s.walkInLabel, !_s.selectedId,
                                        QStringLiteral("No khata — cash counter sale"), std::nullopt,
                                        QStringLiteral("directions_walk"), list);
            walkIn->onTap = [this] { popOnce(this, QString::fromLatin1(kRetailWalkIn)); };
            col->addWidget(walkIn);
        }
        // The same rule as retail_customer::matches, over the texts read once.
        const QString q = _query.trimmed().toLower();
        std::vector<int> found;
        for (int i = 0; i < int(_haystacks.size()); ++i) {
            const auto& h = _haystacks[size_t(i)];
            if (q.isEmpty() || h[0].contains(q) || h[1].contains(q) || h[2].contains(q))
                found.push_back(i);
        }
        if (found.empty()) {
            const QString q = _query.trimmed();
            auto* none = plain(q.isEmpty() ? QStringLiteral("No customers on file yet")
                                           : QStringLiteral("No customer matches \"%1\"").arg(q),
                               12.5, mutedText(_s.dark), list, Qt::AlignHCenter);
            none->setContentsMargins(0, dpi(26), 0, dpi(26));
            col->addWidget(none);
        }
        // Only the rows in and near view exist: a keystroke over thousands of
        // customers makes a screenful of rows, not one per match.
        auto makeRow = [this, found](int index, QWidget* parent) -> QWidget* {
            const Json& c = _s.customers[size_t(found[size_t(index)])];
            const QString id = idText(c);
            QString sub = retailCustomerSubline(c);
            if (sub.isEmpty())
                sub = QStringLiteral("No mobile / village on file");
            auto* row = new SheetRow(_s.dark, retail_customer::name(c), _s.selectedId && *_s.selectedId == id, sub,
                                     retail_customer::balance(c), QString(), parent);
            row->onTap = [this, id] { popOnce(this, id); };
            return row;
        };
        if (!found.empty()) {
            auto* rows = new LazyRows(list);
            rows->setObjectName(QStringLiteral("customerRows"));
            if (_rowHeight <= 0) {
                QWidget* sample = makeRow(0, rows);
                sample->ensurePolished();
                _rowHeight = sample->sizeHint().height();
                delete sample;
            }
            col->addWidget(rows);
            rows->setRows(int(found.size()), _rowHeight, makeRow);
        }
        col->addStretch(1);
        QWidget* old = _scroll->takeWidget();
        look::setSeeThroughWidget(_scroll, list);
        list->installEventFilter(this);
        if (old)
            old->deleteLater();
        updateGeometry();
    }

    RetailCustomerSheetSettings _s;
    double _screenHeight;
    SearchField* _search = nullptr;
    QVBoxLayout* _top = nullptr;
    QScrollArea* _scroll = nullptr;
    QString _query;
    std::vector<std::array<QString, 3>> _haystacks;  // name, mobile, village, in lower case
    int _rowHeight = 0;
};

} // namespace

QCoro::Task<std::optional<QString>> showRetailCustomerPicker(QWidget* context, RetailCustomerSheetSettings settings)
{
    Navigator* nav = Navigator::root();
    if (!nav)
        nav = Navigator::of(context);
    if (!nav)
        co_return std::nullopt;
    const double width = look::logical(nav->width());
    const bool narrow = width <= 700;
    const bool dark = settings.dark;
    auto* sheet = new CustomerPickerSheet(std::move(settings), look::logical(nav->height()));
    auto* shell = new GlassDialogShell(sheet, dark, narrow ? GlassDialogShell::kFill : 460.0,
                                       narrow ? QMarginsF(14, 40, 14, 40) : QMarginsF(24, 60, 24, 60));
    RetailDialogOptions o;
    o.barrierColor = QColor::fromRgba(0x73000000);
    o.barrierDismissible = true;
    const QVariant result = co_await showRetailDialog(context, shell, o);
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
    _middleLay = new QVBoxLayout();
    _middleLay->setContentsMargins(0, 0, 0, 0);
    _middleLay->setSpacing(0);
    row->addLayout(_middleLay, 1);
    row->addWidget(new IconView(QStringLiteral("search"), 17, mutedText(_s.dark), this), 0, Qt::AlignVCenter);
    _rebuild();
}

void CustomerPickerField::setSettings(Settings settings)
{
    _s = std::move(settings);
    _rebuild();
}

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
        _middle->deleteLater();
    }
    _middle = new QWidget(this);
    _middle->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* col = new QVBoxLayout(_middle);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const auto chosen = _selected();
    const QColor muted = mutedText(_s.dark);
    _person->setIcon(chosen ? QStringLiteral("person") : QStringLiteral("person_outline"));
    if (!chosen) {
        const QString text = _s.allowWalkIn && !_s.selectedId ? _s.walkInLabel : _s.placeholder;
        col->addWidget(line(text, 12.5, muted, _middle));
    } else {
        col->addWidget(marquee(retail_customer::name(*chosen), 13, primaryText(_s.dark), _middle));
        const QString sub = retailCustomerSubline(*chosen);
        if (!sub.isEmpty())
            col->addWidget(marquee(sub, 10, muted, _middle));
        const double b = retail_customer::balance(*chosen);
        col->addWidget(line(QStringLiteral("Bal ₹") + money::fixed(b, 2), 10, b > 0 ? QColor::fromRgba(kAlertRed) : muted,
                            _middle));
    }
    _middleLay->addWidget(_middle);
    update();
}

QCoro::Task<> CustomerPickerField::open()
{
    if (QWidget* f = QApplication::focusWidget())
        f->clearFocus();
    QPointer<CustomerPickerField> self(this);
    RetailCustomerSheetSettings s;
    s.dark = _s.dark;
    s.customers = _s.customers;
    s.selectedId = _s.selectedId;
    s.title = _s.title;
    s.allowWalkIn = _s.allowWalkIn;
    s.walkInLabel = _s.walkInLabel;
    s.onAddNew = _s.onAddNew;
    std::optional<QString> answer = co_await showRetailCustomerPicker(this, std::move(s));
    if (!answer || !self)
        co_return;
    if (*answer == QLatin1String(kRetailWalkIn))
        answer.reset();
    if (self->_s.onChanged) {
        auto fn = self->_s.onChanged;
        fn(answer);
    }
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
    const bool tap = _pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    _pressed = false;
    if (tap)
        open();
}
