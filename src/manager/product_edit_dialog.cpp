/*
 * Lets a manager edit one product in a dialog pushed on the navigator, and hands the saved product
 * back to the awaiting caller. The fields write straight into one ProductEdit, and refresh()
 * derives the stock, change tag, profit and size display from it after each change. Saving turns
 * that state into a patch, sends it and pops the route with the returned product as JSON text,
 * which openEditDialog parses again. A rejected request instead closes the dialog and locks the
 * console, while other failures are shown in the dialog for another try.
 */
#include "manager/product_edit_dialog.h"

#include "core/colour.h"
#include "look/curves.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/shadow.h"
#include "manager/manager_api.h"
#include "manager/console_lock_out.h"
#include "manager/mgr_components.h"
#include "manager/model/mgr_format.h"
#include "manager/model/product_patch.h"
#include "manager/stock_parts.h"
#include "platform/coro_callback.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using colour::argb;
using colour::withOpacity;
using look::dp;
using look::dpi;
using namespace stockui;

namespace {

// The product edit dialog: the details, the stock with its change, the
// prices with the profit per unit, loose sale and sizes; one PATCH on save.
class EditDialog : public QWidget {
public:
    // The order here matters: buildBody fills the layout made for _scroll, and refresh() needs
    // _sellCaption, _profit and the stock labels that buildBody makes. The context widget is kept
    // for the lock-out that follows once this dialog is closed; maxHeight caps sizeHint().
    EditDialog(ManagerApi::Session session, const ManagerProduct& product, bool restaurant, QWidget* context,
               double maxHeight)
        : _session(std::move(session)), _e(ProductEdit::from(product, restaurant)), _context(context),
          _maxHeight(maxHeight)
    {
        setObjectName(QStringLiteral("EditDialog"));
        setMaximumWidth(dpi(520));
        const Mgr m = Mgr::of(this);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);

        // Header.
        auto* head = new QWidget(this);
        auto* hl = new QHBoxLayout(head);
        hl->setContentsMargins(dpi(20), dpi(16), dpi(14), dpi(16));
        hl->setSpacing(dpi(12));
        auto* tile = new RoundBox(m.blueSoft(), Qt::transparent, 12, head);
        tile->setFixedSize(dpi(40), dpi(40));
        auto* tl = new QVBoxLayout(tile);
        tl->setContentsMargins(0, 0, 0, 0);
        auto* pen = plainText(QString::fromUtf8("\u270F\uFE0F"), 18, 400, m.ink(), tile);
        pen->setAlignment(Qt::AlignCenter);
        tl->addWidget(pen);
        hl->addWidget(tile);
        auto* titles = new QWidget(head);
        auto* tc = new QVBoxLayout(titles);
        tc->setContentsMargins(0, 0, 0, 0);
        tc->setSpacing(dpi(2));
        tc->addWidget(plainText(QStringLiteral("Edit product"), 17, 800, m.ink(), titles));
        auto* sub = plainText(_e.name, 12, 500, m.muted(), titles);
        // A minimum of 1 replaces the label's own minimum width in the layout, so a long product
        // name cannot push the dialog wider. The label keeps the name as it was at opening, since
        // nothing updates it while the name field is edited.
        sub->setMinimumWidth(1);
        tc->addWidget(sub);
        hl->addWidget(titles, 1);
        auto* close = new QToolButton(head);
        close->setText(QString::fromUtf8("\u2715"));
        close->setAutoRaise(true);
        close->setAccessibleName(QStringLiteral("Close"));
        connect(close, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
        hl->addWidget(close);
        col->addWidget(head);
        col->addWidget(line());

        // Body.
        _scroll = new QScrollArea(this);
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QWidget;
        _body = new QVBoxLayout(body);
        _body->setContentsMargins(dpi(20), dpi(10), dpi(20), dpi(16));
        _body->setSpacing(0);
        _scroll->setWidget(body);
        _scroll->viewport()->setAutoFillBackground(false);
        // setWidget turns autoFillBackground on for its widget, so it has to be switched off after
        // that call. Otherwise the body would cover the card painted by paintEvent with its own
        // background.
        body->setAutoFillBackground(false);
        col->addWidget(_scroll, 1);
        buildBody(body);

        // Footer.
        col->addWidget(line());
        auto* foot = new QWidget(this);
        auto* fl = new QHBoxLayout(foot);
        fl->setContentsMargins(dpi(20), dpi(12), dpi(20), dpi(12));
        fl->setSpacing(dpi(8));
        fl->addStretch(1);
        auto* cancel = new QToolButton(foot);
        cancel->setText(QStringLiteral("Cancel"));
        cancel->setAutoRaise(true);
        cancel->setFont(look::font(14, 700));
        connect(cancel, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
        fl->addWidget(cancel);
        // The callback drops the task that save() returns; the coroutine goes on by itself, and
        // _saving keeps a second click out.
        _save = new MgrButton(
            QStringLiteral("Save changes"), QString(), [this] { save(); }, false,
            LinearGradient::horizontal({argb(0xFF2563EB), argb(0xFF3B82F6)}), foot);
        _save->setObjectName(QStringLiteral("saveProduct"));
        fl->addWidget(_save);
        col->addWidget(foot);
        refresh();
    }

    // The body's full height plus the fixed parts, cut at the limit. The header's 72 is its
    // margins of 16 above and below the 40 tile, and the 2 covers the two divider lines. At a
    // scale of 1, a body of 500 gives 644; with _maxHeight at 600 the result is 600 and the body
    // scrolls.
    QSize sizeHint() const override
    {
        const int bodyH = _scroll->widget()->sizeHint().height();
        const int h = bodyH + dpi(72 + 70 + 2);
        return {dpi(520), std::min(h, int(_maxHeight))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Mgr m = Mgr::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(m.card());
        p.setPen(QPen(m.line(), dp(1)));
        p.drawRoundedRect(r, dp(20), dp(20));
    }

private:
    QWidget* line()
    {
        auto* l = new QFrame(this);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background:%1").arg(Mgr::of(this).line().name(QColor::HexArgb)));
        return l;
    }

    void section(QWidget* body, const QString& t)
    {
        auto* l = mgr::label(
            t.toUpper(), 11, 800, [](const Mgr& m) { return m.muted(); }, body, 0.7);
        l->setContentsMargins(0, dpi(6), 0, dpi(8));
        _body->addWidget(l);
    }

    // Ties one input to one string of _e. The lambda keeps a reference to value, so pass members
    // of _e and nothing shorter-lived; the connection ends with this dialog, which owns _e. Each
    // edit stores the raw text and runs refresh(), leaving the parsing to ProductEdit.
    TextField* inputFor(QWidget* body, QString& value, bool isText, bool green = false, bool centred = false,
                        bool numericFilter = true)
    {
        InputStyle s;
        // Turning the numeric filter off makes even a number field a text input. The stock field
        // is built that way: isText false and numericFilter false give text true.
        s.text = isText || !numericFilter;
        s.minus = true;
        s.tone = green ? QStringLiteral("green") : QString();
        s.centred = centred;
        auto* f = input(s, body);
        // The text is set before the signal is connected. In the other order the first field would
        // call refresh() while the labels it writes to are still null.
        f->setText(value);
        connect(f, &QLineEdit::textChanged, this, [this, &value](const QString& t) {
            value = t;
            refresh();
        });
        return f;
    }

    void buildBody(QWidget* body)
    {
        const Mgr m = Mgr::of(this);
        section(body, QStringLiteral("Details"));
        _body->addWidget(
            field(caption(QStringLiteral("Product Name"), {}, true, {}, body), inputFor(body, _e.name, true), body));
        _body->addSpacing(dpi(12));
        _body->addWidget(
            field(caption(QStringLiteral("SKU / Code"), {}, true, {}, body), inputFor(body, _e.sku, true), body));
        if (_e.hasBarcode) {
            _body->addSpacing(dpi(12));
            auto* bc = inputFor(body, _e.barcode, true);
            bc->setObjectName(QStringLiteral("barcode"));
            _body->addWidget(field(
                caption(QStringLiteral("Barcode"), {}, false, QStringLiteral("(type or scan; empty = none)"), body), bc,
                body));
        }
        _body->addSpacing(dpi(14));

        section(body, QStringLiteral("Stock"));
        auto* box = new RoundBox(m.neutralSoft(), Qt::transparent, 12, body);
        auto* bl = new QHBoxLayout(box);
        bl->setContentsMargins(dpi(14), dpi(12), dpi(14), dpi(12));
        bl->setSpacing(dpi(12));
        auto pair = [&](const QString& caption, QLabel** value) {
            auto* w = new QWidget(box);
            auto* c = new QVBoxLayout(w);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(dpi(2));
            c->addWidget(plainText(caption, 11, 500, m.muted(), w));
            *value = plainText(QString(), 14, 800, m.ink(), w);
            c->addWidget(*value);
            return w;
        };
        bl->addWidget(pair(QStringLiteral("Current"), &_current));
        bl->addWidget(plainText(QString::fromUtf8("\u2192"), 18, 400, m.muted(), box));
        bl->addWidget(pair(QStringLiteral("After save"), &_after), 1);
        _tagHolder = new QWidget(box);
        auto* th = new QHBoxLayout(_tagHolder);
        th->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(_tagHolder);
        _body->addWidget(box);
        _body->addSpacing(dpi(10));
        // The unit comes from the product's data and goes into rich text, so it is escaped; an
        // empty one reads as units. The three strings are filled in by a single arg call, so a
        // percent sign with a digit inside the unit is not taken for another placeholder.
        const QString unit = stock::textOf(_e.p, "unit_type");
        auto* setTo = new QLabel(body);
        setTo->setTextFormat(Qt::RichText);
        setTo->setFont(look::font(12, 700));
        setTo->setText(
            QStringLiteral(
                "<span style='color:%1'>Set stock to</span><span style='color:%2; font-weight:500'> (in %3)</span>")
                .arg(m.ink().name(), m.muted().name(),
                     (unit.isEmpty() ? QStringLiteral("units") : unit).toHtmlEscaped()));
        setTo->setContentsMargins(0, 0, 0, dpi(5));
        _body->addWidget(setTo);
        auto* stepRow = new QWidget(body);
        auto* sr = new QHBoxLayout(stepRow);
        sr->setContentsMargins(0, 0, 0, 0);
        sr->setSpacing(dpi(8));
        _stock = inputFor(stepRow, _e.stock, false, false, true, false);
        _stock->setObjectName(QStringLiteral("stockInput"));
        auto stepper = [&](const QString& t, int step) {
            auto* b = new QToolButton(stepRow);
            b->setText(t);
            b->setFixedSize(dpi(44), dpi(44));
            // The buttons don't touch _e.stock themselves. They put the text from stepped() into
            // the field, whose textChanged stores it and runs refresh(), so typing and stepping
            // share one path.
            connect(b, &QToolButton::clicked, this, [this, step] { _stock->setText(_e.stepped(step)); });
            return b;
        };
        sr->addWidget(stepper(QString::fromUtf8("\u2212"), -1));
        sr->addWidget(_stock, 1);
        sr->addWidget(stepper(QStringLiteral("+"), +1));
        _body->addWidget(stepRow);
        _body->addSpacing(dpi(4));
        auto* hint =
            plainText(QStringLiteral("Type the exact count you have now. Leave it as is to keep the current stock."),
                      11.5, 500, m.muted(), body);
        hint->setWordWrap(true);
        _body->addWidget(hint);
        _body->addSpacing(dpi(14));

        section(body, QStringLiteral("Prices"));
        _sellCaption = caption(QString::fromUtf8("Selling Price \u20B9"), m.tealInk(), !_e.sizes, {}, body);
        auto* sell = inputFor(body, _e.sell, false, true);
        sell->setObjectName(QStringLiteral("sellInput"));
        auto* cost = inputFor(body, _e.cost, false);
        cost->setObjectName(QStringLiteral("costInput"));
        _body->addWidget(grid2(field(_sellCaption, sell, body),
                               field(caption(QString::fromUtf8("Buying Cost \u20B9"), {}, false, {}, body), cost, body),
                               body));
        _profit = new QLabel(body);
        _profit->setObjectName(QStringLiteral("profit"));
        _profit->setTextFormat(Qt::RichText);
        _profit->setFont(look::font(12.5, 500));
        _profit->setContentsMargins(0, dpi(8), 0, 0);
        _body->addWidget(_profit);
        _body->addSpacing(dpi(12));
        _body->addWidget(
            field(caption(QString::fromUtf8("Loose Price \u20B9"), {}, false, QStringLiteral("(optional)"), body),
                  inputFor(body, _e.loosePrice, false), body));
        _body->addSpacing(dpi(8));
        auto* loose = new CheckRow(QStringLiteral("Allow loose sale"), QString(), false, body);
        loose->setChecked(_e.loose);
        connect(loose, &QAbstractButton::toggled, this, [this](bool on) {
            _e.loose = on;
            refresh();
        });
        _body->addWidget(loose);
        // Outside restaurant mode neither the toggle nor _sizesBox is made. _sizesBox then stays
        // null, which is why refresh() tests it.
        if (_e.restaurant) {
            _body->addSpacing(dpi(8));
            auto* sizes = new CheckRow(QStringLiteral("Sold in sizes (Small, Medium, Large)"), QString(), true, body);
            sizes->setObjectName(QStringLiteral("sizesToggle"));
            sizes->setChecked(_e.sizes);
            connect(sizes, &QAbstractButton::toggled, this, [this](bool on) {
                _e.sizes = on;
                refresh();
            });
            _body->addWidget(sizes);
            _sizesBox = new QWidget(body);
            auto* sc = new QVBoxLayout(_sizesBox);
            sc->setContentsMargins(0, dpi(10), 0, 0);
            sc->setSpacing(dpi(10));
            sc->addWidget(grid2(field(caption(QString::fromUtf8("Small \u20B9"), {}, true, {}, _sizesBox),
                                      inputFor(_sizesBox, _e.s, false), _sizesBox),
                                field(caption(QString::fromUtf8("Medium \u20B9"), {}, true, {}, _sizesBox),
                                      inputFor(_sizesBox, _e.m, false), _sizesBox),
                                _sizesBox));
            sc->addWidget(grid2(field(caption(QString::fromUtf8("Large \u20B9"), {}, true, {}, _sizesBox),
                                      inputFor(_sizesBox, _e.l, false), _sizesBox),
                                field(caption(QString::fromUtf8("Extra Large \u20B9"), {}, false, {}, _sizesBox),
                                      inputFor(_sizesBox, _e.xl, false), _sizesBox),
                                _sizesBox));
            _body->addWidget(_sizesBox);
        }
        _errorBox = new RoundBox(m.redSoft(), Qt::transparent, 10, body);
        auto* el = new QVBoxLayout(_errorBox);
        el->setContentsMargins(dpi(12), dpi(10), dpi(12), dpi(10));
        _error = plainText(QString(), 13, 600, m.redInk(), _errorBox);
        _error->setObjectName(QStringLiteral("editError"));
        _error->setWordWrap(true);
        el->addWidget(_error);
        _body->addSpacing(dpi(14));
        _body->addWidget(_errorBox);
        _errorBox->hide();
        _body->addStretch(1);
    }

    // Redraws the parts derived from _e. It sets no input's text, so calling it from textChanged
    // cannot loop.
    void refresh()
    {
        const Mgr m = Mgr::of(this);
        _current->setText(_e.fmtQty(_e.origStock));
        _after->setText(_e.fmtQty(_e.newStock()));
        // The tag is rebuilt each time, as its text and colours are constructor arguments. The old
        // one goes first, or tags would pile up side by side. A diff of 3 gives teal on green, a
        // diff of -3 red on red.
        clearLayout(_tagHolder->layout());
        const QString tag = _e.diffTag();
        if (!tag.isEmpty()) {
            const bool rise = _e.diff() > 0;
            auto* t = new MgrTag(tag, rise ? m.tealInk() : m.redInk(), rise ? m.greenSoft() : m.redSoft(), _tagHolder);
            t->setObjectName(QStringLiteral("stockChange"));
            t->setAccessibleName(tag);
            _tagHolder->layout()->addWidget(t);
        }
        // margin() may hold no value, and then the line is hidden. A margin of 0 still counts as
        // good and is shown in teal; -2 is shown in red. The accessible name repeats the sum
        // without the markup.
        if (const auto margin = _e.margin()) {
            _profit->setText(
                QStringLiteral("<span style='color:%1'>Profit per unit: </span><span style='color:%2; "
                               "font-weight:800'>\u20B9%3</span>")
                    .arg(m.muted().name(), (*margin >= 0 ? m.tealInk() : m.redInk()).name(), stock::f(*margin, true)));
            _profit->setAccessibleName(QStringLiteral("Profit per unit: \u20B9") + stock::f(*margin, true));
            _profit->show();
        } else {
            _profit->hide();
        }
        _sellCaption->setText(captionHtml(QString::fromUtf8("Selling Price \u20B9"), m.tealInk(), !_e.sizes));
        if (_sizesBox)
            _sizesBox->setVisible(_e.sizes);
    }

    QCoro::Task<> save()
    {
        if (_saving)
            co_return;
        _saving = true;
        _save->setBusy(true);
        _save->setText(QString::fromUtf8("Saving\u2026"));
        _errorBox->hide();
        // Id and patch are taken now, so text typed while the request is under way does not change
        // what is sent.
        const qint64 id = toI(json::member(_e.p, "id"));
        const Json body = _e.patch();
        // The dialog can be closed while the request is still out, and both callbacks use this, so
        // they go through whileAlive with the dialog as the guard.
        QCoro::Task<> saving = corocallback::whileAlive(
            this, ManagerApi::updateProduct(_session, id, body),
            [this](Json reply) {
                QString error;
                // A reply can arrive and still not hold a product; savedProduct() then gives the
                // error and the dialog stays open. On success _saving stays set, because the
                // dialog is leaving.
                if (const auto saved = savedProduct(reply, &error)) {
                    Navigator::popOnce(this, QVariant(QString::fromStdString(json::dump(*saved))));
                    return;
                }
                _failed(error);
            },
            [this](const ManagerApiException& e) {
                if (e.rejected) {
                    // Copied to a local first: popping may end this dialog, and its members must
                    // not be read after that. The QPointer turns null if the context widget has
                    // gone too, and then there is nothing to lock over.
                    const QPointer<QWidget> context = _context;
                    Navigator::popOnce(this);
                    if (context)
                        consolelock::lockOut(context, e.message);
                    return;
                }
                _failed(e.message);
            });
        co_await std::move(saving);
    }

    // Makes Save work again and keeps what was typed. The error box makes the body taller, so
    // updateGeometry() asks the surroundings to read sizeHint() again.
    void _failed(const QString& error)
    {
        _saving = false;
        _save->setBusy(false);
        _save->setText(QStringLiteral("Save changes"));
        _error->setText(error);
        _errorBox->show();
        updateGeometry();
    }

    ManagerApi::Session _session;
    // The inputs' lambdas point into this object, so its strings must keep their addresses while
    // the dialog lives: change its fields, but don't move it elsewhere.
    ProductEdit _e;
    QPointer<QWidget> _context;
    double _maxHeight;
    bool _saving = false;
    QScrollArea* _scroll;
    QVBoxLayout* _body;
    QLabel* _current = nullptr;
    QLabel* _after = nullptr;
    QWidget* _tagHolder = nullptr;
    TextField* _stock = nullptr;
    QLabel* _sellCaption = nullptr;
    QLabel* _profit = nullptr;
    QWidget* _sizesBox = nullptr;
    QWidget* _errorBox = nullptr;
    QLabel* _error = nullptr;
    MgrButton* _save = nullptr;
};

}  // namespace

// Session and product are taken by value, so the coroutine's frame holds its own copies whatever
// the caller does after the first wait. Without a navigator the result is empty and no dialog is
// created.
QCoro::Task<std::optional<ManagerProduct>> openEditDialog(QWidget* context, ManagerApi::Session session,
                                                          ManagerProduct product, bool restaurant)
{
    Navigator* nav = Navigator::of(context);
    if (!nav)
        co_return std::nullopt;
    // The height limit is 92 % of the navigator's height at opening and is not updated later: a
    // navigator 1000 high gives 920.
    auto* dialog = new EditDialog(std::move(session), product, restaurant, context, nav->height() * 0.92);
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF020617, 0.6), true,
                                          Transition::fadeScale(220, 220, 0.96, QEasingCurve::OutCubic));
    o.name = QStringLiteral("edit_product");
    o.barrierLabel = QStringLiteral("Edit product");
    o.insets = look::dpMargins(16);
    const QVariant result = co_await nav->pushRoute(dialog, o);
    // No value means closed without a save. A value that does not parse, or parses to something
    // other than an object, also ends as nothing, so callers get a product object or an empty
    // optional.
    if (!result.isValid())
        co_return std::nullopt;
    const auto saved = json::parse(result.toString());
    if (!saved || !saved->is_object())
        co_return std::nullopt;
    co_return *saved;
}
