/*
 * Shows one sale and gives the operator's answer as the result of its route: CANCEL pops false,
 * while DELETE first asks for the manager PIN and pops true once that is confirmed. Nothing is
 * deleted here; acting on the result is left to the code that opened the dialog. A PIN that is not
 * confirmed leaves the dialog open, so the operator can try again or cancel.
 */
#include "retail/home/retail_delete_sale_dialog.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_manager_pin.h"
#include "platform/coro_callback.h"
#include "retail/home/home_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using look::dp;
using look::dpi;

namespace {
constexpr quint32 kRedAccent = 0xFFFF5252;

QLabel* label(const QString& text, const QFont& f, const QColor& c, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(f);
    l->setWordWrap(true);
    // HexArgb keeps the alpha of the colour; the subdued text is 54% opaque and would turn solid
    // with the plain "#RRGGBB" form.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name(QColor::HexArgb)));
    return l;
}
}  // namespace

QString RetailDeleteSaleDialog::pinReason(const QString& invoice)
{
    return QStringLiteral("Enter the manager PIN to delete invoice %1.").arg(invoice);
}

RetailDeleteSaleDialog::RetailDeleteSaleDialog(Json sale, bool dark, QWidget* parent)
    : QWidget(parent), _sale(std::move(sale)), _dark(dark)
{
    setObjectName(QStringLiteral("RetailDeleteSaleDialog"));
    setMaximumWidth(dpi(420));
    // The height stays at what the layout asks for, so the card does not stretch in a tall parent.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QColor text = homelook::text(dark);
    const QColor subdued = homelook::subdued(dark);
    const QColor red = colour::argb(kRedAccent);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(24));
    col->setSpacing(dpi(14));
    col->addWidget(label(QStringLiteral("DELETE SALE?"), look::font(18, 900, 1.5), red, this));
    col->addWidget(label(QStringLiteral("Are you sure you want to delete this sale? The product stock will be restored "
                                        "automatically."),
                         look::font(14), text, this));

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("deleteSaleBox"));
    // The selector names the box, so the labels inside do not take on its background and rounded
    // corners.
    box->setStyleSheet(QStringLiteral("#deleteSaleBox { background: %1; border-radius: %2px; }")
                           .arg(homelook::fill(dark).name(QColor::HexArgb))
                           .arg(dp(12)));
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(look::dpMargins(14));
    boxCol->setSpacing(dpi(4));
    // Reads _sale because the constructor's own parameter has already been moved from.
    boxCol->addWidget(label(QStringLiteral("Invoice: ") + json::textOf(json::member(_sale, "invoice_number")),
                            look::font(14, 700), subdued, box));
    // The total is passed on as its stored text, without being turned into a double here.
    boxCol->addWidget(
        label(QStringLiteral("Amount: ") + money::storedRupees(json::textOf(json::member(_sale, "total_amount"))),
              look::font(18, 700), red, box));
    col->addWidget(box);

    auto* row = new QHBoxLayout;
    row->setSpacing(dpi(8));
    row->addStretch(1);
    _cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    _cancel->setFont(look::font(14, 700));
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: %2px %3px; }")
            .arg(subdued.name(QColor::HexArgb))
            .arg(dp(10))
            .arg(dp(14)));
    _delete = new QPushButton(QStringLiteral("DELETE"), this);
    _delete->setFont(look::font(14, 700));
    _delete->setCursor(Qt::PointingHandCursor);
    _delete->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: #FF5252; border: none; border-radius: %1px;"
                       " padding: %2px %3px; }")
            .arg(dp(10))
            .arg(dp(10))
            .arg(dp(18)));
    row->addWidget(_cancel);
    row->addWidget(_delete);
    col->addLayout(row);

    connect(_cancel, &QPushButton::clicked, this, [this] { Navigator::popOnce(this, false); });
    // The returned task is not kept: a QCoro coroutine starts at once and runs to its end without
    // it.
    connect(_delete, &QPushButton::clicked, this, [this] { _onDelete(); });
}

QCoro::Task<> RetailDeleteSaleDialog::_onDelete()
{
    // A second click while the PIN is being asked for ends here, so one dialog does not start two
    // prompts.
    if (_asking)
        co_return;
    _asking = true;
    // Taken before the first suspension, while the dialog certainly exists.
    const QString invoice = json::textOf(json::member(_sale, "invoice_number"));
    QCoro::Task<> asking =
        corocallback::whileAlive(this, RetailManagerPin::confirm(this, pinReason(invoice), false), [this](bool ok) {
            // Cleared for either answer, since after a PIN that was not confirmed the DELETE
            // button has to work again.
            _asking = false;
            // Closes only while this dialog is still the top route.
            if (ok)
                Navigator::popOnce(this, true);
        });
    // The dialog may be gone when this resumes, so nothing after it may touch a member; such work
    // belongs in the callback above.
    co_await std::move(asking);
}

void RetailDeleteSaleDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = dp(20), bw = dp(2);
    // The 2 dp border is centred on the outline, so an inset of 1 dp keeps its outer half from
    // being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(colour::argb(kRedAccent), bw));
    p.setBrush(colour::argb(_dark ? 0xFF070B0A : 0xFFF3F8F6));
    p.drawRoundedRect(box, radius, radius);
}
