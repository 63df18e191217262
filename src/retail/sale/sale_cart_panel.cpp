#include "retail/sale/sale_cart_panel.h"

#include "core/money.h"
#include "core/product_units.h"
#include "look/metrics.h"
#include "look/retail_glass.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_cart_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QLabel* label(QWidget* parent, double size, int weight, const QColor& c)
{
    auto* l = new QLabel(parent);
    l->setFont(look::font(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    return l;
}
} // namespace

SaleCartPanel::SaleCartPanel(PosScreenState& state, bool dark, QWidget* parent) : QWidget(parent), _s(state), _dark(dark)
{
    setObjectName(QStringLiteral("SaleCartPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(16, 14, 16, 14));
    col->setSpacing(look::dpi(8));
    _title = label(this, 16, 800, retail::primaryText(dark));
    col->addWidget(_title);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    _rows = new QVBoxLayout(inner);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(look::dpi(6));
    _rows->addStretch(1);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(scroll, 1);
    _total = label(this, 18, 900, retail::primaryText(dark));
    _total->setObjectName(QStringLiteral("cartTotal"));
    col->addWidget(_total);
    refresh();
}

int SaleCartPanel::lineCount() const { return _rows->count() - 1; }

QString SaleCartPanel::totalText() const { return _total->text(); }

void SaleCartPanel::refresh()
{
    const QColor strong = retail::primaryText(_dark), muted = retail::mutedText(_dark);
    _title->setText(QStringLiteral("Cart · %1").arg(_s.cart.size()));
    while (_rows->count() > 1) {
        QLayoutItem* item = _rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    int i = 0;
    for (const Json& line : _s.cart) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* names = new QVBoxLayout;
        auto* name = label(row, 13.5, 700, strong);
        name->setText(json::textOf(json::member(line, "name")));
        name->setWordWrap(true);
        auto* qty = label(row, 12, 600, muted);
        qty->setText(ProductUnits::formatLineShort(retail_cart::modeOf(line), json::member(line, "unit_type"),
                                                   json::doubleOr(json::member(line, "quantity"))) +
                     QStringLiteral("  ×  ₹") + money::fixed(json::doubleOr(json::member(line, "price"))));
        names->addWidget(name);
        names->addWidget(qty);
        h->addLayout(names, 1);
        auto* amount = label(row, 14, 800, strong);
        const double value = json::doubleOr(json::member(line, "price")) * json::doubleOr(json::member(line, "quantity")) -
                             json::doubleOr(json::member(line, "discount"));
        amount->setText(QStringLiteral("₹") + money::fixed(value));
        h->addWidget(amount);
        _rows->insertWidget(i++, row);
    }
    _total->setText(QStringLiteral("Total ₹") + money::fixed(_s.cartTotal()));
}

void SaleCartPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(retailBorderColor(_dark), 1));
    p.setBrush(_dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 190));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look::dp(22), look::dp(22));
}
