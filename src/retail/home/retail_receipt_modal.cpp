/*
 * Shows one sale's receipt as a dialog and lets the user share or reprint it. _showReceiptModal
 * finds a navigator and pushes the widget as a route; the constructor builds header, scrolling
 * body and footer once from its own copy of the sale. The footer buttons start _share and
 * _reprint, which mark their button busy and run a free coroutine on copies of the sale and shop.
 * Each action has its own flag, so one can run beside the other but not twice at once. Failures
 * are told on the home screen, not in the dialog.
 */
#include "retail/home/retail_receipt_modal.h"

#include "core/money.h"
#include "core/test_harness.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_font.h"
#include "look/retail_marquee.h"
#include "look/shadow.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "platform/printer_service.h"
#include "printing/retail_printing.h"
#include "retail/home/retail_receipt.h"
#include "retail/sale/model/retail_sale_receipt.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace look;

namespace {

const QColor kEmerald = QColor::fromRgba(0xFF10B981);
const QColor kEmeraldDark = QColor::fromRgba(0xFF059669);

// Scales the alpha the colour already has instead of replacing it: 0.3 on an opaque colour gives
// 0.3, on a half-transparent one 0.15.
QColor withAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setAlignment(align);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

QFrame* divider(const QColor& colour, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // The name is written with its alpha (HexArgb); the plain form would drop it and turn the
    // faint dividers into solid lines.
    line->setStyleSheet(QStringLiteral("background:%1;").arg(colour.name(QColor::HexArgb)));
    return line;
}

// An arc drawn at `angle` degrees: the busy mark of a button.
QIcon spinnerIcon(const QColor& colour, int angle)
{
    const int px = dpi(18);
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, std::max(1.5, dp(2)), Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise. The minus sign makes a
    // growing angle turn clockwise, and the span of 270 degrees leaves a quarter open so that the
    // turning can be seen.
    p.drawArc(QRectF(2, 2, px - 4, px - 4), -angle * 16, 270 * 16);
    return QIcon(pm);
}

// The receipt bytes for `paper`; `ok` turns false when nothing could be built.
QCoro::Task<QByteArray> buildChecked(Json sale, BusinessInfo shop, PaperSize paper, std::shared_ptr<bool> ok)
{
    const QByteArray bytes = co_await RetailReceipt::_generateReceiptPdf(sale, shop, paper);
    // The flag is shared with reprintReceipt, which sees only a printed-or-not result from the
    // print call and needs this to tell a failed build apart.
    if (bytes.isEmpty())
        *ok = false;
    co_return bytes;
}

// A marquee in its widget font, so the retail family reaches it.
RetailMarquee* marquee(const QString& text, const QFont& font, const QColor& colour, Qt::Alignment align,
                       QWidget* parent)
{
    auto* m = new RetailMarquee(text, parent);
    m->setFont(font);
    m->setTextColor(colour);
    m->setTextAlignment(align);
    return m;
}

void showError(const QPointer<QWidget>& home, const QString& text)
{
    // The home screen may have been destroyed or hidden while a coroutine was waiting; the
    // QPointer is null in the first case, and the message is dropped in both.
    if (home && home->isVisible())
        FloatingMessages::show(home, FloatingMessage::error(text));
}

// Builds the receipt and hands it to the system's share sheet; a receipt that
// cannot be built is said on the home screen.
QCoro::Task<> shareReceipt(QPointer<QObject> context, Json sale, BusinessInfo shop, QPointer<QWidget> home)
{
    // No paper is passed, so the PDF takes the USB printer's paper. The dialog may close during
    // this wait; `context` is a QPointer and is read only afterwards, so it then gives null
    // instead of a dangling pointer.
    const QByteArray pdf = co_await RetailReceipt::_generateReceiptPdf(sale, shop);
    if (pdf.isEmpty())
        showError(home, QStringLiteral("Failed to share receipt."));
    else
        co_await Printers::service().sharePdf(context.data(), pdf, RetailReceipt::shareFileName(sale));
}

// Prints the receipt on the USB printer; what went wrong is said on the home screen.
QCoro::Task<> reprintReceipt(QPointer<QObject> context, Json sale, BusinessInfo shop, QPointer<QWidget> home)
{
    // Starts as true so that a print call that ends without asking for a PDF is reported as not
    // printed, and not as a failed build.
    auto built = std::make_shared<bool>(true);
    // The builder holds its own copies of the sale and shop, and the paper size is given to it by
    // the caller, so the receipt is laid out for the paper actually used.
    RetailPrinting::PdfBuilder build = [sale, shop, built](PaperSize paper) {
        return buildChecked(sale, shop, paper, built);
    };
    const bool printed = co_await RetailPrinting::printPdfOnUsb(context.data(), build, RetailReceipt::jobName(sale));
    // The build is checked first, so a receipt that could not be made is named as the cause
    // whatever the print call returned.
    if (!*built)
        showError(home, QStringLiteral("Printing failed: the receipt could not be built."));
    else if (!printed)
        showError(home, QStringLiteral("Not printed — no printer chosen."));
}
}  // namespace

RetailReceiptModal* RetailReceiptModal::_showReceiptModal(QWidget* home, const Json& sale, const BusinessInfo& shop,
                                                          const QColor& text, const QColor& subdued,
                                                          const QColor& fill)
{
    // The navigator around `home` is preferred, then the root one. With neither, null is returned
    // before a modal is created, so callers have to expect null.
    Navigator* nav = Navigator::of(home);
    if (!nav)
        nav = Navigator::root();
    if (!nav)
        return nullptr;
    auto* modal = new RetailReceiptModal(home, sale, shop, text, subdued, fill);
    // The modal is not created as a child of `home`, so it has to be put under the retail type
    // scope explicitly, and this is done before it is shown.
    if (RetailTypeScope::isUnder(home))
        RetailTypeScope::adopt(modal);
    const bool narrow = logical(nav->width()) <= 600;
    // An alpha of 102 out of 255 dims the page behind by 40 percent.
    RouteOptions options = RouteOptions::dialog(QColor(0, 0, 0, 102), true);
    options.name = QStringLiteral("retail_receipt");
    // sizeHint subtracts the same margins and compact() uses the same limit of 600; change them
    // together or the hinted width no longer fits the space left by the route.
    options.insets = narrow ? dpMargins(8, 20, 8, 20) : dpMargins(24);
    nav->pushRoute(modal, options);
    return modal;
}

// The sale, shop and colours must be in their members before the body runs, because the build
// methods read them. The content is made once and has no refresh, so another sale needs another
// modal.
RetailReceiptModal::RetailReceiptModal(QWidget* home, Json sale, BusinessInfo shop, QColor text, QColor subdued,
                                       QColor fill, QWidget* parent)
    : QWidget(parent), _home(home), _shop(std::move(shop)), _sale(std::move(sale)), _text(text), _subdued(subdued), _fill(fill)
{
    setObjectName(QStringLiteral("retail-receipt"));
    // Leaves the corners outside the rounded panel see-through; paintEvent fills only the panel
    // itself.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(this);
    const int pad = dpi(4);
    col->setContentsMargins(pad, pad, pad, pad);
    col->setSpacing(0);
    col->addWidget(buildHeader());
    col->addWidget(divider(withAlpha(_subdued, 0.3), this));
    // Only the body stretches, so header and footer keep their height and stay in view while the
    // lines scroll between them.
    col->addWidget(buildBody(), 1);
    col->addWidget(divider(withAlpha(_subdued, 0.3), this));
    col->addWidget(buildFooter());
}

// Measures the parent when there is one, since the modal's own width is what sizeHint is working
// out. A width of exactly 600 still counts as compact.
bool RetailReceiptModal::compact() const
{
    const QWidget* ref = parentWidget() ? parentWidget() : window();
    return logical(ref->width()) <= 600;
}

// At a scale of 1, a parent 1000 wide and 800 high gives 500 by 704: 952 is left after the margins
// and is capped at 500. A parent 520 wide is compact and gives all of the remaining 504. Without a
// parent a fixed size is used.
QSize RetailReceiptModal::sizeHint() const
{
    const QWidget* route = parentWidget();
    if (!route)
        return dpSize(500, 700);
    const QMargins in = compact() ? dpMargins(8, 20, 8, 20) : dpMargins(24);
    const int availW = std::max(0, route->width() - in.left() - in.right());
    const int w = compact() ? availW : std::min(availW, dpi(500));
    return QSize(w, int(route->height() * 0.88));
}

void RetailReceiptModal::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outer half of the border pen, which is centred on this edge, and part of
    // the shadow inside the widget, where they would otherwise be cut off.
    const QRectF panel = QRectF(rect()).adjusted(dp(2), dp(2), -dp(2), -dp(2));
    const double radius = dp(25);
    shadow::paint(p, panel, radius, BoxShadow{QColor(0, 0, 0, 40), QPointF(0, dp(1)), dp(3), 0});
    // The background is read from the theme at each paint, while the text colours stay those given
    // at construction.
    p.setBrush(theme::current().background);
    p.setPen(QPen(withAlpha(QColor::fromRgba(kGreen), 0.5), dp(2)));
    p.drawRoundedRect(panel, radius, radius);
}

QWidget* RetailReceiptModal::buildHeader()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(dpi(20), dpi(12), dpi(12), dpi(12));
    row->addWidget(label(QStringLiteral("RECEIPT"), look::font(20, 900, 2), _text, bar));
    row->addStretch(1);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("receipt-close"));
    close->setToolTip(tr("Close"));
    close->setIcon(icons::icon(QStringLiteral("close"), _text, dpi(24)));
    close->setIconSize(dpSize(24, 24));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // The dialog is a route, so closing goes through the navigator that shows it and not through
    // QWidget::close.
    connect(close, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
    row->addWidget(close);
    return bar;
}

QWidget* RetailReceiptModal::buildBody()
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the content widget must all be transparent, or a plain
    // rectangle would cover the panel drawn by paintEvent.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(dpi(20), dpi(16), dpi(20), dpi(16));
    col->setSpacing(dpi(6));

    const bool pending = RetailReceipt::isPending(_sale);
    // The icon follows the same pending test as the time text below it, so a sale waiting to sync
    // shows the red cloud together with "Pending Sync".
    auto* icon = new IconView(pending ? QStringLiteral("cloud_off") : QStringLiteral("check_circle"), 60,
                              QColor::fromRgba(pending ? kRedAccent : kGreen), body);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addWidget(label(RetailReceipt::invoiceText(_sale), look::font(22, 900), _text, body, Qt::AlignCenter));
    col->addWidget(label(RetailReceipt::timeText(_sale), look::font(14), _subdued, body, Qt::AlignCenter));
    col->addSpacing(dpi(10));

    // Who bought.
    auto* box = new QFrame(body);
    box->setObjectName(QStringLiteral("receipt-customer"));
    // The object name limits the style to this frame; a bare rule would pass on to the labels
    // inside and give each its own background.
    box->setStyleSheet(QStringLiteral("#receipt-customer { background:%1; border-radius:%2px; }")
                           .arg(_fill.name(QColor::HexArgb))
                           .arg(dpi(12)));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(dpi(14), dpi(10), dpi(14), dpi(10));
    boxRow->addWidget(label(QStringLiteral("Customer:"), look::font(14), _text, box), 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(dpi(2));
    who->addWidget(marquee(RetailReceipt::customerName(_sale), look::font(14, 700), kEmeraldDark, Qt::AlignRight, box));
    // An empty second line is left out entirely, so no gap appears under the name.
    if (const QString sub = RetailReceipt::customerSubline(_sale); !sub.isEmpty())
        who->addWidget(marquee(sub, look::font(11.5), _subdued, Qt::AlignRight, box));
    boxRow->addLayout(who, 1);
    col->addWidget(box);
    col->addSpacing(dpi(14));

    col->addWidget(label(QStringLiteral("ITEMS PURCHASED"), look::font(12, 700, 1.5), _subdued, body));
    col->addWidget(divider(withAlpha(kEmerald, 0.3), body));

    const Json& items = json::member(_sale, "items");
    // When "items" is missing or no list, the heading and dividers remain with no rows between
    // them.
    if (items.is_array()) {
        for (const Json& line : items) {
            auto* row = new QHBoxLayout;
            auto* left = new QVBoxLayout;
            left->setSpacing(dpi(2));
            auto* name =
                label(RetailReceipt::lineName(line) + QStringLiteral("  ×  ") + RetailReceipt::saleQtyLabel(line),
                      look::font(14, 600), _text, body);
            // Long names wrap within the left column, which takes all spare width; the amount
            // stays at the top right, level with the first line.
            name->setWordWrap(true);
            left->addWidget(name);
            left->addWidget(label(RetailReceipt::saleRateLabel(line), look::font(11), withAlpha(_text, 0.6), body));
            if (const QString d = RetailSaleReceipt::discountText(line); !d.isEmpty())
                left->addWidget(label(d, look::font(11), withAlpha(_text, 0.6), body));
            row->addLayout(left, 1);
            row->addWidget(
                label(money::rupees(RetailReceipt::lineTotal(line), money::Places::Two, money::Grouping::None),
                      look::font(14, 700), _text, body, Qt::AlignRight | Qt::AlignTop),
                0, Qt::AlignTop);
            col->addSpacing(dpi(4));
            col->addLayout(row);
        }
    }
    col->addSpacing(dpi(8));
    col->addWidget(divider(withAlpha(_subdued, 0.3), body));

    const Json& disc = json::member(_sale, "discount");
    auto* discRow = new QHBoxLayout;
    discRow->addWidget(label(QStringLiteral("Discount"), look::font(14), _subdued, body));
    discRow->addStretch(1);
    discRow->addWidget(
        label(QStringLiteral("- ") + money::storedRupees(disc.is_null() ? QStringLiteral("0.0") : json::textOf(disc)),
              look::font(14), _text, body));
    col->addLayout(discRow);

    const QColor green = QColor::fromRgba(kGreen);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(label(QStringLiteral("FINAL TOTAL"), look::font(18, 900), green, body));
    totalRow->addStretch(1);
    // Discount and total are formatted from the stored text, not through the double that
    // RetailReceipt::totalAmount returns for the PDF.
    totalRow->addWidget(label(money::storedRupees(json::textOf(json::member(_sale, "total_amount"))),
                              look::font(24, 900), green, body));
    col->addLayout(totalRow);
    // Keeps a short receipt at the top of the scroll area instead of spreading its rows over the
    // height.
    col->addStretch(1);

    scroll->setWidget(body);
    return scroll;
}

QWidget* RetailReceiptModal::buildFooter()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(dpi(16), dpi(12), dpi(16), dpi(16));
    row->setSpacing(dpi(12));

    _shareButton =
        new QPushButton(icons::icon(QStringLiteral("share"), kEmeraldDark, dpi(20)), QStringLiteral("SHARE"), bar);
    _shareButton->setFont(look::font(14, 700));
    _shareButton->setMinimumHeight(dpi(50));
    _shareButton->setCursor(Qt::PointingHandCursor);
    // The disabled rule repeats the normal ink, so the busy text does not turn grey while the
    // button is locked. The border is at least 1 pixel wide at small scales.
    _shareButton->setStyleSheet(QStringLiteral("QPushButton { color:%1; background:transparent; border:%2px solid %3;"
                                               " border-radius:%4px; } QPushButton:disabled { color:%1; }")
                                    .arg(kEmeraldDark.name())
                                    .arg(std::max(1, dpi(1.5)))
                                    .arg(kEmerald.name())
                                    .arg(dpi(14)));
    // QCoro tasks begin to run when called, so the click handler has no use for the returned task.
    connect(_shareButton, &QPushButton::clicked, this, [this] { _share(); });
    row->addWidget(_shareButton, 1);

    _printButton =
        new QPushButton(icons::icon(QStringLiteral("print"), Qt::white, dpi(20)), QStringLiteral("REPRINT"), bar);
    _printButton->setFont(look::font(14, 700));
    _printButton->setMinimumHeight(dpi(50));
    _printButton->setCursor(Qt::PointingHandCursor);
    _printButton->setStyleSheet(
        QStringLiteral("QPushButton { color:white; background:%1; border:none; border-radius:%2px; }"
                       " QPushButton:disabled { background:%3; color:white; }")
            .arg(kEmerald.name())
            .arg(dpi(14))
            .arg(withAlpha(kEmerald, 0.6).name(QColor::HexArgb)));
    connect(_printButton, &QPushButton::clicked, this, [this] { _reprint(); });
    row->addWidget(_printButton, 1);
    return bar;
}

// Switches a footer button between idle and busy. The button's identity picks its ink and idle
// icon, and the spinner timer is a child found by name, so no extra member tracks it. `busyText`
// is read only when `busy` is true.
void RetailReceiptModal::setBusy(QPushButton* button, bool busy, const QString& idleText, const QString& busyText)
{
    const bool share = button == _shareButton;
    const QColor ink = share ? kEmeraldDark : QColor(Qt::white);
    button->setEnabled(!busy);
    button->setText(busy ? busyText : idleText);
    auto* spin = button->findChild<QTimer*>(QStringLiteral("spinner"));
    if (!busy) {
        // Deleted at once, before the idle icon is set, so that no later tick can draw the arc
        // over it; deleting null is harmless when no timer was started.
        delete spin;
        button->setIcon(icons::icon(share ? QStringLiteral("share") : QStringLiteral("print"), ink, dpi(20)));
        return;
    }
    button->setIcon(spinnerIcon(ink, 0));
    // Under the test harness the arc stands still, and a button that already has a timer gets no
    // second one.
    if (TestHarness::isActive() || spin)
        return;
    spin = new QTimer(button);
    spin->setObjectName(QStringLiteral("spinner"));
    // The angle lives in the lambda and grows by 30 degrees every 60 ms, so a full turn takes 12
    // ticks or 720 ms. With the button as context, the connection ends with it.
    connect(spin, &QTimer::timeout, button, [button, ink, angle = 0]() mutable {
        angle = (angle + 30) % 360;
        button->setIcon(spinnerIcon(ink, angle));
    });
    spin->start(60);
}

QCoro::Task<> RetailReceiptModal::_share()
{
    if (_sharing)
        co_return;
    // Set before the first wait, so a second call that arrives while the first is suspended
    // returns above.
    _sharing = true;
    setBusy(_shareButton, true, QStringLiteral("SHARE"), QStringLiteral("PREPARING…"));
    // The flag and button are reset in the lambda tied to `this`, and no member is touched after
    // the co_await, because the dialog may be closed while the sharing runs.
    QCoro::Task<> sharing = corocallback::whileAlive(this, shareReceipt(this, _sale, _shop, _home), [this] {
        _sharing = false;
        setBusy(_shareButton, false, QStringLiteral("SHARE"), QString());
    });
    co_await std::move(sharing);
}

// Follows the same order as _share but with its own flag and button, so a reprint does not lock
// sharing.
QCoro::Task<> RetailReceiptModal::_reprint()
{
    if (_printing)
        co_return;
    _printing = true;
    setBusy(_printButton, true, QStringLiteral("REPRINT"), QStringLiteral("PRINTING…"));
    QCoro::Task<> printing = corocallback::whileAlive(this, reprintReceipt(this, _sale, _shop, _home), [this] {
        _printing = false;
        setBusy(_printButton, false, QStringLiteral("REPRINT"), QString());
    });
    co_await std::move(printing);
}
