/*
 * Turns a booked sale into a paper-like slip, shows it in a dialog and sends it to a network or
 * USB printer. showSaleReceipt waits out the checkout, builds the view and opens it; the
 * constructor lays the paper out once from the receipt, so later changes to the shop or sale do
 * not redraw it. A print press goes through the guard to _printAction, which picks the chooser or
 * the bill printer. Network printers get plain text cut to their line width, the bill printer a
 * PDF. Screen and state are held as QPointers, because both can go while a step is waiting.
 */
#include "retail/sale/sale_receipt_view.h"

#include "core/money.h"
#include "look/async_guard.h"
#include "look/clamped_label.h"
#include "look/elided_label.h"
#include "look/glass_dialog_shell.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/see_through_scroll.h"
#include "look/spinner.h"
#include "look/theme.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "printing/printer_paper.h"
#include "printing/printer_settings.h"
#include "printing/retail_printing.h"
#include "printing_views/retail_print_feedback.h"
#include "retail/sale/model/pos_screen_state.h"
#include "session/business_info.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

// The style hint makes Qt fall back to a similar typewriter face where Courier is not installed.
// The size is kept at 1 or more because Qt rejects a pixel size of zero. `bold` gives only Normal
// or Bold; callers that need another weight set it on the result.
QFont courier(double size, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("Courier"));
    f.setStyleHint(QFont::Courier);
    f.setPixelSize(std::max(1, look::dpi(size)));
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Every face the paper is set in: size, weight, italic.
struct PaperFace {
    double size;
    QFont::Weight weight;
    bool italic = false;
};
// Must match the sizes and weights that buildPaper uses: 20 Black is the shop name, 16 Bold the
// total due, 10 italic the closing thanks. A face used there but left out here still draws, but is
// first loaded while a receipt is being built.
constexpr PaperFace kPaperFaces[] = {
    {20, QFont::Black},  {16, QFont::Bold}, {14, QFont::Bold},   {12, QFont::Bold},         {12, QFont::Normal},
    {11, QFont::Normal}, {10, QFont::Bold}, {10, QFont::Normal}, {10, QFont::Normal, true}, {9, QFont::Normal},
};

// Vertical centring is added to whatever horizontal alignment is passed. The colour is written as
// #rrggbb, so any alpha in `c` is dropped.
QLabel* paperText(QWidget* parent, const QString& text, double size, bool bold = false, Qt::Alignment a = Qt::AlignLeft,
                  bool italic = false, const QColor& c = Qt::black)
{
    auto* l = new QLabel(text, parent);
    l->setFont(courier(size, bold, italic));
    l->setAlignment(a | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(c.name()));
    // paperTexts() finds the labels by this name, so a label without it is left out of that list.
    l->setObjectName(QStringLiteral("paperText"));
    return l;
}

// The dashed rule: 15 segments, the black ones between transparent ones.
class DashedLine : public QWidget {
public:
    explicit DashedLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A fraction, not whole pixels, so the segments fill the full width. At a width of 300
        // each is 20 wide and the black ones start at 20, 60, 100 and so on to 260, which leaves
        // both ends of the rule blank.
        const double seg = width() / 15.0;
        for (int i = 1; i < 15; i += 2)
            p.fillRect(QRectF(i * seg, 0, seg, 1), Qt::black);
    }
};

// The printer chooser's content: one button per option.
class PrinterChooser : public QWidget {
public:
    // Each option is icon name, printer name and subtitle. The dialog's result is the position of
    // the pressed button in `options`, so the order of the list is part of the contract with
    // _showSlipPrinterSelection.
    PrinterChooser(const QList<std::tuple<QString, QString, QString>>& options, bool dark, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("PrinterChooser"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(look::dpMargins(18, 16, 18, 14));
        v->setSpacing(look::dpi(8));
        auto* title = new QLabel(QStringLiteral("Print bill on"), this);
        title->setFont(look::font(17, 900));
        title->setStyleSheet(QStringLiteral("color:%1;").arg(retail::primaryText(dark).name()));
        v->addWidget(title);
        int i = 0;
        for (const auto& [icon, name, subtitle] : options) {
            auto* b = new QPushButton(name + u'\n' + subtitle, this);
            b->setObjectName(QStringLiteral("printerOption"));
            b->setIcon(icons::icon(icon, QColor::fromRgba(retail::kEmerald), look::dpi(22)));
            b->setIconSize(look::dpSize(22, 22));
            b->setFont(look::font(12.5, 700));
            b->setMinimumHeight(look::dpi(56));
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(
                QStringLiteral("QPushButton{text-align:left;padding:6px 12px;border:1px solid %1;border-radius:12px;"
                               "color:%2;background:transparent;}")
                    .arg(retailBorderColor(dark).name(QColor::HexArgb), retail::primaryText(dark).name()));
            // A copy for each button; capturing the running counter by reference would leave the
            // buttons with a dangling variable.
            const int index = i++;
            connect(b, &QPushButton::clicked, this, [this, index] { popOnce(this, index); });
            v->addWidget(b);
        }
        auto* cancel = new QPushButton(QStringLiteral("CANCEL"), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        cancel->setFlat(true);
        cancel->setFont(look::font(12.5, 800));
        // Closes without a value, which the caller tells apart from index 0 by testing isValid()
        // on the result.
        connect(cancel, &QPushButton::clicked, this, [this] { popOnce(this); });
        v->addWidget(cancel, 0, Qt::AlignRight);
    }
};

}  // namespace

// A scroll area's own hint is limited and does not grow with a long receipt, so its share of the
// layout's height is swapped for the height of the content. With a layout hint of 500, a scroll
// hint of 360 and content of 900, the result is 500 + 900 - 360 = 1040. Relies on _scroll, which
// the constructor sets.
QSize SaleReceiptView::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.rheight() += look::wholeContentHeight(_scroll) - _scroll->sizeHint().height();
    return hint;
}

// The receipt is moved in and belongs to the view; the state and the screen are only watched. All
// three are set before the body runs, as buildPaper reads the receipt and the state.
SaleReceiptView::SaleReceiptView(RetailSaleReceipt receipt, PosScreenState& state, QWidget* screen, QWidget* parent)
    : QWidget(parent), _r(std::move(receipt)), _s(&state), _screen(screen)
{
    setObjectName(QStringLiteral("SaleReceiptView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(look::dpMargins(14));
    v->setSpacing(look::dpi(12));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The paper is resized to the viewport's width, so long text has to wrap or be cut rather than
    // scroll sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _paper = buildPaper();
    // The scroll area takes ownership of the paper, which is why buildPaper makes it without a
    // parent. Its layout has to be in place before this call for the scroll area to size it
    // properly.
    scroll->setWidget(_paper);
    v->addWidget(scroll, 1);
    _scroll = scroll;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(look::dpi(10));
    _print = new QPushButton(QStringLiteral("PRINT"), this);
    _print->setObjectName(QStringLiteral("printButton"));
    _print->setIcon(icons::icon(QStringLiteral("print"), QColor::fromRgba(retail::kDeepEmerald), look::dpi(20)));
    _print->setFont(look::font(13.5, 800));
    _print->setFixedHeight(look::dpi(50));
    _print->setCursor(Qt::PointingHandCursor);
    _print->setStyleSheet(QStringLiteral(
        "QPushButton{color:#059669;border:1.5px solid #10B981;border-radius:14px;background:transparent;}"
        "QPushButton:disabled{color:#6B7280;border-color:#9CA3AF;}"));
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // `self` is therefore read only before the await, and nothing is touched after it.
    QPointer<SaleReceiptView> self(this);
    _guard = new AsyncGuard(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->_printAction();
        },
        this);
    // While printing: a small spinner in place of the icon, and "PRINTING…".
    auto* spinner = new Spinner(16, 2, QColor::fromRgba(0xFF6B7280), _print);
    spinner->setObjectName(QStringLiteral("printSpinner"));
    spinner->hide();
    // Kept aside because the handler below clears the button's icon while busy and needs the
    // original to put back.
    const QIcon printIcon = _print->icon();
    connect(_guard, &AsyncGuard::changed, this, [this, spinner, printIcon] {
        const bool busy = _guard->isBusy();
        _print->setEnabled(_guard->canRun());
        _print->setText(busy ? QStringLiteral("PRINTING…") : QStringLiteral("PRINT"));
        _print->setIcon(busy ? QIcon() : printIcon);
        spinner->setVisible(busy);
        if (busy) {
            // Measures the text set just above, so setText has to come first. The spinner sits
            // left of the centred text: for a button 200 wide, text 90 wide, a spinner of 16 and a
            // gap of 8, the text starts at 55 and the spinner at 55 - 16 - 8 = 31. This is done
            // here and not in the constructor because the button has no final width there.
            const int text = QFontMetrics(_print->font()).horizontalAdvance(_print->text());
            const QSize s = spinner->sizeHint();
            spinner->setGeometry((_print->width() - text) / 2 - s.width() - look::dpi(8),
                                 (_print->height() - s.height()) / 2, s.width(), s.height());
        }
    });
    connect(_print, &QPushButton::clicked, this, [this] { _guard->run(); });
    buttons->addWidget(_print, 1);
    auto* close = new QPushButton(QStringLiteral("CLOSE"), this);
    Navigator::setEnterButton(close);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFont(look::font(13.5, 800));
    close->setFixedHeight(look::dpi(50));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(
        QStringLiteral("QPushButton{color:white;border:none;border-radius:14px;"
                       "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #10B981,stop:1 #059669);}"));
    connect(close, &QPushButton::clicked, this, [this] { popOnce(this); });
    buttons->addWidget(close, 1);
    v->addLayout(buttons);
}

// Builds the slip from top to bottom: shop, customer, item table, totals, ledger, total due,
// thanks. Optional parts are skipped when their text is empty, so they leave no blank row. The
// returned widget has no parent and the caller must give it one.
QWidget* SaleReceiptView::buildPaper()
{
    auto* paper = new QWidget;
    paper->setObjectName(QStringLiteral("receiptPaper"));
    // A plain child widget does not paint its background by itself; with this on it fills with the
    // palette's Window colour, set to white below so the slip looks the same in either theme.
    paper->setAutoFillBackground(true);
    QPalette pal = paper->palette();
    pal.setColor(QPalette::Window, Qt::white);
    paper->setPalette(pal);
    auto* v = new QVBoxLayout(paper);
    v->setContentsMargins(look::dpMargins(16, 18, 16, 18));
    // No automatic gaps: the space between rows comes only from the `above` and `below` passed to
    // add. They add up, so two pair rows with the default 2 and 2 stand 4 design pixels apart.
    v->setSpacing(0);
    const BusinessInfo shop = _s ? _s->shop() : BusinessInfo();
    auto add = [&](QWidget* w, double above = 0, double below = 0) {
        if (above > 0)
            v->addSpacing(look::dpi(above));
        v->addWidget(w);
        if (below > 0)
            v->addSpacing(look::dpi(below));
    };
    auto rule = [&](double around) { add(new DashedLine(paper), around, around); };
    auto pair = [&](const QString& left, const QString& right, double size, bool bold, double above = 2,
                    double below = 2) {
        auto* row = new QWidget(paper);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // Cut with an ellipsis when too long (a long offline invoice).
        auto* l = new ElidedLabel(left, row);
        // Only the left text gives way. It takes the stretch while the right one keeps its natural
        // width, so an amount or date stays whole next to a long label.
        l->setObjectName(QStringLiteral("paperText"));
        l->setFont(courier(size, bold));
        l->setStyleSheet(QStringLiteral("color:black;background:transparent;"));
        h->addWidget(l, 1);
        h->addWidget(paperText(row, right, size, bold, Qt::AlignRight));
        add(row, above, below);
    };
    auto* name = paperText(paper, shop.headerName(), 20, true, Qt::AlignHCenter);
    QFont heaviest = name->font();
    // courier() stops at Bold, so the heavier weight is set afterwards; the result is the first
    // face of kPaperFaces.
    heaviest.setWeight(QFont::Black);
    name->setFont(heaviest);
    name->setWordWrap(true);
    add(name);
    if (shop.hasAddress()) {
        auto* a = paperText(paper, shop.address().trimmed(), 9, false, Qt::AlignHCenter);
        a->setWordWrap(true);
        add(a);
    }
    if (const QString contact = shop.contactLine(); !contact.isEmpty())
        add(paperText(paper, contact, 9, false, Qt::AlignHCenter));
    if (shop.hasName())
        add(paperText(paper, QStringLiteral("TAX INVOICE"), 14, true, Qt::AlignHCenter), 5);
    rule(10);
    // The date is the moment the paper is built. _printReceipt reads the clock again for the PDF.
    pair(QStringLiteral("Inv: ") + _r.invoice, RetailSaleReceipt::dateText(Clock::now()), 10, false, 0, 0);
    add(paperText(paper, QStringLiteral("Customer: ") + _r.customerName, 10, true), 5);
    if (!_r.mobile.isEmpty())
        add(paperText(paper, QStringLiteral("Mobile: ") + _r.mobile, 10));
    if (!_r.address.isEmpty())
        add(paperText(paper, QStringLiteral("Village/Addr: ") + _r.address, 10));
    rule(10);
    // Lays three cells out in the ratio 4:3:2. Header and item rows both go through here, which is
    // what lines the columns up.
    auto columns = [&](QWidget* a, QWidget* b, QWidget* c) {
        auto* row = new QWidget(paper);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(look::dpi(4));
        h->addWidget(a, 4);
        h->addWidget(b, 3);
        h->addWidget(c, 2);
        // Ignoring the cells' own widths leaves the stretch factors alone to decide. In a row 278
        // wide with two gaps of 4, the cells get 120, 90 and 60 however long their texts are. With
        // the natural widths counted in, each row would split differently.
        for (QWidget* w : {a, b, c})
            w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return row;
    };
    add(columns(paperText(paper, QStringLiteral("Item"), 12, true),
                paperText(paper, QStringLiteral("Qty"), 12, true, Qt::AlignHCenter),
                paperText(paper, QStringLiteral("Total"), 12, true, Qt::AlignRight)),
        0, 5);
    // Lines that are not a JSON array leave the table with its header only.
    if (_r.lines.is_array())
        for (const Json& line : _r.lines) {
            auto* item = new QWidget(paper);
            auto* iv = new QVBoxLayout(item);
            iv->setContentsMargins(0, 0, 0, 0);
            iv->setSpacing(0);
            // A long item name takes two lines at most, so one product cannot stretch the slip.
            auto* n = new ClampedLabel(2, json::textOf(json::member(line, "name")), item);
            n->setObjectName(QStringLiteral("paperText"));
            n->setFont(courier(11));
            n->setStyleSheet(QStringLiteral("color:black;background:transparent;"));
            iv->addWidget(n);
            iv->addWidget(paperText(item, RetailSaleReceipt::rateText(line), 9, false, Qt::AlignLeft, false,
                                    QColor(110, 110, 110)));
            // The discount gets a line of its own under the rate, and only when there is text for
            // it.
            if (const QString discount = RetailSaleReceipt::discountText(line); !discount.isEmpty())
                iv->addWidget(paperText(item, discount, 9, false, Qt::AlignLeft, false, QColor(110, 110, 110)));
            add(columns(
                    item, paperText(paper, RetailSaleReceipt::qtyText(line), 11, false, Qt::AlignHCenter),
                    paperText(paper, money::fixed(RetailSaleReceipt::lineTotal(line), 2), 11, false, Qt::AlignRight)),
                0, 6);
        }
    rule(10);
    for (const auto& row : _r.upperTotals())
        pair(row.label, row.value, 12, row.bold);
    rule(5);
    for (const auto& row : _r.ledgerRows())
        pair(row.label, row.value, 12, row.bold);
    rule(5);
    const auto due = _r.totalDueRow();
    pair(due.label, due.value, 16, true);
    add(paperText(paper, QStringLiteral("Thank you for your business!"), 10, false, Qt::AlignHCenter, true), 20);
    // The scroll area stretches a short receipt to the height of the viewport; this takes up the
    // spare height so that the rows stay together at the top.
    v->addStretch(1);
    return paper;
}

// The weight is set from the table after courier() returns, since its bold flag cannot express
// Black.
QList<QFont> SaleReceiptView::paperFonts()
{
    QList<QFont> out;
    for (const PaperFace& f : kPaperFaces) {
        QFont font = courier(f.size, false, f.italic);
        font.setWeight(f.weight);
        out << font;
    }
    return out;
}

namespace {
// Handles the first font and passes the rest to a zero timer, so input and painting get their turn
// between two faces. Each call starts from the event loop and not from the one before, so the
// stack does not grow. Ten faces take ten such turns, and an eleventh call finds the list empty
// and stops.
void preparePaperFont(QList<QFont> fonts)
{
    if (fonts.isEmpty())
        return;
    // Measuring a line loads the face and its shaping for the Latin script.
    QFontMetricsF(fonts.takeFirst()).horizontalAdvance(QStringLiteral("TAX INVOICE Rs 0123456789.,:"));
    // `mutable` lets the lambda move its list on instead of copying it. With qApp as the context,
    // a pending step is dropped when the application object goes.
    QTimer::singleShot(0, qApp, [fonts = std::move(fonts)]() mutable { preparePaperFont(std::move(fonts)); });
}
}  // namespace

void SaleReceiptView::preparePaperFonts()
{
    // The first receipt would otherwise find and open each face (fontconfig,
    // the font file) in the turn that builds it.
    static bool started = false;
    if (started)
        return;
    // Set when the work is scheduled, not when it runs, so a second call during the delay does not
    // queue the fonts twice.
    started = true;
    QTimer::singleShot(kPrepareFontsAfterMs, qApp, [] { preparePaperFont(SaleReceiptView::paperFonts()); });
}

QStringList SaleReceiptView::paperTexts() const
{
    QStringList out;
    // The search goes through all nested rows and follows the widget tree, which buildPaper fills
    // from top to bottom. It matches QLabel objects only, by name as well as by type.
    for (QLabel* l : _paper->findChildren<QLabel*>(QStringLiteral("paperText")))
        out << l->text();
    return out;
}

// The print steps ask this after a wait and before they show feedback on _screen. The state object
// can outlive its screen's time on display, hence the test of `mounted` besides the two pointers.
bool SaleReceiptView::stillShown() const { return _s && _s->mounted && _screen; }

QCoro::Task<> SaleReceiptView::_printAction()
{
    // Stays false when the state is gone or its printers are not an array, so those cases go to
    // the bill printer without a chooser.
    bool anyNetwork = false;
    if (_s && _s->printers.is_array())
        anyNetwork = !_s->printers.empty();
    if (anyNetwork)
        co_await _showSlipPrinterSelection();
    else
        co_await _printReceipt();
}

// A printer without a name reads as "the printer". The cause goes on a second line, or "Unknown
// error" when none was recorded.
QString SaleReceiptView::networkFailure(const Json& printer, const std::optional<QString>& error)
{
    const QString name = json::textOf(json::member(printer, "name"));
    return QStringLiteral("Couldn't reach ") + (name.isEmpty() ? QStringLiteral("the printer") : name) +
        QStringLiteral(" (") + json::textOf(json::member(printer, "ip")) + QStringLiteral(").") + u'\n' +
        error.value_or(QStringLiteral("Unknown error"));
}

namespace {
using SlipPapers = std::pair<QMap<QString, int>, PaperSize>;

// Every network printer's paper and the USB printer's.
QCoro::Task<SlipPapers> slipPapers()
{
    // Works on local values only and never touches the view, so closing the receipt during the
    // loading does it no harm.
    const QMap<QString, int> papers = co_await PrinterPaper::loadAll();
    const PaperSize usbPaper = co_await PrinterPaper::forUsb();
    co_return SlipPapers{papers, usbPaper};
}
}  // namespace

// Chains callbacks instead of awaiting: load the papers, show the chooser, send, report. Each
// stage returns the task of the next, so the task given back here covers the whole chain and the
// guard stays busy until its end.
QCoro::Task<> SaleReceiptView::_showSlipPrinterSelection()
{
    return corocallback::whileAlive(this, slipPapers(), [this](SlipPapers loaded) {
        if (!stillShown())
            return corocallback::done();
        const QMap<QString, int> papers = loaded.first;
        const PaperSize usbPaper = loaded.second;
        // A copy, so that the picked index still points into the list the chooser was built from
        // if the saved printers change while it is open.
        const Json printers = _s->printers;
        const auto usbName = PrinterSettings::usbPrinterName();
        QList<std::tuple<QString, QString, QString>> options;
        for (const Json& p : printers) {
            const QString name = json::textOf(json::member(p, "name"));
            options << std::make_tuple(QStringLiteral("print"), name.isEmpty() ? QStringLiteral("Printer") : name,
                                       json::textOf(json::member(p, "ip")) + u':' +
                                           json::textOf(json::member(p, "port")) + QStringLiteral(" · ") +
                                           PrinterPaper::of(PrinterPaper::mmFrom(papers, p)).label());
        }
        // Added last, so its index equals the number of network printers. With two of them, 0 and
        // 1 are network printers and 2 is this one.
        options << std::make_tuple(QStringLiteral("usb"), usbName.value_or(QStringLiteral("USB / system printer")),
                                   QStringLiteral("USB / bill printer · ") + usbPaper.label());
        Navigator* nav = Navigator::root();
        // In design pixels, to compare with the limits below. Without a navigator, 1000 selects
        // the fixed width of 380.
        const double w = nav ? look::logical(nav->width()) : 1000;
        auto* content = new PrinterChooser(options, theme::isDark());
        auto* shell = new GlassDialogShell(content, theme::isDark(), w <= 600 ? GlassDialogShell::kFill : 380.0,
                                           QMarginsF(16, 24, 16, 24));
        return corocallback::whileAlive(this, showRetailDialog(this, shell), [this, printers, papers](QVariant picked) {
            // Closed without a choice: nothing is printed and no message is shown.
            if (!picked.isValid())
                return corocallback::done();
            const int index = picked.toInt();
            // The bill printer's index lies just past the end of `printers`, so this range check
            // is also what selects it.
            if (index < 0 || index >= int(printers.size()))
                return _printReceipt();
            const Json printer = printers[size_t(index)];
            // The slip is laid out for the chosen printer's own paper, so the text can only be
            // built after the choice.
            const int width = PrinterPaper::of(PrinterPaper::mmFrom(papers, printer)).charsPerLine();
            QString text;
            if (_s)
                text = _s->_buildSlipText(_r.invoice, _r.customerName, _r.lines, _r.mobile, _r.address, _r.total,
                                          _r.previousBalance, _r.totalDue, _r.paid, _r.billDiscount, width);
            // A QCoro task starts running when it is called, so the sending is already under way
            // before the follow-up below is attached.
            QCoro::Task<bool> sending = _printToIpNatively(json::textOf(json::member(printer, "ip")),
                                                           json::textOf(json::member(printer, "port")), text);
            return corocallback::whileAlive(this, std::move(sending), [this, printer](bool sent) {
                if (!stillShown())
                    return corocallback::done();
                const QString name = json::textOf(json::member(printer, "name"));
                // _printToIpNatively stores the error in the state before it returns false, so it
                // is there to read. stillShown() has just confirmed that _s is not null.
                if (!sent)
                    return RetailPrintFeedback::error(_screen, networkFailure(printer, _s->lastPrintError));
                RetailPrintFeedback::success(
                    _screen, name.isEmpty() ? QStringLiteral("on printer") : QStringLiteral("on ") + name);
                return corocallback::done();
            });
        });
    });
}

// The strings are taken by value because a coroutine's reference parameters could dangle once it
// is suspended.
QCoro::Task<bool> SaleReceiptView::_printToIpNatively(QString ip, QString port, QString text)
{
    // A copy in the coroutine's own frame: the view may be deleted during the await, so no member
    // is read after it.
    QPointer<PosScreenState> st = _s;
    const std::optional<QString> error = co_await RetailPrinting::printTextOnIp(ip, port, text);
    if (st)
        st->lastPrintError = error;
    co_return !error.has_value();
}

// Loads the bill printer's paper, builds the PDF for it, prints, then reports. `failed` is handed
// to both waiting stages and is also called directly when the build throws, so all three report in
// the same way.
QCoro::Task<> SaleReceiptView::_printReceipt()
{
    // Any failure on the way is shown while the screen is.
    auto failed = [this](const std::exception& e) {
        if (!stillShown())
            return corocallback::done();
        return RetailPrintFeedback::error(_screen, QStringLiteral("Printing failed: ") + QString::fromUtf8(e.what()));
    };
    return corocallback::whileAlive(
        this, PrinterPaper::forUsb(),
        [this, failed](PaperSize paper) {
            QByteArray bytes;
            try {
                // Built before printing starts, so an error in the receipt is reported without
                // involving a printer.
                bytes = _r.buildPdf(paper, _s ? _s->shop() : BusinessInfo(), Clock::now());
            } catch (const std::exception& e) {
                return failed(e);
            }
            if (!stillShown())
                return corocallback::done();
            // Ignores the size it is asked for and hands out the finished PDF, which was made for
            // the paper loaded above. It never suspends, so the captured bytes are read while the
            // lambda is still being called.
            RetailPrinting::PdfBuilder build = [bytes](PaperSize) -> QCoro::Task<QByteArray> { co_return bytes; };
            const QString job = RetailSaleReceipt::jobName(_r.invoice);
            return corocallback::whileAlive(
                this, RetailPrinting::printPdfOnUsb(_screen.data(), build, job),
                [this](bool printed) {
                    if (!stillShown())
                        return corocallback::done();
                    if (!printed)
                        return RetailPrintFeedback::error(
                            _screen,
                            QStringLiteral("The bill was not printed. No printer was chosen, or the printer "
                                           "did not respond. Check it is on and connected, then try again."));
                    RetailPrintFeedback::success(_screen);
                    return corocallback::done();
                },
                failed);
        },
        failed);
}

QCoro::Task<> showSaleReceipt(QWidget* screen, PosScreenState& state, RetailSaleReceipt receipt)
{
    // Both are wrapped before the first wait. After that only these pointers are used, since the
    // raw reference says nothing about whether its object still exists.
    QPointer<QWidget> scr(screen);
    QPointer<PosScreenState> st(&state);
    const std::optional<QDateTime> started = state.checkoutStartedAt;
    // Used up here, so a later receipt does not measure its delay from this checkout.
    state.checkoutStartedAt.reset();
    QPointer<Navigator> nav = Navigator::root();
    if (!nav)
        nav = Navigator::of(scr);
    qint64 wait = 0;
    // Only the rest of the 300 ms is waited. A checkout begun 120 ms ago leaves 180; one begun 450
    // ms ago gives -150, raised to 0. Without a start time the wait is 0 as well, which still lets
    // one turn of the event loop pass.
    if (started)
        wait = std::max<qint64>(0, 300 - started->msecsTo(Clock::now()));
    QTimer t;
    t.setSingleShot(true);
    t.start(int(wait));
    co_await t;
    // Nor while the checkout dialog still leaves: its frames would share
    // turns with the paper's build, and cut short, the whole screen beneath
    // would be drawn again as the receipt opens. Once it has left, the
    // screen shows the emptied cart.
    for (int i = 0; i < 40 && scr && nav && !nav->isAtRest(); ++i) {
        // At most 40 waits of 16 ms, about 640 ms in all; after that the receipt opens even if the
        // navigator is still moving. The screen and the navigator are tested again each round
        // because either can go during a wait.
        t.start(16);
        co_await t;
    }
    if (!scr || !st || !st->mounted)
        co_return;
    // Built in a turn of the loop of its own and opened in a later one.
    const double w = nav ? look::logical(nav->width()) : 1000;
    const double h = nav ? look::logical(nav->height()) : 800;
    auto* content = new SaleReceiptView(std::move(receipt), *st, scr);
    // The view asks for the height of the whole receipt; this limits it to nine tenths of the
    // window, 720 of 800, and the paper scrolls within that.
    content->setMaximumHeight(look::dpi(h * 0.9));
    // Held by unique_ptr because the coroutine can still end before the dialog is shown, and the
    // shell must then be freed. The fixed `false` stands where the chooser passes theme::isDark(),
    // so this shell is not dark in either theme.
    std::unique_ptr<GlassDialogShell> shell(
        new GlassDialogShell(content, false, w <= 500 ? GlassDialogShell::kFill : 400.0, QMarginsF(8, 12, 8, 12)));
    t.start(0);
    co_await t;
    // Checked again because the screen may have gone during the turn just waited. Nothing suspends
    // between here and the opening, so `scr` is still valid there.
    if (!scr || !st || !st->mounted)
        co_return;
    RetailDialogOptions o;
    o.barrierColor = QColor(0, 0, 0, 140);
    o.barrierDismissible = false;
    o.fromRight = true;
    // release() gives up ownership of the shell at the moment it is passed to the dialog.
    RouteFuture f = showRetailDialog(scr, shell.release(), o);
    co_await f;
}
