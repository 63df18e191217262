/*
 * Builds the dialog in which one product's add-on list is edited and sent off. AddonsDialog draws
 * itself from an AddonsModel: typing writes straight into the model's rows, while adding or
 * removing a row, choosing an item or switching size rebuilds the cards from it. Saving sends the
 * model's request; the reply closes the dialog with true, closes it and locks the console, or
 * leaves it open with a message. showAddonsDialog pushes the dialog on the Navigator, waits for
 * the route to end and turns its result into a bool.
 */
#include "manager/addons_dialog.h"

#include "core/colour.h"
#include "look/curves.h"
#include "look/flow_layout.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "manager/manager_api.h"
#include "manager/console_lock_out.h"
#include "manager/mgr_components.h"
#include "manager/model/addons_model.h"
#include "manager/model/mgr_units.h"
#include "manager/stock_parts.h"
#include "manager/unit_picker.h"
#include "platform/coro_callback.h"

#include <QComboBox>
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

constexpr quint32 kViolet = 0xFF7C3AED;

QLabel* rich(const RichText& spans, double size, const QColor& c, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // The colour goes into the palette's WindowText role, which QLabel uses for text that sets no
    // colour of its own, so it covers the bold spans too.
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setFont(look::font(size, 500));
    l->setText(richHtml(spans));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    return l;
}

// The model decides what is shown: the edit handlers change _m first and then redraw what depends
// on it, so a rebuilt widget picks up the edits made so far.
class AddonsDialog : public RoundBox {
public:
    AddonsDialog(ManagerApi::Session session, ManagerProduct product, Json raws, QWidget* context, double maxHeight)
        : RoundBox(Mgr::of(context).card(), Qt::transparent, 20), _session(std::move(session)),
          _m(std::move(product), std::move(raws)), _context(context)
    {
        setObjectName(QStringLiteral("AddonsDialog"));
        setMaximumWidth(dpi(760));
        // maxHeight is a share of the navigator's height and so already in real pixels; it does
        // not go through dpi as the 760 does.
        setMaximumHeight(int(maxHeight));
        const Mgr m = Mgr::of(this);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);

        auto* head = new QWidget(this);
        auto* hl = new QHBoxLayout(head);
        hl->setContentsMargins(dpi(20), dpi(16), dpi(14), dpi(12));
        hl->setSpacing(dpi(12));
        hl->addWidget(plainText(QString::fromUtf8("\U0001F354"), 22, 400, m.ink(), head));
        auto* titles = new QWidget(head);
        auto* tc = new QVBoxLayout(titles);
        tc->setContentsMargins(0, 0, 0, 0);
        tc->setSpacing(dpi(2));
        // Read from _m.product, not from the product parameter, which was moved into the model in
        // the initialiser list.
        auto* title = plainText(QStringLiteral("Add-ons for ") + json::textOf(json::member(_m.product, "name")), 17,
                                800, m.ink(), titles);
        // Replaces the label's own minimum, which comes from its text, so a long product name can
        // be squeezed and does not force the dialog wider.
        title->setMinimumWidth(1);
        tc->addWidget(title);
        tc->addWidget(plainText(json::textOf(json::member(_m.product, "sku")), 11.5, 500, m.muted(), titles));
        // itemAt(1) is the SKU label added just above. Anything inserted before it in this column
        // would make the cast pick the wrong widget.
        static_cast<QLabel*>(tc->itemAt(1)->widget())->setFont(mono(11.5, 500));
        hl->addWidget(titles, 1);
        auto* close = new QToolButton(head);
        close->setText(QString::fromUtf8("\u2715"));
        close->setAutoRaise(true);
        close->setAccessibleName(QStringLiteral("Close"));
        connect(close, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
        hl->addWidget(close);
        col->addWidget(head);

        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Has no parent yet; the scroll area takes ownership in setWidget below.
        auto* body = new QWidget;
        auto* bc = new QVBoxLayout(body);
        bc->setContentsMargins(dpi(20), dpi(4), dpi(20), dpi(12));
        bc->setSpacing(dpi(12));
        auto* help = new RoundBox(withOpacity(kViolet, 0.07), Qt::transparent, 12, body);
        auto* hlp = new QHBoxLayout(help);
        hlp->setContentsMargins(dpi(12), dpi(10), dpi(12), dpi(10));
        hlp->addWidget(plainText(QString::fromUtf8("\U0001F4A1"), 14, 400, m.ink(), help), 0, Qt::AlignTop);
        hlp->addWidget(
            rich(richB(QString::fromUtf8(
                     "These are the items staff can <b>add or remove</b> on this product in the POS app. <b>Add-on "
                     "\u20B9</b> is charged "
                     "when \"Extra\" is picked \u2014 leave it blank to use the automatic cost price. <b>Qty used</b> "
                     "is what one sale "
                     "deducts from stock; set it to <b>0</b> for a priced add-on that shouldn't touch stock.")),
                 12.5, m.ink(), help),
            1);
        bc->addWidget(help);
        _tabs = new QWidget(body);
        bc->addWidget(_tabs);
        _rows = new QWidget(body);
        _rowsLayout = new QVBoxLayout(_rows);
        _rowsLayout->setContentsMargins(0, 0, 0, 0);
        _rowsLayout->setSpacing(dpi(10));
        bc->addWidget(_rows);
        auto* add = new QToolButton(body);
        add->setText(QStringLiteral("+ Add item"));
        add->setAutoRaise(true);
        add->setStyleSheet(QStringLiteral("color:#7C3AED; font-weight:700"));
        // The row goes into the model first, then _buildRows makes its card along with all the
        // others.
        connect(add, &QToolButton::clicked, this, [this] {
            _m.addRow();
            _buildRows();
        });
        bc->addWidget(add, 0, Qt::AlignLeft);
        // Takes up the spare height, so that a short list stays at the top.
        bc->addStretch(1);
        scroll->setWidget(body);
        // Has to come after setWidget, since QScrollArea turns autoFillBackground on for the
        // widget it is given. With both off, the card colour behind shows through.
        scroll->viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        col->addWidget(scroll, 1);

        auto* foot = new QWidget(this);
        auto* fl = new QHBoxLayout(foot);
        fl->setContentsMargins(dpi(20), dpi(12), dpi(20), dpi(16));
        fl->setSpacing(dpi(10));
        _note = new QLabel(foot);
        _note->setTextFormat(Qt::RichText);
        _note->setWordWrap(true);
        _note->setFont(look::font(12, 500));
        fl->addWidget(_note, 1);
        auto* cancel = new QToolButton(foot);
        cancel->setText(QStringLiteral("Cancel"));
        cancel->setAutoRaise(true);
        connect(cancel, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
        fl->addWidget(cancel);
        _save = new MgrButton(
            QStringLiteral("Save add-ons"), QString(), [this] { _saveNow(); }, false,
            LinearGradient::horizontal({argb(kViolet), argb(0xFF8B5CF6)}), foot);
        _save->setFixedHeight(dpi(42));
        fl->addWidget(_save);
        col->addWidget(foot);

        // Comes last because _buildTabs writes into _note, and both builders fill containers made
        // above.
        _buildTabs();
        _buildRows();
    }

    AddonsModel& model() { return _m; }

private:
    // Fills the strip of sizes and the footer note, and runs again after a switch so that the
    // highlight and the note follow the chosen size. With fewer than two variants there is nothing
    // to switch between: the strip is hidden and gets no layout, but the note is still set.
    void _buildTabs()
    {
        // A widget accepts only one layout, so the old one must go before a new one is made. It is
        // cleared first, as deleting a layout leaves the widgets in it alive.
        if (QLayout* old = _tabs->layout()) {
            clearLayout(old);
            delete old;
        }
        _tabs->setVisible(_m._variants.size() >= 2);
        // The label is escaped because the note is rich text, where markup characters in a size's
        // name would not show as written.
        _note->setText(QStringLiteral("Saving replaces the <b>") + _m._label().toHtmlEscaped() +
                       QStringLiteral("</b> list for this product."));
        if (_m._variants.size() < 2)
            return;
        const Mgr m = Mgr::of(this);
        auto* col = new QVBoxLayout(_tabs);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(dpi(6));
        col->addWidget(plainText(QStringLiteral("APPLIES TO"), 10.5, 800, m.muted(), _tabs));
        auto* strip = new QWidget(_tabs);
        auto* flow = new FlowLayout(strip, dpi(6), dpi(6));
        for (const Json& v : _m._variants) {
            const QString key = json::textOf(json::member(v, "key"));
            // Zero leaves the count out: a size labelled Large with 3 stored add-ons reads "Large
            // (3)", and with none just "Large".
            const int n = AddonsModel::storedCount(v);
            const bool on = key == _m._variant;
            auto* tab = new unitui::Chip(json::textOf(json::member(v, "label")) +
                                             (n ? QStringLiteral(" (%1)").arg(n) : QString()),
                                         on ? QColor(Qt::white) : m.ink(), on ? argb(kViolet) : m.card(),
                                         on ? QColor(Qt::transparent) : m.fieldLine(), strip);
            // key is copied because the click comes long after the loop. The model must switch
            // before the two rebuilds, which read the chosen size and its rows from it.
            connect(tab, &QAbstractButton::clicked, this, [this, key] {
                _m.switchTo(key);
                _buildTabs();
                _buildRows();
            });
            flow->addWidget(tab);
        }
        col->addWidget(strip);
        col->addWidget(
            rich(richB(QStringLiteral(
                     "Switching tabs loads that size's own list \u2014 each is saved separately. <b>Base</b> is the "
                     "fallback for any size without its own list.")),
                 11.5, m.muted(), _tabs));
    }

    // Drops all cards and makes one per model row. It runs when the list of rows or the item of a
    // row changes. Typed text does not come here, since a rebuild would replace the very field
    // being typed in.
    void _buildRows()
    {
        clearLayout(_rowsLayout);
        const Mgr m = Mgr::of(this);
        if (_m.rows.empty()) {
            auto* none =
                plainText(QString::fromUtf8("No add-ons yet \u2014 nothing extra shows in the app for this product."),
                          13, 500, m.muted(), _rows);
            QFont f = none->font();
            f.setItalic(true);
            none->setFont(f);
            none->setAlignment(Qt::AlignCenter);
            _rowsLayout->addWidget(none);
            return;
        }
        for (int i = 0; i < int(_m.rows.size()); ++i)
            _rowsLayout->addWidget(_rowCard(i));
    }

    // Builds the card of row i. The handlers keep the index, not the row reference, and look the
    // row up again at each edit, because the list may have moved its elements. An index is right
    // only until a row above it is removed, which is why a removal rebuilds all cards.
    QWidget* _rowCard(int i)
    {
        const Mgr m = Mgr::of(this);
        const AddonRow& row = _m.rows[size_t(i)];
        auto* card = new RoundBox(m.dark ? argb(0xFF111827) : argb(0xFFFAFAFF), m.line(), 12, _rows);
        card->setObjectName(QStringLiteral("addonRow%1").arg(i));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(dpi(12), dpi(10), dpi(12), dpi(12));
        col->setSpacing(dpi(8));
        col->addWidget(plainText(QStringLiteral("ITEM"), 10.5, 800, m.muted(), card));
        auto* itemRow = new QHBoxLayout;
        auto* item = new QComboBox(card);
        item->setObjectName(QStringLiteral("addonItem"));
        // Stays at the first option when the row's id is not among the options.
        int current = 0;
        const auto options = _m.itemOptions();
        for (int k = 0; k < int(options.size()); ++k) {
            // The label is shown and the id is kept as item data, from which the handler below
            // reads it back.
            item->addItem(options[size_t(k)].second, options[size_t(k)].first);
            if (options[size_t(k)].first == row.rawId)
                current = k;
        }
        item->setCurrentIndex(current);
        // activated fires only for a choice by the user, so setCurrentIndex above changes nothing
        // in the model. The cards are rebuilt because the item decides the stock line, the unit
        // list, the preview and whether a name field appears.
        connect(item, &QComboBox::activated, this, [this, i, item](int k) {
            _m.chooseItem(i, item->itemData(k).toString());
            _buildRows();
        });
        itemRow->addWidget(item, 1);
        auto* remove = new QToolButton(card);
        remove->setText(QString::fromUtf8("\U0001F5D1"));
        remove->setToolTip(QStringLiteral("Remove this add-on"));
        remove->setAccessibleName(QStringLiteral("Remove this add-on"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            _m.removeRow(i);
            _buildRows();
        });
        itemRow->addWidget(remove);
        col->addLayout(itemRow);
        const QString stock = _m.stockLine(row);
        if (!stock.isEmpty())
            col->addWidget(plainText(stock, 11.5, 600, m.muted(), card));
        // A row with the id kNew has no existing item behind it, so it has to ask for a name.
        if (row.rawId == QLatin1String(AddonsModel::kNew)) {
            col->addWidget(plainText(QStringLiteral("NEW ITEM NAME"), 10.5, 800, m.blueInk(), card));
            InputStyle s;
            s.text = true;
            s.hint = QStringLiteral("e.g. Extra Cheese Slice");
            auto* name = input(s, card);
            name->setObjectName(QStringLiteral("addonNewName"));
            name->setMaxLength(255);
            name->setText(row.newName);
            // Connected after setText, so that filling the field is not taken for an edit.
            // Quantity and price below keep the same order.
            connect(name, &QLineEdit::textChanged, this,
                    [this, i](const QString& t) { _m.rows[size_t(i)].newName = t; });
            col->addWidget(name);
            auto* note = plainText(QString::fromUtf8("Saved as a raw material with 0 stock \u2014 top it up on the Raw "
                                                     "Materials page whenever you want it tracked."),
                                   11, 500, m.muted(), card);
            note->setWordWrap(true);
            col->addWidget(note);
        }
        auto* fields = new QWidget(card);
        auto* flow = new FlowLayout(fields, dpi(10), dpi(8));
        InputStyle qs;
        qs.hint = QStringLiteral("0");
        auto* qty = input(qs, fields);
        qty->setObjectName(QStringLiteral("addonQty"));
        qty->setText(row.qty);
        qty->setMinimumWidth(dpi(120));
        auto* unit = new QComboBox(fields);
        unit->setObjectName(QStringLiteral("addonUnit"));
        for (const auto& [key, label] : _m._unitOptions(row))
            unit->addItem(label, key);
        // findData gives -1 when the row's unit is not among the options; max turns that into 0,
        // the first one.
        unit->setCurrentIndex(std::max(0, unit->findData(row.unit)));
        InputStyle ps;
        ps.hint = QStringLiteral("auto");
        auto* price = input(ps, fields);
        price->setObjectName(QStringLiteral("addonPrice"));
        price->setText(row.price);
        price->setMinimumWidth(dpi(120));
        flow->addWidget(field(caption(QStringLiteral("QTY USED"), {}, false, {}, fields), qty, fields));
        flow->addWidget(field(caption(QStringLiteral("UNIT"), {}, false, {}, fields), unit, fields));
        flow->addWidget(
            field(caption(QString::fromUtf8("ADD-ON \u20B9"), argb(0xFF059669), false, {}, fields), price, fields));
        col->addWidget(fields);
        // Stays null while no item is picked, and refresh then does nothing.
        QLabel* preview = nullptr;
        if (!row.rawId.isEmpty()) {
            preview = plainText(QString(), 12, 700, m.muted(), card);
            preview->setObjectName(QStringLiteral("addonPreview"));
            preview->setWordWrap(true);
            col->addWidget(preview);
        }
        // Everything is captured by value, so the copies held by the connections remain valid
        // after this method returns. The text turns green when the base quantity is above 0; at 0
        // it is muted.
        auto refresh = [this, i, preview] {
            if (!preview)
                return;
            const AddonRow& r = _m.rows[size_t(i)];
            const double q = _m._baseQty(r);
            QPalette pal = preview->palette();
            pal.setColor(QPalette::WindowText, q > 0 ? argb(0xFF059669) : Mgr::of(this).muted());
            preview->setPalette(pal);
            preview->setText(_m._preview(r));
        };
        // Run once by hand, as the connections below fire only on later changes.
        refresh();
        connect(qty, &QLineEdit::textChanged, this, [this, i, refresh](const QString& t) {
            _m.rows[size_t(i)].qty = t;
            refresh();
        });
        connect(unit, &QComboBox::activated, this, [this, i, unit, refresh](int k) {
            _m.rows[size_t(i)].unit = unit->itemData(k).toString();
            refresh();
        });
        connect(price, &QLineEdit::textChanged, this, [this, i](const QString& t) { _m.rows[size_t(i)].price = t; });
        return card;
    }

    // Sends the list and waits for the reply. The saving flag stops a second click while a request
    // is under way; the failure paths reset it together with the button. Success leaves it set, as
    // the dialog closes.
    QCoro::Task<> _saveNow()
    {
        if (_m.saving)
            co_return;
        // A local copy for the error handler, which still needs the widget after popOnce has
        // closed this dialog, when its members may be gone.
        const QPointer<QWidget> context = _context;
        _m.saving = true;
        _save->setBusy(true);
        QCoro::Task<> saving = corocallback::whileAlive(
            this, ManagerApi::saveAddons(_session, _m.request()),
            [this](Json reply) {
                // A call can come back without an exception and still carry a refusal. The dialog
                // then stays open with the rows as entered, ready for another try.
                if (json::member(reply, "success") == Json(false)) {
                    _m.saving = false;
                    _save->setBusy(false);
                    const QString message = json::textOr(json::member(reply, "message"));
                    mgrToast(this,
                             message.isEmpty() ? QStringLiteral("The add-ons were not saved. Please try again.")
                                               : message,
                             true);
                    return;
                }
                mgrToast(this, json::textOr(json::member(reply, "message")));
                // The true becomes the route's result and so the return value of showAddonsDialog.
                Navigator::popOnce(this, true);
            },
            [this, context](const ManagerApiException& e) {
                _m.saving = false;
                _save->setBusy(false);
                // The dialog closes first, and the lock-out then goes to the widget that opened
                // it, if that still exists. No value is passed, so the caller gets false.
                if (e.rejected) {
                    Navigator::popOnce(this);
                    if (context)
                        consolelock::lockOut(context, e.message);
                    return;
                }
                mgrToast(this, e.message, true);
            });
        co_await std::move(saving);
    }

    ManagerApi::Session _session;
    AddonsModel _m;
    // The opener may be destroyed while the dialog is open; the pointer then reads as null.
    QPointer<QWidget> _context;
    QWidget* _tabs;
    QWidget* _rows;
    // Kept for the dialog's whole life and only emptied between builds, unlike the layout of
    // _tabs, which is replaced.
    QVBoxLayout* _rowsLayout;
    QLabel* _note;
    MgrButton* _save;
};

}  // namespace

QCoro::Task<bool> showAddonsDialog(QWidget* context, ManagerApi::Session session, ManagerProduct product,
                                   Json rawMaterials)
{
    Navigator* nav = Navigator::of(context);
    // Without a navigator nothing can be shown, so nothing was saved. The check comes before the
    // dialog is made, so no widget is left without an owner.
    if (!nav)
        co_return false;
    // The dialog may take nine tenths of the navigator's height: with 800 pixels it stops at 720,
    // and the list inside scrolls from there on.
    auto* dialog =
        new AddonsDialog(std::move(session), std::move(product), std::move(rawMaterials), context, nav->height() * 0.9);
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.6), true,
                                          Transition::fadeScale(220, 220, 0.96, QEasingCurve::Linear));
    o.name = QStringLiteral("addons");
    o.barrierLabel = QStringLiteral("Add-ons");
    o.insets = look::dpMargins(16);
    const QVariant result = co_await nav->pushRoute(dialog, o);
    // Close and Cancel pass no value, which arrives as an invalid QVariant and gives false.
    co_return result.isValid() && result.toBool();
}
