/*
 * Builds the checkout's three modal questions: an amount, a repeated bill and a flagged customer.
 * Each coroutine builds a card, lets its buttons pop the route with a QVariant, pushes the card
 * and waits for that value. A dialog that cannot be pushed, or that closes without a value, gives
 * the cautious answer: no amount, or no second bill. After the wait only the returned value is
 * used, never the card or the context widget, as both may be gone by then.
 */
#include "restaurant/order/checkout_dialogs.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/scan_refusal.h"
#include "look/theme.h"
#include "restaurant/order/order_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>

namespace checkoutdialogs {
namespace {
    constexpr quint32 kRed = 0xFFE5303B;
    constexpr quint32 kGrey = 0xFF8A8F98;
}  // namespace

// Zero and below give an empty string so that the field's "0" placeholder shows and the user need
// not erase anything. 250.0 gives "250" and 99.5 gives "99.50".
QString amountText(double v)
{
    if (v <= 0)
        return QString();
    return v == std::floor(v) ? QString::number(qint64(v)) : money::fixed(v, 2);
}

// The strings are taken by value because a coroutine keeps its parameters in its own frame;
// references could outlive what the caller passed.
QCoro::Task<std::optional<double>> askAmount(QWidget* context, QString hint, QString subtitle, QString title,
                                             double initial)
{
    const bool dark = theme::isDark();
    QWidget* card = orderdialogs::dialogCard(dark);
    card->setObjectName(QStringLiteral("amount-dialog"));
    card->setFixedWidth(look::dpi(348));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(24, 20, 24, 18));
    col->setSpacing(look::dpi(8));
    col->addWidget(orderdialogs::dialogText(title, 17, 800, orderdialogs::dialogTextColour(dark), card));
    auto* sub = orderdialogs::dialogText(subtitle, 11.5, 500, colour::argb(kGrey), card);
    sub->setWordWrap(true);
    // Caps the wrapped subtitle at two text lines plus 2 pixels, so a long one is cut off instead
    // of making the dialog taller.
    sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
    col->addWidget(sub);
    auto* field = new QLineEdit(amountText(initial), card);
    ScanRefusal::guard(field);
    field->setObjectName(QStringLiteral("amount-field"));
    field->setAlignment(Qt::AlignCenter);
    field->setFont(look::font(26, 800));
    field->setPlaceholderText(QStringLiteral("0"));
    // This limits the characters, not the form: a minus sign or a letter cannot be typed, but
    // "1.2.3" can, so saving still has to parse the text. An empty field matches as well, which
    // matters because QLineEdit sends returnPressed only for acceptable text.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* row = new QHBoxLayout;
    row->addWidget(orderdialogs::dialogText(QStringLiteral("₹ "), 26, 800, orderdialogs::dialogTextColour(dark), card));
    row->addWidget(field, 1);
    col->addLayout(row);
    if (!hint.isEmpty()) {
        auto* h = orderdialogs::dialogText(hint, 11, 500, colour::argb(kGrey), card);
        h->setWordWrap(true);
        h->setAlignment(Qt::AlignCenter);
        col->addWidget(h);
    }
    auto* buttons = new QHBoxLayout;
    auto* cancel = orderdialogs::dialogButton(QStringLiteral("CANCEL"), kRed, false, card);
    auto* save = orderdialogs::dialogButton(QStringLiteral("SAVE"), kRed, true, card);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(save, 1);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { Navigator::popOnce(card); });
    // Shared by the SAVE button and the Enter key. Text that does not parse closes the dialog with
    // an invalid QVariant, which the caller sees as a cancel.
    auto doSave = [card, field] {
        const auto v = json::toDouble(field->text().trimmed());
        Navigator::popOnce(card, v ? QVariant(*v) : QVariant());
    };
    QObject::connect(save, &QPushButton::clicked, card, doSave);
    QObject::connect(field, &QLineEdit::returnPressed, card, doSave);
    // Given before the dialog is shown, so the user can type the amount as soon as it appears.
    field->setFocus();
    RouteFuture f = orderdialogs::pushDialog(context, card, true, QStringLiteral("amount_dialog"));
    if (!f.isValid())
        co_return std::nullopt;
    const QVariant v = co_await f;
    // Validity separates "no answer" from an amount of zero: a saved 0 is a valid QVariant holding
    // 0.0 and is returned as such.
    if (!v.isValid())
        co_return std::nullopt;
    co_return v.toDouble();
}

// Returns true only for an explicit "YES, CREATE NEW"; each other way out means no further bill.
QCoro::Task<bool> confirmDuplicateBill(QWidget* context, RestaurantCheckout::Duplicate why)
{
    const bool dark = theme::isDark();
    QWidget* card = orderdialogs::dialogCard(dark);
    card->setObjectName(QStringLiteral("duplicate-bill-dialog"));
    card->setFixedWidth(look::dpi(380));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(24, 22, 24, 18));
    col->setSpacing(look::dpi(10));
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(QStringLiteral("warning_amber"), 28, colour::argb(0xFFFB8C00), card));
    head->addWidget(orderdialogs::dialogText(QStringLiteral("Bill already created"), 17, 800,
                                             orderdialogs::dialogTextColour(dark), card),
                    1);
    col->addLayout(head);
    auto* body = orderdialogs::dialogText(RestaurantCheckout::duplicateBillText(why), 13, 500,
                                          orderdialogs::dialogTextColour(dark), card);
    body->setWordWrap(true);
    col->addWidget(body);
    auto* buttons = new QHBoxLayout;
    auto* no = orderdialogs::dialogButton(QStringLiteral("NO, CANCEL"), kRed, false, card);
    auto* yes = orderdialogs::dialogButton(QStringLiteral("YES, CREATE NEW"), kRed, true, card);
    buttons->addWidget(no, 1);
    buttons->addWidget(yes, 1);
    col->addLayout(buttons);
    QObject::connect(no, &QPushButton::clicked, card, [card] { Navigator::popOnce(card, false); });
    QObject::connect(yes, &QPushButton::clicked, card, [card] { Navigator::popOnce(card, true); });
    RouteFuture f = orderdialogs::pushDialog(context, card, false, QStringLiteral("duplicate_bill"));
    if (!f.isValid())
        co_return false;
    const QVariant v = co_await f;
    // An invalid QVariant converts to false, so a route that ends without either button counts as
    // a no.
    co_return v.toBool();
}

// Purely a notice: it returns no decision, and awaiting it holds the caller until the dialog has
// closed. The customer and note are held by value across that wait.
QCoro::Task<> warnSuspicious(QWidget* context, Json customer, QString note)
{
    const bool dark = theme::isDark();
    QWidget* card = orderdialogs::dialogCard(dark);
    card->setObjectName(QStringLiteral("suspicious-dialog"));
    card->setFixedWidth(look::dpi(360));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(24, 22, 24, 18));
    col->setSpacing(look::dpi(10));
    col->addWidget(new IconView(QStringLiteral("warning_amber"), 44, colour::argb(kRed), card), 0, Qt::AlignHCenter);
    col->addWidget(orderdialogs::dialogText(QStringLiteral("SUSPICIOUS CUSTOMER"), 17, 900, colour::argb(kRed), card),
                   0, Qt::AlignHCenter);
    QString who = json::textOr(json::member(customer, "name"));
    // The mobile is added only when there is one, so a customer with just a name gets no trailing
    // separator.
    if (const QString mobile = json::textOr(json::member(customer, "mobile")); !mobile.isEmpty())
        who += QStringLiteral(" • ") + mobile;
    col->addWidget(orderdialogs::dialogText(who, 14, 700, orderdialogs::dialogTextColour(dark), card), 0,
                   Qt::AlignHCenter);
    // Without this test an empty note would still show as a padded, tinted box.
    if (!note.isEmpty()) {
        auto* n = orderdialogs::dialogText(note, 12.5, 600, colour::argb(0xFFB45309), card);
        n->setObjectName(QStringLiteral("suspicious-note"));
        n->setWordWrap(true);
        n->setAlignment(Qt::AlignCenter);
        // The background is the warning icon's orange from the duplicate bill dialog, FB8C00, or
        // 251, 140, 0, at alpha 40 of 255, about 16%.
        n->setStyleSheet(QStringLiteral("background:rgba(251,140,0,40);border-radius:8px;padding:8px;"));
        col->addWidget(n);
    }
    auto* body = orderdialogs::dialogText(
        QStringLiteral(
            "This customer was flagged for payment fraud. Collect the payment BEFORE handing over the order."),
        12.5, 500, orderdialogs::dialogTextColour(dark), card);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    col->addWidget(body);
    auto* ok = orderdialogs::dialogButton(QStringLiteral("OK, UNDERSTOOD"), kRed, true, card);
    QObject::connect(ok, &QPushButton::clicked, card, [card] { Navigator::popOnce(card); });
    col->addWidget(ok);
    RouteFuture f = orderdialogs::pushDialog(context, card, false, QStringLiteral("suspicious_customer"));
    if (f.isValid())
        co_await f;
}
}  // namespace checkoutdialogs
