/*
 * Shows a finished bill as a white paper-like card and prints it from there. _showReceiptDialog
 * builds the card, fits it to the window and waits until its route ends; done() is the card's one
 * way to ask for closing. PRINT runs print(), which finds the paper, then _printOn(), which makes
 * the PDF and hands it to sendReceipt(). A success ends in done(), a failure in _printAgain(),
 * which lets the user try again. The outcome is told by the card while it lives and by
 * sendReceipt() once it is gone.
 */
#include "restaurant/order/receipt_view.h"

#include "core/colour.h"
#include "core/money.h"
#include "core/shown_text.h"
#include "look/blur_barrier.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/see_through_scroll.h"
#include "platform/coro_callback.h"
#include "printing/printer_paper.h"
#include "printing/usb_kot_printer.h"
#include "printing_views/retail_print_feedback.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/order/order_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QFont courier(double size, int weight, bool italic = false)
{
    QFont f(QStringLiteral("Courier"));
    f.setStyleHint(QFont::TypeWriter);
    // Qt refuses a pixel size of 0 or less, so a small scale must not round the size down to that.
    f.setPixelSize(qMax(1, look::dpi(size)));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

QLabel* courierText(const QString& text, double size, int weight, QWidget* parent, const QColor& c = Qt::black,
                    Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = new QLabel(text, parent);
    l->setFont(courier(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setWordWrap(true);
    return l;
}

// 15 equal segments, every second one black.
class DashedLine : public QWidget {
public:
    explicit DashedLine(QWidget* parent) : QWidget(parent) { setFixedHeight(look::dpi(9)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // At a width of 300 a segment is 20 wide, and the seven black ones start at 20, 60 and so
        // on up to 260, so the line begins and ends with a gap.
        const double seg = width() / 15.0;
        for (int i = 1; i < 15; i += 2)
            p.fillRect(QRectF(i * seg, height() / 2.0, seg, 1), Qt::black);
    }
};

QString two(double v) { return money::fixed(v, 2); }
}  // namespace

// The receipt is moved into _r first, so everything below must read _r and not the emptied
// parameter. The text is laid out once, here; a changed receipt needs a new card.
ReceiptCard::ReceiptCard(ResReceipt receipt, int width, Form form, QWidget* parent)
    : QWidget(parent), _r(std::move(receipt))
{
    setObjectName(QStringLiteral("receipt-dialog"));
    setFixedWidth(width);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; it is handed to the scroll area once it is filled.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("receipt-body"));
    body->setAutoFillBackground(true);
    body->setPalette(pal);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(look::dpMargins(18, 18, 18, 14));
    col->setSpacing(look::dpi(2));
    const QColor c87(0, 0, 0, 222), c54(0, 0, 0, 138);
    auto centred = [&](const QString& t, double size, int weight, const QColor& c = Qt::black) {
        col->addWidget(courierText(t, size, weight, body, c, Qt::AlignHCenter));
    };
    auto row = [&](const QString& label, const QString& value, bool bold = false, double size = 12) {
        auto* h = new QHBoxLayout;
        h->setContentsMargins(0, look::dpi(2), 0, look::dpi(2));
        // Only the label stretches, which pushes the value to the right edge.
        h->addWidget(courierText(label, size, bold ? 900 : 400, body), 1);
        h->addWidget(courierText(value, size, bold ? 900 : 400, body, Qt::black, Qt::AlignRight));
        col->addLayout(h);
    };
    centred(_r.businessName, 20, 900);
    if (!_r.address.isEmpty())
        centred(_r.address, 10, 400, c87);
    if (!_r.phone.isEmpty())
        centred(QStringLiteral("Ph: ") + _r.phone, 10, 400);
    if (!_r.gst.isEmpty())
        centred(QStringLiteral("GST: ") + _r.gst, 10, 400);
    centred(QStringLiteral("TAX INVOICE"), 14, 700, c87);
    col->addWidget(new DashedLine(body));
    // The form changes two things: how the time is written, and whether the bill amount stands
    // before the discount and taxes (Board) or after them.
    const bool board = form == Form::Board;
    row(QStringLiteral("Inv: ") + _r.invoice,
        board ? ResReceipt::pdfTime(_r.printedAt) : ResReceipt::dialogTime(_r.printedAt));
    col->addWidget(courierText(_r.typeLine(false), 12, 700, body));
    if (const QString t = _r.tableLine(false); !t.isEmpty())
        col->addWidget(courierText(t, 12, 400, body));
    col->addWidget(courierText(QStringLiteral("Customer: ") + _r.customerText(), 12, 700, body));
    col->addWidget(new DashedLine(body));
    auto* heads = new QHBoxLayout;
    // The shares 4, 3 and 2 must match those of the item lines below, or the headings no longer
    // stand over their columns. Of 360 free pixels they aim at 160, 120 and 80.
    heads->addWidget(courierText(QStringLiteral("Item"), 12, 700, body), 4);
    heads->addWidget(courierText(QStringLiteral("Qty x Price"), 12, 700, body, Qt::black, Qt::AlignHCenter), 3);
    heads->addWidget(courierText(QStringLiteral("Total"), 12, 700, body, Qt::black, Qt::AlignRight), 2);
    col->addLayout(heads);
    for (const ResBillLine& l : _r.lines) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, look::dpi(5));
        auto* nameCol = new QVBoxLayout;
        nameCol->setSpacing(0);
        // The label is shown as rich text, so the name is escaped before the markup is added;
        // otherwise a "<" or "&" in a name would be read as HTML.
        QString name = shown_text::name(l.line.displayName()).toHtmlEscaped();
        // The sku is filled in last, so a "%1" within it stays as it is instead of being taken for
        // a place to fill.
        if (!l.line.sku.isEmpty())
            name += QStringLiteral("<span style=\"color:#757575;font-size:%1px;font-style:italic\"> [%2]</span>")
                        .arg(look::dpi(9))
                        .arg(l.line.sku.toHtmlEscaped());
        auto* n = courierText(name, 11, 400, body);
        n->setTextFormat(Qt::RichText);
        // The item column takes its share of the width, whatever its text:
        // a word longer than the column is cut, the amounts stay in place.
        n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        nameCol->addWidget(n);
        if (!l.line.notes.isEmpty()) {
            auto* note = courierText(QStringLiteral("* ") + shown_text::note(l.line.notes), 10, 400, body, c54);
            note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            nameCol->addWidget(note);
        }
        if (const ComboContents parts = l.line.combo(); !parts.isEmpty())
            nameCol->addWidget(courierText(parts.summary(), 9.5, 400, body, QColor(0x60, 0x7D, 0x8B)));
        line->addLayout(nameCol, 4);
        // The price is rounded to a whole number here, so 49.5 reads 50, while the line total
        // keeps two decimals. Top alignment keeps both level with the first line of a name that
        // wraps or has notes below it.
        line->addWidget(courierText(QStringLiteral("%1 x %2").arg(l.wholeQty()).arg(qRound64(l.line.price)), 11, 400,
                                    body, Qt::black, Qt::AlignHCenter | Qt::AlignTop),
                        3);
        line->addWidget(courierText(two(l.wholeAmount()), 11, 400, body, Qt::black, Qt::AlignRight | Qt::AlignTop), 2);
        col->addLayout(line);
    }
    col->addWidget(new DashedLine(body));
    if (board)
        row(QStringLiteral("Bill Amount:"), two(_r.billAmount), true);
    if (_r.discount > 0)
        row(QStringLiteral("Discount:"), QStringLiteral("-") + two(_r.discount));
    // An absent tax counts as 0 and gets no row, so the value is only dereferenced when it is set.
    // The same holds for the two taxes below.
    if (_r.cgst.value_or(0) > 0)
        row(ResReceipt::taxLabel("CGST", _r.taxIncluded), two(*_r.cgst));
    if (_r.sgst.value_or(0) > 0)
        row(ResReceipt::taxLabel("SGST", _r.taxIncluded), two(*_r.sgst));
    if (_r.igst.value_or(0) > 0)
        row(ResReceipt::taxLabel("IGST", _r.taxIncluded), two(*_r.igst));
    if (!_r.taxNote.isEmpty()) {
        auto* note = courierText(_r.taxNote, 10, 400, body, c54);
        // courierText() sets an upright font; this replaces it with the italic one of the same
        // size.
        note->setFont(courier(10, 400, true));
        col->addWidget(note);
    }
    if (!board)
        row(QStringLiteral("Bill Amount:"), two(_r.billAmount), true);
    if (_r.showPaid)
        row(_r.paidLabel(), two(_r.paid));
    // The receipt itself carries the limit, and a balance equal to it shows no rows.
    if (_r.newBalance > _r.dialogBalanceAbove) {
        col->addWidget(new DashedLine(body));
        row(QStringLiteral("Current Due:"), two(_r.currentDue()));
        row(QStringLiteral("Previous Balance:"), two(_r.previousBalance));
        row(QStringLiteral("New Balance:"), two(_r.newBalance), true, 16);
    }
    col->addSpacing(look::dpi(8));
    centred(QStringLiteral("Thanks Visit Again"), 12, 700, c87);
    // Takes up the spare height when the card is taller than its text, so the lines stay together
    // at the top.
    col->addStretch(1);
    look::setSeeThroughWidget(scroll, body);
    outer->addWidget(scroll, 1);

    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    QPalette bp = bar->palette();
    bp.setColor(QPalette::Window, Qt::black);
    bar->setPalette(bp);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(look::dpMargins(12, 10, 12, 10));
    _print = orderdialogs::dialogButton(QStringLiteral("PRINT"), 0xFFE5303B, false, bar);
    _close = orderdialogs::dialogButton(QStringLiteral("CLOSE"), 0xFFE5303B, true, bar);
    Navigator::setEnterButton(_close);
    buttons->addWidget(_print, 1);
    buttons->addWidget(_close, 1);
    // The bar lies outside the scroll area, so both buttons stay in view when a long receipt has
    // to scroll.
    outer->addWidget(bar);
    connect(_close, &QPushButton::clicked, this, &ReceiptCard::done);
    // The task is dropped on purpose: a QCoro task starts at once and runs on without being
    // awaited.
    connect(_print, &QPushButton::clicked, this, [this] { print(); });
}

// Item names come back with their escapes and span tags, since a label returns the string it was
// given, not the text as drawn.
QStringList ReceiptCard::texts() const
{
    QStringList out;
    for (const QLabel* l : findChildren<QLabel*>())
        out << l->text();
    return out;
}

namespace {
const QString kNotTaken = QStringLiteral("The bill printer did not take the receipt, or no printer was chosen.");

// Sends the receipt to the bill printer. When the card has closed meanwhile,
// what came of it is said over the window the card was on.
QCoro::Task<bool> sendReceipt(QPointer<ReceiptCard> card, QPointer<QWidget> host, QByteArray bytes, PaperSize paper,
                              QString job, std::function<QCoro::Task<bool>()> askAfterNoAnswer)
{
    // The parameters are taken by value so that they live in the coroutine through the wait, when
    // the caller's own variables are gone. The two QPointers become null if their widgets are
    // deleted meanwhile.
    QCoro::Task<bool> printing =
        UsbKotPrinter::printPdf(card.data(), std::move(bytes), paper, std::move(job), std::move(askAfterNoAnswer));
    const bool printed = co_await std::move(printing);
    // With the card still there nothing is said here, because _printOn() reports the result;
    // speaking in both places would tell it twice.
    if (!card) {
        if (printed) {
            RetailPrintFeedback::success(host);
        } else {
            QCoro::Task<> telling = RetailPrintFeedback::error(host, kNotTaken);
            co_await std::move(telling);
        }
    }
    co_return printed;
}
}  // namespace

QCoro::Task<> ReceiptCard::print()
{
    // A second call during a print gets a finished task, so one receipt is not sent twice. The
    // flag is set before the paper is looked up, which covers that wait too.
    if (_printing)
        return corocallback::done();
    _printing = true;
    _print->setEnabled(false);
    return corocallback::whileAlive(this, PrinterPaper::forUsb(), &ReceiptCard::_printOn);
}

QCoro::Task<> ReceiptCard::_printOn(PaperSize paper)
{
    QByteArray bytes;
    try {
        bytes = _r.pdf(paper);
    } catch (const std::exception&) {
        // A PDF that throws and one that comes out empty are handled alike by the check below.
        bytes.clear();
    }
    if (bytes.isEmpty()) {
        // Comes before the message, so the button already works again while the error is shown.
        _printAgain();
        return RetailPrintFeedback::error(this, QStringLiteral("The receipt could not be built."));
    }
    // The window is noted now, because a deleted card can no longer be asked for its parent.
    QPointer<QWidget> host = parentWidget() ? parentWidget()->window() : nullptr;
    // askAfterNoAnswer is copied, not moved, so that it is still there for another try. Sending is
    // a coroutine of its own and can therefore outlast the card.
    QCoro::Task<bool> sending = sendReceipt(this, host, std::move(bytes), paper, _r.jobName(), askAfterNoAnswer);
    return corocallback::whileAlive(this, std::move(sending), [this](bool printed) {
        if (printed) {
            RetailPrintFeedback::success(this);
            // After a success _printing stays set, as the card is about to close. Nothing after
            // this line may use the card, since done() asks for its removal.
            Q_EMIT done();
            return corocallback::done();
        }
        // A receipt that did not print says so and stays open for another try.
        _printAgain();
        return RetailPrintFeedback::error(this, kNotTaken);
    });
}

// Undoes what print() set at its start; the flag and the button must change together, or an
// enabled button would do nothing.
void ReceiptCard::_printAgain()
{
    _printing = false;
    _print->setEnabled(true);
}

// Needs the card's width to be fixed already, as it is by the constructor, because the text wraps
// and its height depends on the width.
void ReceiptCard::fitHeight(int room)
{
    auto* scroll = findChild<QScrollArea*>();
    if (!scroll || !scroll->widget())
        return;
    // What the card needs besides the scrolled text, which is the button bar. With a bar of 60 and
    // room for 700, a text of 300 gives a card of 360; a text of 900 gives 700, of which 640
    // scroll.
    const int chrome = sizeHint().height() - scroll->sizeHint().height();
    const int whole = look::wholeContentHeight(scroll) + chrome;
    setFixedHeight(std::max(0, std::min(whole, room)));
}

namespace receiptview {
QCoro::Task<> _showReceiptDialog(QWidget* context, ResReceipt receipt,
                                 std::function<QCoro::Task<bool>()> askAfterNoAnswer)
{
    const QWidget* top = context ? context->window() : nullptr;
    // The narrow layout is decided in design pixels, so the window's real width is converted back
    // first.
    const bool compact = top && ResPosScreenState::isNarrowLayout(int(look::logical(top->width())));
    // At a scale of 1 a narrow window of 390 gives a card of 370, and the card stops growing at
    // 600. Other windows, or none, give 400.
    const int width = compact && top ? std::min(top->width() - look::dpi(20), look::dpi(600)) : look::dpi(400);
    auto* card = new ReceiptCard(std::move(receipt), width);
    // Must be set before the card is shown, since PRINT reads it as soon as it is pressed.
    card->askAfterNoAnswer = std::move(askAfterNoAnswer);
    if (top)
        card->fitHeight(int(top->height() * 0.9));
    // done() can come more than once, from CLOSE and from a print that succeeds, but the dialog
    // must be popped a single time.
    QObject::connect(card, &ReceiptCard::done, card, [card] { Navigator::popOnce(card); });
    // Over the screen blurred and half darkened; only CLOSE or a print closes it.
    constexpr double kReceiptBlurSigma = 12;
    RouteFuture f = BlurBarrier::push(context, card, colour::withOpacity(0xFF000000, 0.5), kReceiptBlurSigma, false,
                                      QStringLiteral("receipt_dialog"), look::dpMargins(24));
    // The caller's wait lasts until the route ends; without a valid future there is nothing to
    // wait for and the task finishes at once.
    if (f.isValid())
        co_await f;
}
}  // namespace receiptview
