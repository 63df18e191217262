/*
 * Builds the printer chooser and the "KOT Sent" dialog as cards, and paints the full-screen tick.
 * Each dialog is a coroutine: it fills a card, pushes it as a route and, when the push gives a
 * valid future, waits on that future. showPrinterChooser is showPrinterList over the kitchen's own
 * printers, with a callback that prints to the tapped row. Buttons and the closing timer all end a
 * dialog through Navigator::popOnce on its card. The overlay works apart from the routes: play()
 * runs an animation that sets _scale, and paintEvent draws from it.
 */
#include "restaurant/order/kot_dialogs.h"

#include "core/colour.h"
#include "core/json.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/see_through_scroll.h"
#include "look/theme.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/order/order_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace orderdialogs;

namespace {
constexpr quint32 kKotDialogsRed = 0xFFE53935;
constexpr quint32 kKotGreen = 0xFF43A047;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:rgba(128,128,128,60);"));
    return line;
}

// A null context counts as wide, so the chooser then gets its fixed width. The whole window is
// measured, not the context widget, and exactly 600 is still compact.
bool compact(QWidget* context)
{
    const QWidget* top = context ? context->window() : nullptr;
    return top && look::logical(top->width()) <= 600;
}
}  // namespace

namespace kotdialogs {

QCoro::Task<> showPrinterChooser(QWidget* context, KitchenOutput& kitchen)
{
    // The dialog can stay open longer than the kitchen object lives. The pointer is null then, and
    // a tap on a row just closes the card.
    QPointer<KitchenOutput> out(&kitchen);
    // Started outside the co_await: GCC 12 destroys a lambda or copy made
    // inside a co_await expression twice.
    QCoro::Task<> shown = showPrinterList(context, kitchen.printerSettings().printers(), [out](int i) {
        if (out)
            out->printKotTo(i);
    });
    co_await std::move(shown);
}

// The rows are made once from this list, and pick gets a position in it, so the caller must read
// the index against the same list in the same order.
QCoro::Task<> showPrinterList(QWidget* context, Json printers, std::function<void(int)> pick)
{
    const bool dark = theme::isDark();
    auto* card = dialogCard(dark);
    card->setObjectName(QStringLiteral("kot-printer-chooser"));
    const bool narrow = compact(context);
    const int side = look::dpi(narrow ? 15 : 24);
    // The 350 is the room for the content, with the padding added on both sides: 350 + 2 × 24 =
    // 398 before scaling. A narrow window sets no fixed width.
    if (!narrow)
        card->setFixedWidth(look::dpi(350) + 2 * side);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(side, look::dpi(20), side, look::dpi(14));
    col->setSpacing(look::dpi(8));
    col->addWidget(dialogText(QStringLiteral("Select KOT Printer"), 18, 800, colour::argb(kKotDialogsRed), card));
    // An empty list leaves just the title and CANCEL.
    for (int i = 0; i < int(printers.size()); ++i) {
        const Json& p = printers[size_t(i)];
        if (i > 0)
            col->addWidget(divider(card));
        auto* row = new QPushButton(card);
        row->setObjectName(QStringLiteral("kot-printer-row"));
        row->setAccessibleName(json::textOf(json::member(p, "name")));
        row->setCursor(Qt::PointingHandCursor);
        row->setFlat(true);
        row->setMinimumHeight(look::dpi(52));
        row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(look::dpMargins(4, 4, 4, 4));
        h->addWidget(new IconView(QStringLiteral("print"), 22, colour::argb(kKotDialogsRed), row));
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(dialogText(json::textOf(json::member(p, "name")), 14, 800, dialogTextColour(dark), row));
        names->addWidget(
            dialogText(json::textOf(json::member(p, "ip")) + QLatin1Char(':') + json::textOf(json::member(p, "port")),
                       12, 500, colour::argb(0xFF8A8F98), row));
        h->addLayout(names, 1);
        // The card is told to close before pick runs. The index and the callback are captured by
        // value, because the loop is long over when a row is tapped; with card as the context the
        // connection ends with the card.
        QObject::connect(row, &QPushButton::clicked, card, [card, pick, i] {
            Navigator::popOnce(card);
            if (pick)
                pick(i);
        });
        col->addWidget(row);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = dialogButton(QStringLiteral("CANCEL"), 0xFF64748B, false, card);
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { Navigator::popOnce(card); });
    actions->addWidget(cancel);
    col->addLayout(actions);
    RouteFuture f = pushDialog(context, card, true, QStringLiteral("kot_printer_chooser"));
    // An invalid future has no route behind it to wait for, so the coroutine ends at once.
    if (f.isValid())
        co_await f;
}

QCoro::Task<> showSent(QWidget* context, QList<KotSentItem> items, QString printerName)
{
    const bool dark = theme::isDark();
    auto* card = dialogCard(dark);
    card->setObjectName(QStringLiteral("kot-sent-dialog"));
    card->setFixedWidth(look::dpi(340));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(22, 20, 22, 20));
    col->setSpacing(look::dpi(8));
    auto* title = new QHBoxLayout;
    title->addWidget(new IconView(QStringLiteral("check_circle"), 26, colour::argb(kKotGreen), card));
    title->addWidget(dialogText(QStringLiteral("KOT Sent"), 18, 800, colour::argb(kKotGreen), card), 1);
    col->addLayout(title);
    auto* area = new QScrollArea(card);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(look::dpi(4));
    auto* printer = dialogText(QString(), 13, 500, dialogTextColour(dark), body);
    printer->setTextFormat(Qt::RichText);
    // The label is rich text for the bold name, so the name must be escaped: "Bar <1>" would
    // otherwise lose its "<1>" as a tag.
    printer->setText(QStringLiteral("Printer: <b>%1</b>").arg(printerName.toHtmlEscaped()));
    printer->setObjectName(QStringLiteral("kot-sent-printer"));
    b->addWidget(printer);
    b->addWidget(divider(body));
    QColor faded = dialogTextColour(dark);
    // 191 of 255 is about 75 % opacity, which sets the combo lines back from the item above them.
    faded.setAlpha(191);
    for (const KotSentItem& item : items) {
        auto* l = dialogText(QString::number(item.qty) + QStringLiteral("x ") + item.name, 15, 600,
                             dialogTextColour(dark), body);
        l->setWordWrap(true);
        b->addWidget(l);
        // An item without combo lines yields an empty list here, so the loop adds nothing.
        for (const QString& c : item.comboLines.value_or(QStringList()))
            b->addWidget(dialogText(c.trimmed(), 13, 500, faded, body));
    }
    b->addStretch(1);
    look::setSeeThroughWidget(area, body);
    // A long ticket scrolls inside the card from this height on instead of making the card taller.
    area->setMaximumHeight(look::dpi(360));
    col->addWidget(area);
    // With card as its context the timer is dropped if the card is destroyed within the three
    // seconds, so it can't reach a dead pointer.
    QTimer::singleShot(kSentCloseMs, card, [card] { Navigator::popOnce(card); });
    RouteFuture f = pushDialog(context, card, false, QStringLiteral("kot_sent"));
    if (f.isValid())
        co_await f;
}

}  // namespace kotdialogs

KotTickOverlay::KotTickOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kot-tick-overlay"));
    // While shown, the overlay takes the mouse itself, so widgets it covers get no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();
}

// Needs a parent, whose size is read once per call; a later resize of the parent is not followed.
// The overlay stays shown when the animation stops, since hiding it is not part of play().
void KotTickOverlay::play()
{
    setGeometry(parentWidget()->rect());
    raise();
    show();
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(500);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // This curve overshoots its end value before it settles, so _scale passes 1 for a moment and
    // the disc is drawn larger than its final radius.
    anim->setEasingCurve(QEasingCurve::OutElastic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _scale = v.toDouble();
        update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void KotTickOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // 255 × 0.54 = 137.7, rounded to an alpha of 138.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * 0.54))));
    // Disc and check grow from the same centre by the same factor: at _scale 0.5 the radius is 35
    // and the check's side 50, at 1 they are 70 and 100.
    const double r = look::dp(70) * _scale;
    const QPointF c = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    const double icon = look::dp(100) * _scale;
    icons::paint(p, QRectF(c.x() - icon / 2, c.y() - icon / 2, icon, icon), QStringLiteral("check_circle"),
                 colour::argb(0xFFE5303B));
}
