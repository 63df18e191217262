// The board's own small dialogs: "Create New Table" and a held order.
#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/theme.h"
#include "restaurant/model/res_records.h"
#include "restaurant/tables/model/board_layout.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_card.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "restaurant/tables/table_floor_editor.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Draws only the glass panel behind its child labels and button. The theme is read at each paint,
// so the panel follows a switch between light and dark at the next repaint, while the label
// colours stay as showHeldOrder() set them.
class HeldOrderCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintGlassPanel(p, rect(), look::dp(20), theme::isDark());
    }
};

}  // namespace

void ResTableManagementScreen::_showCreateTableModal()
{
    // The form's callback can run after this screen is destroyed. The QPointer then reads null and
    // the callback returns before touching `_state`.
    QPointer<ResTableManagementScreen> self(this);
    auto* form = new CreateTableForm(_state->api, [self] {
        if (!self)
            return;
        // The callback adds no card itself: the new table reaches the board through this reload.
        self->_state->loadTables();
        FloatingMessage m;
        m.text = QStringLiteral("Table Created!");
        m.background = colour::argb(0xFF2E7D32);
        m.textColor = Qt::white;
        FloatingMessages::show(self, m);
    });
    boardDialogPush(this, form, false, QStringLiteral("createTable"));
}

void ResTableManagementScreen::showHeldOrder(int index)
{
    const Json& carts = _state->_heldCarts;
    // The list may have shrunk since the index was taken, so a stale one opens nothing. The cast
    // to int keeps the comparison signed.
    if (index < 0 || index >= int(carts.size()))
        return;
    // A copy, so the dialog's values stay whole if the held list changes. `customer` and the
    // references below are read out of this copy, not out of the state.
    const Json e = carts[size_t(index)];
    const Json& customer = json::member(e, "customer");
    const QString table = json::textOf(json::member(e, "table"));
    QString name = json::textOf(json::member(customer, "name"));
    const QString mobile = json::textOf(json::member(customer, "mobile"));
    const QColor ink = theme::isDark() ? QColor(Qt::white) : colour::argb(0xFF15151C);
    const QColor orange = colour::argb(0xFFFB8C00);
    auto* card = new HeldOrderCard;
    card->setObjectName(QStringLiteral("heldOrder"));
    card->setMinimumWidth(look::dpi(320));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(20));
    // Makes a label owned by the card and appends it, so the order of the calls is the order on
    // screen. HexArgb keeps the colour's alpha in the style sheet.
    const auto add = [&](const QString& t, double size, int weight, const QColor& c) {
        auto* l = new QLabel(t, card);
        l->setFont(look::font(size, weight));
        l->setStyleSheet(QStringLiteral("color:%1;").arg(c.name(QColor::HexArgb)));
        col->addWidget(l);
        return l;
    };
    add(table.isEmpty() ? QStringLiteral("Hold") : table, 17, 800, ink);
    // An entry with no name and mobile 555 reads "Customer: Walk-in • 555"; without a mobile the
    // bullet goes too.
    add(QStringLiteral("Customer: ") + (name.isEmpty() ? QStringLiteral("Walk-in") : name) +
            (mobile.isEmpty() ? QString() : QStringLiteral(" • ") + mobile),
        13, 500, ink);
    // A total that is missing or not a number is shown as 0 rather than leaving the line out.
    add(QStringLiteral("%1 items  •  %2")
            .arg(BoardLayout::heldItemCount(json::member(e, "cart")))
            .arg(TableCard::rupeeText(json::toDouble(json::member(e, "total")).value_or(0))),
        13, 800, orange);
    auto* rule = new QFrame(card);
    rule->setFrameShape(QFrame::HLine);
    col->addWidget(rule);
    // A cart that is not an array lists no lines, and the dialog still opens with its heading and
    // total. A line of quantity 2 named Tea reads "2x  Tea".
    const Json& lines = json::member(e, "cart");
    if (lines.is_array())
        for (const Json& l : lines)
            add(QString::number(ResCartLine::qtyOf(l)) + QStringLiteral("x  ") + json::textOf(json::member(l, "name")),
                12, 500, ink);
    auto* close = new QPushButton(QStringLiteral("CLOSE"), card);
    close->setCursor(Qt::PointingHandCursor);
    // The card is also the connection's context, so the connection ends with it and the captured
    // pointer is not used after that.
    connect(close, &QPushButton::clicked, card, [card] { Navigator::popOnce(card); });
    col->addWidget(close, 0, Qt::AlignRight);
    boardDialogPush(this, card, true, QStringLiteral("heldOrder"));
}
