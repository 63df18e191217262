/*
 * Builds the retail printer settings dialog and the smaller add-printer dialog, and carries out
 * what their buttons ask. Both entry points wrap a content widget in a glass shell, show it as a
 * route and wait until that route closes. The settings widget keeps its own copy of the printer
 * list, the network paper widths and the USB width; a change updates these fields, and rebuild()
 * then draws the cards afresh from them. Slow work such as saving, reading paper sizes or sending
 * a slip sits in free coroutines that hold no widget, and the widget is touched in a closing step
 * handed to whileAlive. A new printer travels from the add dialog through saveNewPrinter to
 * _added, and the add dialog closes after that.
 */
#include "printing_views/retail_printer_settings.h"

#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/glass_dialog_shell.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/see_through_scroll.h"
#include "look/slim_scroll_bar.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "printing/printer_address.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "printing_views/paper_size_picker.h"
#include "printing_views/print_view_parts.h"
#include "printing_views/printer_margin_calibrator.h"
#include "session/account/shop_session.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using look::dp;
using look::dpi;
using namespace printviews;

namespace {

constexpr quint32 kGreenMessage = 0xFF059669;
constexpr quint32 kAddPrinterRestaurantRed = 0xFFE5303B;
constexpr quint32 kRemoveRed = 0xFFE11D48;
constexpr double kNarrowMax = 600;

// Measures the window of the root navigator, or that of the context when there is no root, in
// logical units. A width of 600 still counts as narrow and 601 does not; with neither widget to
// measure the answer is false, the wide layout.
bool isNarrow(QWidget* context)
{
    QWidget* host = Navigator::root();
    if (!host && context)
        host = context->window();
    return host && look::logical(host->width()) <= kNarrowMax;
}

// The dialog frame: title row, body, actions, on the retail glass.
GlassDialogShell* shellAround(QWidget* content, bool narrow, double width, bool dark)
{
    // On a narrow window the width argument is ignored: the shell fills the room left inside
    // margins of 12 and 24. Otherwise the shell gets that width and wider margins.
    return new GlassDialogShell(content, dark, narrow ? GlassDialogShell::kFill : width,
                                narrow ? QMarginsF(12, 24, 12, 24) : QMarginsF(24, 40, 24, 40));
}

// An absent or empty name becomes "Printer", so the card, its tooltip and the test message have
// something to show.
QString printerName(const Json& printer)
{
    const QString name = json::textOf(json::member(printer, "name"));
    return name.isEmpty() ? QStringLiteral("Printer") : name;
}

// Saves a new network printer's paper, then hands the printer on.
QCoro::Task<> saveNewPrinter(Json printer, int mm, std::function<QCoro::Task<>(Json)> onAdded)
{
    // The paper is saved before the callback runs. The settings' callback ends in
    // PrinterPaper::loadAll(), so the other order could read the widths back without the new
    // printer's.
    co_await PrinterPaper::setForLan(printer, mm);
    if (onAdded)
        co_await onAdded(printer);
}

// Saves a network printer's paper and reads every printer's paper back.
QCoro::Task<QMap<QString, int>> lanPaperAfter(QCoro::Task<> saving)
{
    // A QCoro task starts running when it is created, so the save is already under way here.
    // Waiting for it before loadAll() keeps the map from being read ahead of the write.
    co_await std::move(saving);
    co_return co_await PrinterPaper::loadAll();
}

// Sends the test slip; the reason when it did not reach the printer.
QCoro::Task<std::optional<QString>> sendTestSlip(Json printer)
{
    // The slip is laid out for this printer's own saved roll, since its line length comes from
    // that paper's charsPerLine(). An empty result means the slip was sent.
    const PaperSize paper = co_await PrinterPaper::forLan(printer);
    co_return co_await RetailPrinting::printTextOnIp(json::textOf(json::member(printer, "ip")),
                                                     json::textOf(json::member(printer, "port")),
                                                     RetailPrinting::testSlip(paper.charsPerLine()));
}
}  // namespace

QString RetailPrinterSettings::usbPaperLine(int mm)
{
    const PaperSize paper = PrinterPaper::of(mm);
    return paper.description() + QStringLiteral(" · bills print ") + paper.label() + QStringLiteral(" wide");
}

QCoro::Task<> RetailPrinterSettings::showSettings(QWidget* context, QString businessName, OnChange onChange,
                                                  Json printers)
{
    // The caller's widget can be destroyed during the two loads below. The QPointer turns null in
    // that case, where a plain pointer would dangle.
    QPointer<QWidget> ctx(context);
    const QMap<QString, int> lanPaper = co_await PrinterPaper::loadAll();
    const PaperSize usb = co_await PrinterPaper::forUsb();
    // Asked after the loads and before anything is built, so a view that went away meanwhile gets
    // no dialog.
    if (!RetailPrinting::isShown(ctx))
        co_return;
    // Anything but an array, null included, becomes an empty list. rebuild(), _added() and
    // _remove() count, append and erase by position, and rely on _printers being an array.
    if (!printers.is_array())
        printers = Json::array();
    const bool dark = theme::isDark();
    const bool narrow = isNarrow(ctx);
    auto* content = new RetailPrinterSettings(std::move(businessName), std::move(onChange), std::move(printers),
                                              lanPaper, usb.mm(), narrow, dark);
    // The list is 430 wide and the content has side margins of 20, so the wide shell is 430 + 2 *
    // 20 = 470. Change the 430 here together with the fixed width of the scroll area.
    auto* shell = shellAround(content, narrow, 430 + 2 * 20, dark);
    RouteFuture closed = showRetailDialog(ctx, shell);
    // An invalid future means that no route was opened, so there is no closing to wait for and the
    // shell is deleted here.
    if (!closed.isValid()) {
        delete shell;
        co_return;
    }
    co_await closed;
}

// Lays out the parts that stay for the life of the dialog: title row, scroll area and CLOSE. The
// cards are not made here but in rebuild(), which swaps the content of the scroll area.
RetailPrinterSettings::RetailPrinterSettings(QString businessName, OnChange onChange, Json printers,
                                             QMap<QString, int> lanPaper, int usbMm, bool narrow, bool dark)
    : _businessName(std::move(businessName)), _onChange(std::move(onChange)), _printers(std::move(printers)),
      _lanPaper(std::move(lanPaper)), _usbMm(usbMm), _narrow(narrow), _dark(dark)
{
    setObjectName(QStringLiteral("RetailPrinterSettings"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 12));
    col->setSpacing(dpi(12));

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QStringLiteral("Printer Settings"), look::font(20, 800), text(dark), this), 1);
    auto* add = iconButton(QStringLiteral("add_circle_outline"), colour::argb(retail::kDeepEmerald),
                           QStringLiteral("Add printer"), this, 26);
    // The task returned by the click handler is dropped, and the coroutine runs on without it. The
    // same holds for the other buttons, so a handler must not count on this widget still existing
    // after a wait.
    connect(add, &QToolButton::clicked, this, [this] { _addPrinter(); });
    titleRow->addWidget(add);
    col->addLayout(titleRow);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    look::styleSlimScrollBar(_scroll);
    // Only the wide layout pins the width; on a narrow window the list follows the shell, which
    // fills the screen.
    if (!narrow)
        _scroll->setFixedWidth(dpi(430));
    // The list area stays between 120 and 540 high; cards that need more than that are reached by
    // scrolling.
    _scroll->setMinimumHeight(dpi(120));
    _scroll->setMaximumHeight(dpi(540));
    _scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    col->addWidget(_scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = textButton(QStringLiteral("CLOSE"), colour::argb(retail::kDeepEmerald), this);
    connect(close, &QPushButton::clicked, this, [this] { Navigator::popOnce(this); });
    actions->addWidget(close);
    col->addLayout(actions);
    // Comes last because rebuild() puts its cards into _scroll, which has to exist by then.
    rebuild();
}

// Draws the whole list from _printers, _lanPaper, _usbMm and the saved USB printer. Cards are not
// updated in place, so a method that changes one of these sets it first and calls this afterwards.
void RetailPrinterSettings::rebuild()
{
    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, dpi(4), 0);
    col->setSpacing(dpi(10));
    col->addWidget(caption(QStringLiteral("NETWORK (IP) PRINTERS"), QStringLiteral("lan"), _dark, list));
    if (_printers.empty()) {
        auto* c = card(_dark, list);
        auto* inner = new QVBoxLayout(c);
        inner->setContentsMargins(look::dpMargins(16, 14, 16, 14));
        inner->setSpacing(dpi(4));
        inner->addWidget(label(QStringLiteral("No printers added."), look::font(14, 700), text(_dark), c));
        inner->addWidget(
            label(QStringLiteral("Bills go to the USB printer / system dialog until one is added. Tap + for a "
                                 "LAN / Wi-Fi printer."),
                  look::font(12.5), muted(_dark), c, true));
        col->addWidget(c);
    }
    // Each card remembers its position for removal, so the positions hold only until the list
    // changes and the cards are drawn again.
    for (int i = 0; i < int(_printers.size()); ++i)
        col->addWidget(printerCard(_printers[size_t(i)], i, list));
    col->addSpacing(dpi(6));
    col->addWidget(caption(QStringLiteral("USB / BILL PRINTER"), QStringLiteral("usb"), _dark, list));
    col->addWidget(usbCard(list));
    col->addStretch(1);
    // The old list is taken out and deleted later, not at once. rebuild() can run inside a click
    // on one of its buttons, as _remove() does, and deleting that button during its own signal
    // would crash. Setting a new widget without taking the old one would make QScrollArea delete
    // it immediately.
    QWidget* old = _scroll->takeWidget();
    look::setSeeThroughWidget(_scroll, list);
    if (old)
        old->deleteLater();
}

// Makes one network printer's card: name and address, test and remove buttons, and the roll
// picker. Test and paper act on a copy of the printer, while removal goes by its position.
QWidget* RetailPrinterSettings::printerCard(const Json& printer, int index, QWidget* parent)
{
    auto* c = card(_dark, parent);
    c->setProperty("printerIndex", index);
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(look::dpMargins(14, 10, 8, 12));
    col->setSpacing(dpi(8));
    auto* row = new QHBoxLayout;
    row->setSpacing(dpi(10));
    row->addWidget(new IconView(QStringLiteral("print"), 22, colour::argb(retail::kDeepEmerald), c));
    auto* names = new QVBoxLayout;
    names->setSpacing(dpi(1));
    auto* name = label(printerName(printer), look::font(14.5, 700), text(_dark), c);
    // With the Ignored policy a long name does not widen the card. The text is cut to a fixed 180
    // on narrow windows or 250 on wide ones, and the tooltip keeps it whole.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(name->fontMetrics().elidedText(printerName(printer), Qt::ElideRight, dpi(_narrow ? 180 : 250)));
    name->setToolTip(printerName(printer));
    names->addWidget(name);
    names->addWidget(label(json::textOf(json::member(printer, "ip")) + QLatin1Char(':') +
                               json::textOf(json::member(printer, "port")),
                           look::font(12.5), muted(_dark), c));
    row->addLayout(names, 1);
    auto* test =
        iconButton(QStringLiteral("receipt_long"), colour::argb(retail::kDeepEmerald), QStringLiteral("Test print"), c);
    // The printer is captured by value, because the reference points into _printers, whose
    // elements move when the list grows or shrinks.
    connect(test, &QToolButton::clicked, this, [this, printer] { _testPrint(printer); });
    row->addWidget(test);
    auto* remove = iconButton(QStringLiteral("delete_outline"), colour::argb(kRemoveRed), QStringLiteral("Remove"), c);
    connect(remove, &QToolButton::clicked, this, [this, index] { _remove(index); });
    row->addWidget(remove);
    col->addLayout(row);
    // The width shown is looked up in _lanPaper, the map last read back. A tap saves the new
    // width, reloads that map and redraws the cards.
    col->addWidget(new RetailPaperSizePicker(
        PrinterPaper::mmFrom(_lanPaper, printer), [this, printer](int mm) { _setLanPaper(printer, mm); }, _dark,
        retailBorderColor(_dark), c));
    return c;
}

QWidget* RetailPrinterSettings::usbCard(QWidget* parent)
{
    auto* c = card(_dark, parent);
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(look::dpMargins(14, 10, 10, 14));
    col->setSpacing(dpi(10));
    // The saved printer is asked for on every build and not kept in a field, so a rebuild() is
    // enough to show a new choice.
    const auto saved = RetailPrinting::savedUsbPrinter();
    auto* row = new QHBoxLayout;
    row->setSpacing(dpi(10));
    row->addWidget(new IconView(QStringLiteral("receipt"), 22, colour::argb(retail::kDeepEmerald), c));
    // Without a saved printer the hint takes the name's place in regular, muted type and the
    // button reads SELECT; with one, the name is bold and the button reads CHANGE.
    const QString shown = saved ? saved->name : QStringLiteral("Not selected — chosen on first print");
    auto* name = label(shown, look::font(14, saved ? 700 : 400), saved ? text(_dark) : muted(_dark), c);
    name->setObjectName(QStringLiteral("usbPrinterName"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(name->fontMetrics().elidedText(shown, Qt::ElideRight, dpi(_narrow ? 170 : 250)));
    name->setToolTip(shown);
    row->addWidget(name, 1);
    auto* choose =
        textButton(saved ? QStringLiteral("CHANGE") : QStringLiteral("SELECT"), colour::argb(retail::kDeepEmerald), c);
    connect(choose, &QPushButton::clicked, this, [this] { _chooseUsbPrinter(); });
    row->addWidget(choose);
    col->addLayout(row);
    // The picker and the sentence below it both come from _usbMm, so they agree after each
    // rebuild.
    col->addWidget(new RetailPaperSizePicker(
        _usbMm, [this](int mm) { _setUsbPaper(mm); }, _dark, retailBorderColor(_dark), c));
    auto* line = label(usbPaperLine(_usbMm), look::font(12.5), muted(_dark), c, true);
    line->setObjectName(QStringLiteral("usbPaperLine"));
    col->addWidget(line);
    auto* adjust = actionButton(QStringLiteral("ADJUST BILL MARGINS"), QStringLiteral("straighten"),
                                colour::argb(retail::kDeepEmerald), false, _dark, c);
    connect(adjust, &QPushButton::clicked, this, [this] { _adjustMargins(); });
    col->addWidget(adjust);
    return c;
}

QCoro::Task<> RetailPrinterSettings::_addPrinter()
{
    // The settings may be destroyed while the add dialog is open, so the callback reaches them
    // through this guarded pointer and not through this.
    QPointer<RetailPrinterSettings> self(this);
    // The callback and the task are named locals: GCC 12 destroys a temporary
    // with a destructor inside a co_await expression twice (here a QPointer,
    // whose shared count was then freed twice).
    // The add dialog keeps the callback and may close while a call waits.
    OnAdded onAdded = corocallback::owned([self](Json printer) -> QCoro::Task<> {
        // With the settings gone there is no list to extend, and the callback completes without
        // doing anything.
        if (!self)
            co_return;
        QCoro::Task<> adding = self->_added(std::move(printer));
        co_await std::move(adding);
    });
    QCoro::Task<> shown = _showAddPrinter(this, std::move(onAdded));
    co_await shown;
}

// Appends the printer, tells the owner, then saves the list and reads the widths back. The add
// dialog waits for the returned task, so it stays open until that work is done.
QCoro::Task<> RetailPrinterSettings::_added(Json printer)
{
    _printers.push_back(printer);
    // A copy of the list as it stands now goes to both the owner and the save, so a later change
    // to _printers does not alter what is written.
    const Json list = _printers;
    if (_onChange)
        _onChange(list);
    // This is a plain function that returns the task, so the lines above have run before the
    // caller waits. The redraw comes after loadAll(), which lets the new card show the width
    // stored for it.
    return corocallback::whileAlive(this, lanPaperAfter(RetailPrinting::savePrinters(list)),
                                    [this](QMap<QString, int> lanPaper) {
                                        _lanPaper = std::move(lanPaper);
                                        rebuild();
                                    });
}

QCoro::Task<> RetailPrinterSettings::_testPrint(Json printer)
{
    // Taken before the next statement moves the printer away; the message needs the name once the
    // slip has been sent.
    const QString name = printerName(printer);
    return corocallback::whileAlive(this, sendTestSlip(std::move(printer)),
                                    [this, name](std::optional<QString> error) { _showTestResult(name, error); });
}

void RetailPrinterSettings::_showTestResult(const QString& name, const std::optional<QString>& error)
{
    // An error holds the reason, giving "Could not reach printer: " and that text. No error means
    // success, such as "Test sent to Counter", which is then styled white and bold on green.
    FloatingMessage m = error ? FloatingMessage::error(QStringLiteral("Could not reach printer: ") + *error)
                              : FloatingMessage{QStringLiteral("Test sent to ") + name};
    if (!error) {
        m.background = colour::argb(kGreenMessage);
        m.textColor = Qt::white;
        m.bold = true;
    }
    m.durationMs = 4000;
    // The message on screen is taken down first, so after several tests in a row the latest result
    // is not left behind an older one.
    FloatingMessages::hideCurrent(this);
    FloatingMessages::show(this, m);
}

QCoro::Task<> RetailPrinterSettings::_remove(int index)
{
    // The position comes from a card, so it is checked against the list as it is now; one that no
    // longer fits changes nothing.
    if (index < 0 || index >= int(_printers.size()))
        co_return;
    // Later printers move up by one. With three printers, removing position 1 moves the one at 2
    // to 1, while its old card still says 2; that is why the cards are redrawn before the wait.
    _printers.erase(_printers.begin() + index);
    const Json list = _printers;
    if (_onChange)
        _onChange(list);
    rebuild();
    // Nothing after this wait uses the widget, so it may be closed during the save. The list being
    // saved is the coroutine's own copy.
    co_await RetailPrinting::savePrinters(list);
}

QCoro::Task<> RetailPrinterSettings::_setLanPaper(Json printer, int mm)
{
    // The whole map is read back after the save, so the cards show what was stored rather than the
    // tapped value.
    return corocallback::whileAlive(this, lanPaperAfter(PrinterPaper::setForLan(std::move(printer), mm)),
                                    [this](QMap<QString, int> lanPaper) {
                                        _lanPaper = std::move(lanPaper);
                                        rebuild();
                                    });
}

QCoro::Task<> RetailPrinterSettings::_chooseUsbPrinter()
{
    return corocallback::whileAlive(this, RetailPrinting::_pickUsbPrinter(this, false),
                                    [this](std::optional<RetailPrinting::UsbChoice> choice) {
                                        // No choice, or a choice that names no printer, leaves the
                                        // saved one as it was.
                                        if (!choice || !choice->printer)
                                            return;
                                        RetailPrinting::saveUsbPrinter(*choice->printer);
                                        rebuild();
                                    });
}

QCoro::Task<> RetailPrinterSettings::_setUsbPaper(int mm)
{
    return corocallback::whileAlive(this, PrinterPaper::setForUsb(mm), [this, mm] {
        // Set after the save has run, so until then the card keeps the old width. The redraw
        // updates both the picker and the sentence under it.
        _usbMm = mm;
        rebuild();
    });
}

QCoro::Task<> RetailPrinterSettings::_adjustMargins()
{
    // The calibrator gets the USB roll width held at this moment; a later change of roll does not
    // reach a call already made.
    co_await PrinterMarginCalibrator::show(this, _businessName, _usbMm);
}

// --- Add printer --------------------------------------------------------------

QCoro::Task<> RetailPrinterSettings::_showAddPrinter(QWidget* context, OnAdded onAdded, QString nameLabel)
{
    QPointer<QWidget> ctx(context);
    // There is no wait before this point, so one check is enough before the dialog is built.
    if (!RetailPrinting::isShown(ctx))
        co_return;
    const bool dark = theme::isDark();
    const bool narrow = isNarrow(ctx);
    auto* content = new AddPrinterDialog(std::move(onAdded), narrow, dark, std::move(nameLabel));
    auto* shell = shellAround(content, narrow, 360, dark);
    RouteFuture closed = showRetailDialog(ctx, shell);
    // As in showSettings(), a dialog that was not opened is deleted here, and the call ends at
    // once.
    if (!closed.isValid()) {
        delete shell;
        co_return;
    }
    co_await closed;
}

AddPrinterDialog::AddPrinterDialog(RetailPrinterSettings::OnAdded onAdded, bool narrow, bool dark, QString nameLabel)
    : _onAdded(std::move(onAdded)), _dark(dark)
{
    setObjectName(QStringLiteral("AddPrinterDialog"));
    Q_UNUSED(narrow);
    // The restaurant's printer list opens it too: there it wears the restaurant's red, not the retail green.
    const bool restaurantSkin = ShopSession::storedAccount().restaurant;
    const QColor accent = colour::argb(restaurantSkin ? kAddPrinterRestaurantRed : retail::kDeepEmerald);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 12));
    col->setSpacing(dpi(12));
    col->addWidget(label(QStringLiteral("Add Printer"), look::font(20, 800), text(dark), this));
    // Makes a field, adds it to the column and returns it, so the order of the calls below is the
    // order on screen. The accent colours the label in both skins, but the focused border only in
    // the restaurant's.
    auto field = [&](const QString& name, const QString& start) {
        RetailFieldOptions o;
        o.dense = true;
        o.label = name;
        FieldDecoration d = retailFieldDecoration(dark, o);
        d.labelColor = accent;
        if (restaurantSkin)
            d.focusedBorder = accent;
        auto* f = new TextField(d, this);
        f->setText(start);
        f->setAccessibleName(name);
        col->addWidget(f);
        return f;
    };
    // An empty nameLabel, the default argument, selects the retail wording.
    _name = field(nameLabel.isEmpty() ? QStringLiteral("Printer Name (e.g. Counter)") : nameLabel, QString());
    _ip = field(QStringLiteral("IP Address"), QString());
    _port = field(QStringLiteral("Port"), QString::fromLatin1(PrinterAddress::kDefaultPort));
    // This is only a hint to on-screen keyboards. Letters can still be typed or pasted, so _save()
    // checks the port as well.
    _port->setInputMethodHints(Qt::ImhDigitsOnly);
    _problem = label(QString(), look::font(12.5, 600), colour::argb(0xFFE11D48), this, true);
    _problem->setObjectName(QStringLiteral("addPrinterProblem"));
    // Hidden until _save() finds a problem; problemText() relies on this to tell whether there is
    // a message.
    _problem->hide();
    col->addWidget(_problem);
    col->addWidget(label(QStringLiteral("Paper size"), look::font(12.5, 700), muted(dark), this));
    // The picker reports taps; the dialog keeps the width and shows it.
    const auto choose = [this](int mm) {
        // _picker is reached through this when a tap comes, because it is not yet assigned when
        // the lambda is made. _mm starts at 80, so saving without a tap stores 80.
        _mm = mm;
        _picker->setSelected(mm);
    };
    _picker = restaurantSkin ? new PaperSizePicker(_mm, choose, dark, this)
                             : new RetailPaperSizePicker(_mm, choose, dark, retailBorderColor(dark), this);
    col->addWidget(_picker);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = textButton(QStringLiteral("CANCEL"), muted(dark), this);
    connect(cancel, &QPushButton::clicked, this, [this] { Navigator::popOnce(this); });
    auto* save = textButton(QStringLiteral("SAVE"), accent, this);
    save->setObjectName(QStringLiteral("addPrinterSave"));
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    actions->addWidget(cancel);
    actions->addWidget(save);
    col->addLayout(actions);
    // Enter in any of the three fields saves, just like the SAVE button.
    for (TextField* f : {_name, _ip, _port})
        connect(f, &QLineEdit::returnPressed, this, [this] { _save(); });
}

// isVisible() is also false while the dialog around the label is not shown, so the text is empty
// then too, whatever was set.
QString AddPrinterDialog::problemText() const { return _problem->isVisible() ? _problem->text() : QString(); }

// Checks the fields, saves the paper, hands the printer to the callback and then closes the
// dialog. A failed check leaves the dialog open with what was typed.
QCoro::Task<> AddPrinterDialog::_save()
{
    // A second tap or Enter while the first save is still waiting would otherwise add the same
    // printer twice.
    if (_saving)
        co_return;
    // A name or address of spaces alone counts as empty. Nothing is saved and the message line
    // stays as it is.
    if (_name->text().trimmed().isEmpty() || _ip->text().trimmed().isEmpty())
        co_return;
    if (const auto problem = PrinterAddress::problem(_ip->text(), _port->text())) {
        _problem->setText(*problem);
        _problem->show();
        co_return;
    }
    _problem->hide();
    // Set before the work starts, so it already guards against a second call when control returns
    // to the event loop.
    _saving = true;
    const Json printer = PrinterAddress::newPrinter(_name->text(), _ip->text(), _port->text());
    // The callback and the width are copied into the coroutine, which can therefore finish without
    // reading this dialog's fields.
    QCoro::Task<> saving = corocallback::whileAlive(this, saveNewPrinter(printer, _mm, _onAdded), [this] {
        _saving = false;
        // Closes with the value true, which CANCEL does not pass. It comes after the callback has
        // completed, so the list behind is up to date by then.
        Navigator::popOnce(this, true);
    });
    co_await std::move(saving);
}
