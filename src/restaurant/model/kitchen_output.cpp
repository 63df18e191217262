/*
 * Turns the selected ticket's unsent lines into a kitchen ticket and delivers it to a USB printer,
 * a LAN printer or the kitchen display. printReceipt checks the cart and
 * _showKOTPrinterSelectionModal picks the route. The routes work from a snapshot, because cart and
 * selection can change while they wait. The printer routes take a serial number, print, then mark
 * the lines sent, or give the number back on failure. The display route marks first, since pushing
 * the cart is the delivery. _syncKotSentStatus pushes the marked ticket and notes a failed push in
 * pendingKotStatus. The cash drawer pulse uses the LAN transport too.
 */
#include "restaurant/model/kitchen_output.h"

#include "core/shown_text.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "printing/combo_lines.h"
#include "printing/kot_default_printer.h"
#include "printing/kot_settings.h"
#include "printing/print_errors.h"
#include "printing/printable_text.h"
#include "printing/printer_paper.h"
#include "printing/usb_kot_printer.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_sync.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QTimer>

namespace {

// Returns a reference to one static value, so the wait set through setPushRetryForTest applies to
// later retries of any KitchenOutput.
int& pushRetryMs()
{
    static int ms = KitchenOutput::kPushRetryMs;
    return ms;
}

QString cleanText(const Json& v) { return printableField(json::textOf(v)); }

// The line with its combo part names cleaned, so the wrapped lengths hold.
Json printableCombo(const ResCartLine& line)
{
    // Works on a JSON copy, so the cleaned names go to the paper and the cart keeps its own text.
    Json out = line.toJson();
    if (out.contains("combo_items") && out["combo_items"].is_array())
        for (Json& e : out["combo_items"])
            if (e.is_object())
                for (const char* k : {"name", "variant_label"})
                    if (e.contains(k))
                        e[k] = json::toStd(cleanText(e[k]));
    for (const char* k : {"comboItemsText", "combo_text"})
        if (out.contains(k) && !out[k].is_null())
            out[k] = json::toStd(cleanText(out[k]));
    return out;
}

// Padded to `w` columns as the roll prints them (PrinterPaper::displayWidth).
QString padRight(const QString& s, int w)
{
    // Counts printed columns, not characters: a name whose glyphs take two columns needs fewer
    // spaces. Text already as wide as the column is returned uncut, so callers wrap it first.
    const int columns = PrinterPaper::displayWidth(s);
    return columns >= w ? s : s + QString(w - columns, QLatin1Char(' '));
}
QString padLeft(const QString& s, int w)
{
    const int columns = PrinterPaper::displayWidth(s);
    return columns >= w ? s : QString(w - columns, QLatin1Char(' ')) + s;
}

}  // namespace

// The length is passed explicitly because the third byte is zero; read as a C string, the pulse
// would end after two bytes. It stays a QByteArray because 0xFA would become two bytes if it went
// through UTF-8 text.
QByteArray KitchenOutput::drawerPulse() { return QByteArray("\x1B\x70\x00\x19\xFA\x1B\x70\x01\x19\xFA", 10); }

KitchenOutput::KitchenOutput(ResPosScreenState& state, TicketSync& sync, ResPrinterSettings& printers, QObject* parent)
    : QObject(parent), s(state), _sync(sync), _printers(printers)
{
}

void KitchenOutput::setViewContext(QObject* view) { _view = view; }

// Zero or a negative value puts the normal wait back.
void KitchenOutput::setPushRetryForTest(int ms) { pushRetryMs() = ms > 0 ? ms : kPushRetryMs; }

QString KitchenOutput::notConfiguredText()
{
    return QStringLiteral(
        "No kitchen printer is set up yet. Add one under Printers, or clear the list to use the kitchen display.");
}

QString KitchenOutput::_stateTicket() const { return s.selectedTable.name(); }

// Asked again after each wait before a message or signal goes to the screen, which may have been
// left in the meantime.
bool KitchenOutput::shown() const { return s.mounted; }

// --- Lines ---------------------------------------------------------------------

bool KitchenOutput::isKitchenLine(const ResCartLine& line) { return !line.sku.contains(QStringLiteral("(NK)")); }

// The single test for what goes to the kitchen. The send checks, the item list for kotSent and
// both ticket layouts use it, so the paper and the reported items agree. A line at its sent
// quantity is skipped, as is one marked (NK) whatever its quantity.
bool KitchenOutput::isDue(const ResCartLine& line) { return isKitchenLine(line) && line.unsentQty() >= 1; }

QList<KotSentItem> KitchenOutput::collectDue(const Json& lines, bool withCombo)
{
    QList<KotSentItem> out;
    for (const ResCartLine& line : ResCartLine::listOf(lines)) {
        if (!isDue(line))
            continue;
        KotSentItem item{line.displayName(), line.unsentQty(), std::nullopt};
        // The parts are described for the unsent quantity, not the whole line's. The width of 200
        // is far beyond a paper roll's, as these lines go out with the kotSent signal and are not
        // printed.
        if (withCombo)
            item.comboLines = ComboLines::printLines(line.toJson(), item.qty, 200);
        out << item;
    }
    return out;
}

bool KitchenOutput::hasUnsentKotItems() const
{
    for (const ResCartLine& line : ResCartLine::listOf(s.currentCart()))
        if (isDue(line))
            return true;
    return false;
}

// Taken before a route's first wait. Printing and marking both use it, so switching tables while
// the printer works cannot mark another ticket's lines as sent.
KotSnapshot KitchenOutput::snapshot() const
{
    return KotSnapshot{s.selectedTable.name(), s.currentCart(), s.selectedCustomer};
}

// --- Text ----------------------------------------------------------------------

QString KitchenOutput::generateReceiptText(int number, int width) const
{
    return kotText(snapshot(), number, width, KotSettings::showSku(), Clock::now());
}

namespace {
// The table board's layout (ESC a / ESC ! switch alignment and size).
QString boardKotText(const KotSnapshot& snap, int n, int w, bool showSku, const QDateTime& at)
{
    const QString esc = QStringLiteral("\x1B");
    const QString rule(w, QLatin1Char('-'));
    // ESC a 1 centres and ESC ! 0x10 doubles the height for the heading. Both stay in force until
    // changed, so they are reset right after it; otherwise the column layout below would be
    // centred as well.
    QString out = esc + QStringLiteral("a\x01") + esc + QStringLiteral("!\x10");
    out += QStringLiteral("*** ") + KotSettings::label(n) + QStringLiteral(" ***\n\n");
    // The zero arguments are appended as QChar(0) because they are part of the commands and have
    // to travel inside the string.
    out += esc + QStringLiteral("!") + QChar(0) + esc + QStringLiteral("a") + QChar(0);
    out += rule + QLatin1Char('\n');
    out += QStringLiteral("Table: ") + printableField(snap.ticket) + QLatin1Char('\n');
    const QString name = cleanText(json::member(snap.customer, "name"));
    const QString mobile = cleanText(json::member(snap.customer, "mobile"));
    // The mobile number is printed as an addition to the name, so a customer with a mobile but no
    // name gets no customer line.
    if (!name.isEmpty()) {
        out += QStringLiteral("Cust: ") + name;
        if (!mobile.isEmpty())
            out += QStringLiteral(" (") + mobile + QLatin1Char(')');
        out += QLatin1Char('\n');
    }
    out += QStringLiteral("Date: ") + at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).left(16) +
        QLatin1Char('\n');
    out += rule + QLatin1Char('\n') + padRight(QStringLiteral("ITEM"), w - 3) + QStringLiteral("QTY\n") + rule +
        QLatin1Char('\n');
    for (const ResCartLine& line : ResCartLine::listOf(snap.lines)) {
        if (!KitchenOutput::isDue(line))
            continue;
        const qint64 q = line.unsentQty();
        QString item = shown_text::name(line.displayName());
        const QString sku = printableField(line.sku);
        if (!sku.isEmpty() && showSku)
            item += QStringLiteral(" [") + sku + QLatin1Char(']');
        // Name and quantity share one row: at w = 32 the name wraps at 28 columns and the quantity
        // takes the last 4. Further pieces follow on rows of their own without a quantity.
        const QStringList pieces = PrinterPaper::wrap(item, w - 4);
        out += esc + QStringLiteral("!\x08") + padRight(pieces.value(0), w - 4) + padLeft(QString::number(q), 4) +
            QLatin1Char('\n');
        for (int i = 1; i < pieces.size(); ++i)
            out += pieces[i] + QLatin1Char('\n');
        // Ends the bold set for the item, so combo parts and notes print in normal weight.
        out += esc + QStringLiteral("!") + QChar(0);
        for (const QString& c : ComboLines::printLines(printableCombo(line), q, w))
            out += c + QLatin1Char('\n');
        const QString notes = shown_text::note(line.notes);
        if (!notes.isEmpty())
            for (const QString& piece : PrinterPaper::wrap(QStringLiteral("  * Note: ") + notes, w))
                out += piece + QLatin1Char('\n');
    }
    // No cut command here, unlike the other layout; the blank lines move the last row clear of the
    // print head.
    return out + rule + QStringLiteral("\n\n\n\n\n");
}
}  // namespace

QString KitchenOutput::kotText(const KotSnapshot& snap, int n, int w, bool showSku, const QDateTime& at,
                               KotLayout layout)
{
    if (layout == KotLayout::TableBoard)
        return boardKotText(snap, n, w, showSku, at);
    // An empty ticket name is replaced before TicketKind sees it, so the heading line still has
    // something to show.
    const QString ticket = snap.ticket.isEmpty() ? QStringLiteral("N/A") : snap.ticket;
    const QString eq(w, QLatin1Char('='));
    const QString dash(w, QLatin1Char('-'));
    QString heading = QStringLiteral("*** ") + KotSettings::label(n) + QStringLiteral(" ***");
    // Centred with spaces instead of a printer command: a heading of 14 characters on a 32-column
    // roll gets (32 - 14) / 2 = 9 in front. One as wide as the roll or wider stays as it is.
    if (heading.size() < w)
        heading = QString(int((w - heading.size()) / 2), QLatin1Char(' ')) + heading;

    const QString customer = snap.customer.is_object()
        ? billCustomerText(cleanText(json::member(snap.customer, "name")),
                           cleanText(json::member(snap.customer, "mobile")))
        : QLatin1String(kWalkInCustomer);

    QStringList out;
    out << QString() << eq << heading << eq;
    out << QStringLiteral("Table/Type: ") + printableField(TicketKind::ofTicket(ticket).ticketOrderType());
    out << QStringLiteral("Date: ") + at.toString(QStringLiteral("dd/MM/")) + QString::number(at.date().year()) +
            QStringLiteral("   Time: ") + at.toString(QStringLiteral("HH:mm"));
    out << QStringLiteral("Customer: ") + customer;
    out << dash << padRight(QStringLiteral("ITEM"), w - 8) + padLeft(QStringLiteral("QTY"), 8) << dash;
    for (const ResCartLine& line : ResCartLine::listOf(snap.lines)) {
        if (!isDue(line))
            continue;
        const qint64 q = line.unsentQty();
        QString name = shown_text::name(line.displayName());
        const QString sku = printableField(line.sku);
        if (!sku.isEmpty() && showSku)
            name += QStringLiteral(" [") + sku + QLatin1Char(']');
        // At w = 32 the name wraps at 22 columns but is padded to 24, which leaves a gap of at
        // least two before the 8-column quantity.
        const QStringList pieces = PrinterPaper::wrap(name, w - 10);
        // value(0) yields an empty string if wrapping returned no pieces, so the quantity is still
        // printed for a line whose name came out blank.
        out << padRight(pieces.value(0), w - 8) + padLeft(QString::number(q), 8);
        for (int i = 1; i < pieces.size(); ++i)
            out << pieces[i];
        out << ComboLines::printLines(printableCombo(line), q, w);
        const QString notes = shown_text::note(line.notes);
        if (!notes.isEmpty())
            out << PrinterPaper::wrap(QStringLiteral("  * ") + notes, w);
    }
    out << dash;
    // The size 4 keeps the closing zero byte of the cut command, which would be lost in a plain C
    // string. These codes are all below 0x80, so toUtf8 in sendTicket leaves them unchanged.
    return out.join(QLatin1Char('\n')) + QStringLiteral("\n\n\n\n") + QString::fromLatin1("\x1D\x56\x42\x00", 4);
}

// --- Sending -------------------------------------------------------------------

QCoro::Task<> KitchenOutput::printReceipt(QString kind)
{
    if (kind != QLatin1String("KOT"))
        co_return;  // the estimate receipt is the receipt view's
    // An empty cart is tested first to get its own message; it would also fail the next test, with
    // a less fitting one.
    if (s.currentCart().empty()) {
        s._showErrorModal(QStringLiteral("Cart is empty! Nothing to print."));
        co_return;
    }
    if (!hasUnsentKotItems()) {
        s._showErrorModal(QStringLiteral("No new items to send to Kitchen."));
        co_return;
    }
    co_await _showKOTPrinterSelectionModal();
}

// An enabled USB printer wins over the LAN list. Without USB, an empty list means the kitchen
// display, and otherwise the default printer is used. When no default is found,
// kotPrinterChoiceWanted asks for one and nothing is sent yet.
QCoro::Task<> KitchenOutput::_showKOTPrinterSelectionModal()
{
    QPointer<KitchenOutput> self(this);
    const QString key = sendKey();
    return corocallback::whileAlive(this, UsbKotPrinter::isEnabled(), [this, self, key](bool usb) {
        if (!shown())
            return corocallback::done();
        if (usb) {
            // The action holds the QPointer rather than this, because it is handed to runOnce and
            // may start after the object is gone.
            std::function<QCoro::Task<>()> action = [self]() -> QCoro::Task<> {
                if (self)
                    co_await self->_printKotToUsb();
            };
            return KotDefaultPrinter::runOnce(key, std::move(action));
        }
        if (_printers.printers().empty())
            return sendKotToDevice();
        return corocallback::whileAlive(this, KotDefaultPrinter::indexIn(_printers.printers()), [this, self, key](int index) {
            if (!shown())
                return corocallback::done();
            if (index < 0) {
                Q_EMIT kotPrinterChoiceWanted();
                return corocallback::done();
            }
            std::function<QCoro::Task<>()> action = [self, index]() -> QCoro::Task<> {
                if (self)
                    co_await self->printKotTo(index);
            };
            return KotDefaultPrinter::runOnce(key, std::move(action));
        });
    });
}

QCoro::Task<> KitchenOutput::printKotTo(int index)
{
    // The index may come from a choice made earlier, and the list can have become shorter since.
    if (index < 0 || index >= int(_printers.printers().size()))
        co_return;
    // A copy, not a reference: the printer list may be edited while the job is running.
    const Json entry = _printers.printers()[size_t(index)];
    const QString name = json::textOf(json::member(entry, "name"));
    // The shown default address was never set by the operator: nothing goes there.
    if (_printers.printersUnconfirmed()) {
        s._showErrorModal(notConfiguredText());
        co_return;
    }
    const KotSnapshot snap = snapshot();
    const QList<KotSentItem> items = collectDue(snap.lines, true);
    // Leaves before a serial number is taken, so an empty send does not use one up.
    if (items.isEmpty())
        co_return;
    QCoro::Task<std::optional<RawPrinterStream::Failure>> printing = printOnLan(snap, entry);
    QCoro::Task<> told = corocallback::whileAlive(
        this, std::move(printing), [this, snap, items, name](std::optional<RawPrinterStream::Failure> failure) {
            if (!failure) {
                // The lines are marked before the push starts, because the push sends the cart as
                // stored. Both happen even when the screen has been left, since the paper is
                // already out; just the signal depends on shown(). The push is not awaited, so a
                // slow server does not hold up the confirmation.
                markSent(snap);
                _syncKotSentStatus(snap.ticket);
                triggerKOTAnimation();
                if (shown())
                    Q_EMIT kotSent(items, name);
                return;
            }
            // On failure nothing is marked, so the lines stay due and can be sent again. The
            // reason is kept even if the screen is gone and no message can be shown.
            _lastPrintError = _describePrintError(*failure);
            if (shown()) {
                const QString reason = _lastPrintError->isEmpty() ? printerrors::kCouldNotConnect() : *_lastPrintError;
                s._showErrorModal(name + QStringLiteral(" failed: ") + reason);
            }
        });
    co_await std::move(told);
}

// The snapshot and printer entry are taken by value because a coroutine's reference parameters
// could dangle across its waits.
QCoro::Task<std::optional<RawPrinterStream::Failure>> KitchenOutput::printOnLan(KotSnapshot snap, Json entry)
{
    QCoro::Task<int> taking = KotSettings::takeSerial();
    // The number is needed before the text can be laid out, so it is taken ahead of knowing
    // whether the print succeeds and handed back below if it does not.
    const int number = co_await std::move(taking);
    QCoro::Task<PaperSize> reading = PrinterPaper::forLan(entry);
    const PaperSize paper = co_await std::move(reading);
    const QString text = kotText(snap, number, paper.charsPerLine(), KotSettings::showSku(), Clock::now());
    const QString ip = json::textOf(json::member(entry, "ip"));
    const QString port = json::textOf(json::member(entry, "port"));
    QCoro::Task<std::optional<RawPrinterStream::Failure>> sending = sendTicket(ip, port, text);
    std::optional<RawPrinterStream::Failure> failure = co_await std::move(sending);
    if (failure) {
        qCInfo(lcRestaurant) << "kitchen ticket not printed:" << failure->message;
        QCoro::Task<> releasing = KotSettings::releaseSerial(number);
        co_await std::move(releasing);
    }
    co_return failure;
}

QCoro::Task<std::optional<RawPrinterStream::Failure>> KitchenOutput::sendTicket(QString ip, QString port, QString text,
                                                                                int connectTimeoutMs)
{
    // The text is laid out from cleaned fields; its own codes must reach the printer.
    const QByteArray bytes = escpos::kInit + text.toUtf8() + escpos::kFeedAndCut;
    co_return co_await RawPrinterStream::sendJob(ip, RawPrinterStream::portOf(port), bytes, connectTimeoutMs);
}

QCoro::Task<> KitchenOutput::_printKotToUsb()
{
    QPointer<KitchenOutput> self(this);
    const KotSnapshot snap = snapshot();
    const QList<KotSentItem> items = collectDue(snap.lines, true);
    if (items.isEmpty())
        co_return;
    const int number = co_await KotSettings::takeSerial();
    bool printed = false;
    const int width = co_await UsbKotPrinter::columns();
    // Two waits have passed, so the object is checked before any member is touched. If it or the
    // screen is gone, nothing prints and the number is released at the end.
    if (self && shown()) {
        const QString text = kotText(snap, number, width, KotSettings::showSku(), Clock::now());
        const bool ok = co_await UsbKotPrinter::print(_view, text, width);
        if (ok) {
            // Set before the next wait: the ticket is on paper, so its number must stay used even
            // if the object disappears while the printer name is read.
            printed = true;
            const QString printer = co_await UsbKotPrinter::printerName();
            if (self) {
                markSent(snap);
                _syncKotSentStatus(snap.ticket);
                triggerKOTAnimation();
                if (shown())
                    Q_EMIT kotSent(items, printer);
            }
        } else if (self && shown()) {
            s._showErrorModal(
                QStringLiteral("USB printer failed: KOT was not printed. Check the printer and try again."));
        }
    }
    // Reached on failure and when the screen was left before printing. It uses no member, so it
    // works after the object has been destroyed.
    if (!printed)
        co_await KotSettings::releaseSerial(number);
}

QCoro::Task<> KitchenOutput::sendKotToDevice()
{
    // Checked again although printReceipt did so, because the cart may have changed while the USB
    // setting was being read.
    if (s.currentCart().empty()) {
        s._showErrorModal(QStringLiteral("Cart is empty! Nothing to send."));
        co_return;
    }
    if (!hasUnsentKotItems()) {
        s._showErrorModal(QStringLiteral("No new items to send to Kitchen."));
        co_return;
    }
    // A second tap during a running push is dropped without a message. The flag is cleared in the
    // callback below, whether or not the delivery succeeded.
    if (_sendingToDevice)
        co_return;
    _sendingToDevice = true;
    const KotSnapshot snap = snapshot();
    const QList<KotSentItem> items = collectDue(snap.lines, false);
    // Marked before delivery, the reverse of the printer routes: the pushed cart has to carry the
    // new sent_qty values. If the push fails the lines stay marked, and pendingKotStatus remembers
    // the ticket.
    markSent(snap);
    QCoro::Task<> sending =
        corocallback::whileAlive(this, _syncKotSentStatus(snap.ticket), [this, items](bool delivered) {
            if (delivered) {
                KitchenKotTone::play();
                triggerKOTAnimation();
                if (shown())
                    Q_EMIT kotSent(items, QStringLiteral("Kitchen Display"));
            } else if (shown()) {
                s.notify(
                    QStringLiteral(
                        "Order saved, not yet delivered to the kitchen. It will be sent when the server is reachable."),
                    ResPosScreenState::kOrange);
            }
            _sendingToDevice = false;
        });
    co_await std::move(sending);
}

// Sets sent_qty to the quantity in the snapshot, not the current one. A line printed at 2 and
// raised to 3 meanwhile gets sent_qty 2, so the added one is not recorded as sent. If either
// argument is not an array, the lines come back unchanged.
Json KitchenOutput::markSentLines(Json lines, const Json& sent)
{
    if (!lines.is_array() || !sent.is_array())
        return lines;
    // The stored JSON is changed in place (only "sent_qty"), so the rest of each line stays as stored.
    auto isKitchenLine = [](const Json& line) { return KitchenOutput::isKitchenLine(ResCartLine::fromJson(line)); };
    // Each sent line's stored qty by its identity, in order for repeated keys;
    // a qty stored under another name or not whole is the count that was sent.
    const auto sentValue = [](const Json& line) {
        const Json& qty = json::member(line, "qty");
        return cart::wholeOf(qty) ? qty : Json(ResCartLine::qtyOf(line));
    };
    QHash<QString, QList<Json>> sentQty;
    for (const Json& line : sent)
        if (line.is_object() && isKitchenLine(line))
            sentQty[ResCartLine::flashKey(line)].append(sentValue(line));
    // Quantities are used up in order: if two lines with the same key were sent at 1 and 3, the
    // first gets 1 and the second 3. A third such line added later finds none left and keeps its
    // old sent_qty.
    for (Json& line : lines) {
        if (!line.is_object() || !isKitchenLine(line))
            continue;
        auto it = sentQty.find(ResCartLine::flashKey(line));
        if (it == sentQty.end() || it->isEmpty())
            continue;
        const Json qty = it->takeFirst();
        line["sent_qty"] = qty;
    }
    return lines;
}

void KitchenOutput::markSent(const KotSnapshot& snap)
{
    // The ticket may have been closed while the printer worked; writing to it then would bring its
    // cart back.
    if (!s.masterCarts.contains(snap.ticket))
        return;
    s.masterCarts.set(snap.ticket, markSentLines(s.masterCarts.linesOf(snap.ticket), snap.lines));
    _sync._saveCartAndSync(QStringList{snap.ticket});
    s.bumpCartVersion();
}

// Stops at the first success. The wait comes between tries and not after the last, so three tries
// would mean two waits. The function is taken by reference, so the caller has to keep it alive
// until the task ends, as _syncKotSentStatus does with its local.
QCoro::Task<bool> KitchenOutput::pushWithRetries(const std::function<QCoro::Task<bool>()>& push)
{
    for (int attempt = 1; attempt <= kPushTries; ++attempt) {
        if (co_await push())
            co_return true;
        if (attempt < kPushTries)
            co_await QCoro::sleepFor(std::chrono::milliseconds(pushRetryMs()));
    }
    co_return false;
}

namespace {
// Stands in for a push once the owner is gone, so the retry loop runs out with false instead of
// touching a destroyed object.
QCoro::Task<bool> kitchenNoPush() { co_return false; }

QCoro::Task<bool> kitchenPushCart(QPointer<MasterCarts> store, QString ticket, Json customers)
{
    // Named: GCC 12 mishandles an initializer list inside a co_await.
    QStringList names;
    names << ticket;
    QCoro::Task<bool> pushing = TicketSync::pushTickets(store, names, std::move(customers));
    co_return co_await std::move(pushing);
}
}  // namespace

QCoro::Task<bool> KitchenOutput::_syncKotSentStatus(QString ticket)
{
    QPointer<KitchenOutput> self(this);
    // Each try reads the ticket's lines afresh; the lambda only starts the
    // push, and the push coroutine takes what it needs by value.
    std::function<QCoro::Task<bool>()> push = [self, ticket]() {
        if (!self)
            return kitchenNoPush();
        return kitchenPushCart(QPointer<MasterCarts>(&self->s.masterCarts), ticket, self->s.tableCustomers);
    };
    const bool ok = co_await pushWithRetries(push);
    // The retries can outlast the object, so pendingKotStatus is left alone in that case.
    if (!self)
        co_return false;
    // A later success takes the ticket out again, so the set reflects the latest finished push.
    if (ok)
        s.pendingKotStatus.remove(ticket);
    else
        s.pendingKotStatus.insert(ticket);
    co_return ok;
}

void KitchenOutput::triggerKOTAnimation()
{
    _showKotAnimation = true;
    s.rebuild();
    // Passing this as context drops the timer with the object, so the callback cannot run on a
    // destroyed one.
    QTimer::singleShot(kAnimationMs, this, [this] {
        if (!shown())
            return;
        _showKotAnimation = false;
        s.rebuild();
    });
}

// --- Cash drawer and errors ------------------------------------------------------

QString KitchenOutput::_describePrintError(const RawPrinterStream::Failure& failure)
{
    return printerrors::describe(failure);
}

QCoro::Task<> KitchenOutput::_openCashTill()
{
    // Starts from the separately stored address, which the first list entry then overrides field
    // by field: an entry with an ip but a null port keeps the stored port.
    QString ip = _printers.printerIp();
    QString port = _printers.printerPort();
    bool configured = ResPrinterSettings::printerIpStored();
    if (!_printers.printers().empty()) {
        const Json& first = _printers.printers()[0];
        const Json& i = json::member(first, "ip");
        const Json& p = json::member(first, "port");
        if (!i.is_null())
            ip = json::textOf(i);
        if (!p.is_null())
            port = json::textOf(p);
        // With a list present, its own confirmation decides, and a separately stored address no
        // longer counts as set up.
        configured = !_printers.printersUnconfirmed();
    }
    // Refused before anything is sent, so the pulse does not go to an address nobody set.
    if (!configured) {
        if (shown())
            s.notify(QStringLiteral("Could not open till: no printer is set up for the cash drawer."),
                     ResPosScreenState::kRed);
        co_return;
    }
    const QByteArray pulse = drawerPulse();
    QCoro::Task<> opening = corocallback::whileAlive(
        this, RawPrinterStream::sendJob(ip, RawPrinterStream::portOf(port), pulse),
        [this](std::optional<RawPrinterStream::Failure> failure) {
            // Success is silent, and so is a failure once the screen has been left.
            if (failure && shown())
                s.notify(QStringLiteral("Could not open till: ") + _describePrintError(*failure),
                         ResPosScreenState::kRed);
        });
    co_await std::move(opening);
}
