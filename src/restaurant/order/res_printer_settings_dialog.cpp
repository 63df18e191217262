/*
 * Shows and changes where kitchen tickets and bills print and on what paper. loadWorking gathers
 * the stored values into a Working before the dialog exists, and rebuild draws the printer list
 * and the USB section from that copy and from the settings object's printers. An action that
 * changes a setting stores the new value first, then brings _w up to date and calls rebuild, which
 * replaces the old rows. These waits are tied to the dialog through corocallback::whileAlive, as
 * it can close while a store is still running. The state is held by reference and must outlive the
 * dialog, while the settings sit in a QPointer and may go first.
 */
#include "restaurant/order/res_printer_settings_dialog.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/see_through_scroll.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "platform/printer_service.h"
#include "printing/kot_default_printer.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "printing/usb_kot_printer.h"
#include "printing_views/paper_size_picker.h"
#include "printing_views/print_view_parts.h"
#include "printing_views/printer_margin_calibrator.h"
#include "printing/printer_settings.h"
#include "printing_views/retail_printer_settings.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/order/order_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace orderdialogs;

namespace {
constexpr quint32 kResPrinterSettingsDialogRed = 0xFFE53935;
constexpr quint32 kResPrinterSettingsDialogAccent = 0xFFE5303B;
constexpr quint32 kMuted = 0xFF6B7079;  // 3:1 or more on the dialog in both looks

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A mid grey at alpha 60 of 255, about 24 percent, shows faintly on a light and on a dark
    // surface alike, so the line needs no look of its own.
    line->setStyleSheet(QStringLiteral("color:rgba(128,128,128,60);"));
    return line;
}

// Empties a layout but keeps the layout itself, so rebuild can fill it again. Nested layouts are
// emptied first by the recursion.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // deleteLater and not delete: rebuild can be reached from a click or toggle of a widget in
        // this very row, and that widget has to last until its signal handler has returned.
        if (item->widget())
            item->widget()->deleteLater();
        else if (item->layout())
            clearLayout(item->layout());
        // For a widget this frees just the layout's wrapper around it. For a nested layout the
        // item is the layout itself, so it goes here, after its contents.
        delete item;
    }
}

// The values the dialog opens with.
QCoro::Task<ResPrinterSettingsDialog::Working> loadWorking(bool compact)
{
    // The reads run one after another and the dialog is made from the finished struct, so it opens
    // with its values complete and needs no loading state.
    ResPrinterSettingsDialog::Working w;
    w.compact = compact;
    w.lanPaper = co_await PrinterPaper::loadAll();
    const PaperSize usb = co_await PrinterPaper::forUsb();
    w.usbMm = usb.mm();
    w.usbName = PrinterSettings::usbPrinterName();
    w.usbKot = co_await UsbKotPrinter::isEnabled();
    w.defaultId = co_await KotDefaultPrinter::get();
    co_return w;
}

// Turns the route's future into a task, so that both ways out of the opening code return the same
// type. An invalid future has nothing to wait for and completes at once.
QCoro::Task<> awaitRoute(RouteFuture f)
{
    if (f.isValid())
        co_await f;
}

// A step on the printers, then every network printer's paper read back.
QCoro::Task<QMap<QString, int>> lanPaperAfter(QCoro::Task<> step)
{
    // A QCoro task starts when it is called, so the step is already under way here. Waiting for it
    // before the read makes the map include what the step stored.
    co_await std::move(step);
    co_return co_await PrinterPaper::loadAll();
}

// A step on the printers, then the default kitchen printer read back.
QCoro::Task<std::optional<QString>> defaultAfter(QCoro::Task<> step)
{
    // The same order as in lanPaperAfter: the id is read after the step has finished, otherwise
    // the old default could come back.
    co_await std::move(step);
    co_return co_await KotDefaultPrinter::get();
}
}  // namespace

QCoro::Task<> ResPrinterSettingsDialog::_showPrinterSettings(QWidget* context, ResPosScreenState& state,
                                                             ResPrinterSettings& settings)
{
    const QWidget* top = context ? context->window() : nullptr;
    // The limit belongs to the compact side: a window 600 logical pixels wide is compact, one of
    // 601 is not. Without a context the dialog takes its fixed width.
    const bool compact = top && look::logical(top->width()) <= 600;
    QPointer<ResPrinterSettings> owner(&settings);
    QCoro::Task<Working> loading = loadWorking(compact);
    return corocallback::whileAlive(context, std::move(loading), [context, &state, owner](Working w) {
        // Loading takes time, so both are checked again before anything is built. The owner comes
        // first: if it is gone, the state is not touched at all.
        if (!owner || !state.mounted)
            return corocallback::done();
        auto* dialog = new ResPrinterSettingsDialog(state, *owner, std::move(w), theme::isDark());
        return awaitRoute(pushDialog(context, dialog, true, QStringLiteral("res_printer_settings")));
    });
}

ResPrinterSettingsDialog::ResPrinterSettingsDialog(ResPosScreenState& state, ResPrinterSettings& settings,
                                                   Working working, bool dark)
    : s(state), _settings(&settings), _w(std::move(working)), _dark(dark)
{
    setObjectName(QStringLiteral("res-printer-settings"));
    // The card paints the dialog's surface behind these children.
    auto* card = dialogCard(dark);
    card->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // A compact dialog gets no width of its own here. The height is fixed in both cases, so a long
    // printer list scrolls and does not stretch the dialog.
    if (!_w.compact)
        setFixedWidth(look::dpi(400));
    setFixedHeight(look::dpi(516));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(18, 16, 18, 12));
    col->setSpacing(look::dpi(8));

    auto* title = new QHBoxLayout;
    title->addWidget(dialogText(QStringLiteral("Printer Settings"), 18, 800, dialogTextColour(dark), card), 1);
    auto* add = printviews::iconButton(QStringLiteral("add_circle"), colour::argb(kResPrinterSettingsDialogAccent),
                                       QStringLiteral("Add printer"), card, 26);
    // The handler drops the returned task. A QCoro task runs on without its handle, so the work
    // still completes; the other buttons rely on this too.
    connect(add, &QToolButton::clicked, this, [this] { _showAddPrinterModal(); });
    title->addWidget(add);
    col->addLayout(title);
    col->addWidget(dialogText(QStringLiteral("KOT / NETWORK PRINTERS"), 11, 800, colour::argb(kMuted), card));

    auto* area = new QScrollArea(card);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, look::dpi(4), 0);
    b->setSpacing(look::dpi(6));
    // This layout and _usb below are the two parts that rebuild empties. The headings and the
    // divider lie outside them and are built once.
    _list = new QVBoxLayout;
    _list->setSpacing(look::dpi(6));
    b->addLayout(_list);
    b->addWidget(divider(body));
    b->addWidget(dialogText(QStringLiteral("USB / BILL PRINTER"), 11, 800, colour::argb(kMuted), body));
    _usb = new QVBoxLayout;
    _usb->setSpacing(look::dpi(8));
    b->addLayout(_usb);
    b->addStretch(1);
    look::setSeeThroughWidget(area, body);
    col->addWidget(area, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = dialogButton(QStringLiteral("CLOSE"), kResPrinterSettingsDialogRed, false, card);
    connect(close, &QPushButton::clicked, this, [this] { Navigator::popOnce(this); });
    actions->addWidget(close);
    col->addLayout(actions);
    if (_settings)
        connect(_settings, &ResPrinterSettings::printersChanged, this, &ResPrinterSettingsDialog::rebuild);
    // Has to come last: rebuild fills _list and _usb, and finds the parent for the new rows
    // through _list, which has one only once it sits in the body's layout.
    rebuild();
}

void ResPrinterSettingsDialog::rebuild()
{
    clearLayout(_list);
    QWidget* host = _list->parentWidget();
    // Stands in for the printers once the settings object is gone, so the dialog then shows the
    // empty text.
    static const Json none = Json::array();
    const Json& printers = _settings ? _settings->printers() : none;
    if (printers.empty()) {
        auto* none = dialogText(QStringLiteral("No printers added."), 13, 600, colour::argb(kMuted), host);
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(look::dpi(60));
        _list->addWidget(none);
    }
    for (int i = 0; i < int(printers.size()); ++i) {
        // Lines go between rows, not around them: three printers get two lines, a single one gets
        // none.
        if (i > 0)
            _list->addWidget(divider(host));
        _list->addWidget(printerRow(printers[size_t(i)], i, host));
    }
    clearLayout(_usb);
    _usb->addWidget(usbSection(host));
}

QWidget* ResPrinterSettingsDialog::printerRow(const Json& entry, int index, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("res-printer-row"));
    auto* col = new QVBoxLayout(row);
    col->setContentsMargins(0, look::dpi(4), 0, look::dpi(4));
    col->setSpacing(look::dpi(6));
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(dialogText(json::textOf(json::member(entry, "name")), 14, 800, dialogTextColour(_dark), row));
    names->addWidget(dialogText(json::textOf(json::member(entry, "ip")) + QLatin1Char(':') +
                                    json::textOf(json::member(entry, "port")),
                                12, 500, colour::argb(kMuted), row));
    top->addLayout(names, 1);
    auto* remove = printviews::iconButton(QStringLiteral("delete"), colour::argb(kResPrinterSettingsDialogRed),
                                          QStringLiteral("Delete printer"), row);
    // Deleting goes by position, not by entry. The index stays right because printersChanged leads
    // to rebuild, which numbers fresh rows.
    connect(remove, &QToolButton::clicked, this, [this, index] { _delete(index); });
    top->addWidget(remove);
    col->addLayout(top);
    // The callbacks below run long after this call, when the list behind the reference may have
    // changed, so they hold their own copy of the entry.
    const Json copy = entry;
    col->addWidget(new PaperSizePicker(
        PrinterPaper::mmFrom(_w.lanPaper, entry), [this, copy](int mm) { _setLanPaper(copy, mm); }, _dark, row));
    // With no default stored the optional is empty and no row is marked.
    const bool isDefault = _w.defaultId && *_w.defaultId == KotDefaultPrinter::idOf(entry);
    auto* toggle = new DefaultPrinterToggle(
        isDefault, _dark, [this, copy] { _toggleDefault(copy); }, row);
    col->addWidget(toggle, 0, Qt::AlignLeft);
    return row;
}

QWidget* ResPrinterSettingsDialog::usbSection(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(look::dpi(8));
    auto* row = new QHBoxLayout;
    row->addWidget(new IconView(QStringLiteral("usb"), 20, colour::argb(kResPrinterSettingsDialogAccent), box));
    const QString shown = _w.usbName.value_or(QStringLiteral("Not selected — chosen on first print"));
    auto* name = dialogText(shown, 13, _w.usbName ? 700 : 500, dialogTextColour(_dark), box);
    name->setObjectName(QStringLiteral("usbPrinterName"));
    // With the Ignored policy a long printer name does not widen the row. The text is cut to 220
    // design pixels instead, and the tooltip keeps the full name.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(name->fontMetrics().elidedText(shown, Qt::ElideRight, look::dpi(220)));
    name->setToolTip(shown);
    row->addWidget(name, 1);
    auto* choose = dialogButton(_w.usbName ? QStringLiteral("CHANGE") : QStringLiteral("SELECT"),
                                kResPrinterSettingsDialogAccent, false, box);
    choose->setObjectName(QStringLiteral("usbChoose"));
    connect(choose, &QPushButton::clicked, this, [this] { _chooseUsbPrinter(); });
    row->addWidget(choose);
    col->addLayout(row);
    col->addWidget(new PaperSizePicker(
        _w.usbMm, [this](int mm) { _setUsbPaper(mm); }, _dark, box));
    auto* line = dialogText(RetailPrinterSettings::usbPaperLine(_w.usbMm), 12, 500, colour::argb(kMuted), box);
    line->setObjectName(QStringLiteral("usbPaperLine"));
    line->setWordWrap(true);
    col->addWidget(line);

    auto* kotRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(dialogText(QStringLiteral("Print KOT on this printer"), 13, 700, dialogTextColour(_dark), box));
    auto* sub = dialogText(_w.usbKot ? QStringLiteral("KOT and bill both print here")
                                     : QStringLiteral("KOT goes to the network (IP) printers"),
                           12, 500, colour::argb(kMuted), box);
    sub->setObjectName(QStringLiteral("usbKotSubtitle"));
    texts->addWidget(sub);
    kotRow->addLayout(texts, 1);
    auto* sw = new printviews::ToggleSwitch(colour::argb(kResPrinterSettingsDialogAccent), box);
    sw->setObjectName(QStringLiteral("usbKotSwitch"));
    // Set before the signal is connected. With usbKot true, setChecked emits toggled; a connected
    // handler would store the value again and rebuild, making a new switch that does the same.
    sw->setChecked(_w.usbKot);
    connect(sw, &QAbstractButton::toggled, this, [this](bool on) { _setUsbKot(on); });
    kotRow->addWidget(sw);
    col->addLayout(kotRow);

    auto* adjust = printviews::actionButton(QStringLiteral("ADJUST BILL MARGINS"), QStringLiteral("straighten"),
                                            colour::argb(kResPrinterSettingsDialogAccent), false, _dark, box);
    connect(adjust, &QPushButton::clicked, this, [this] { _adjustMargins(); });
    col->addWidget(adjust);
    return box;
}

QCoro::Task<> ResPrinterSettingsDialog::_showAddPrinterModal()
{
    QPointer<ResPrinterSettingsDialog> self(this);
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame, so
    // self and settings can be read after a wait only while that object lives.
    QPointer<ResPrinterSettings> settings = _settings;
    // The add dialog has stored the paper; the list and the server follow here,
    // even when this dialog has closed meanwhile.
    // The add dialog keeps the callback and may close while a call waits.
    RetailPrinterSettings::OnAdded onAdded = corocallback::owned([self, settings](Json printer) -> QCoro::Task<> {
        if (!settings)
            co_return;
        // The add starts here, before the dialog's lifetime comes into play. Just the redraw with
        // the new paper map depends on the dialog still being there.
        QCoro::Task<QMap<QString, int>> adding = lanPaperAfter(settings->addPrinter(std::move(printer)));
        QCoro::Task<> shown =
            corocallback::whileAlive(self.data(), std::move(adding), &ResPrinterSettingsDialog::_lanPaperRead);
        co_await std::move(shown);
    });
    QCoro::Task<> shown =
        RetailPrinterSettings::_showAddPrinter(this, std::move(onAdded), QStringLiteral("Printer Name (e.g. Kitchen)"));
    co_await shown;
}

void ResPrinterSettingsDialog::_lanPaperRead(QMap<QString, int> lanPaper)
{
    // The map is replaced whole, not merged, so a printer missing from the fresh read leaves no
    // old size behind.
    _w.lanPaper = std::move(lanPaper);
    rebuild();
}

void ResPrinterSettingsDialog::_defaultRead(std::optional<QString> id)
{
    _w.defaultId = std::move(id);
    rebuild();
}

QCoro::Task<> ResPrinterSettingsDialog::_setLanPaper(Json entry, int mm)
{
    // The picked size is not written to _w directly: it is stored, all sizes are read back, and
    // _lanPaperRead redraws. The picker therefore shows what was stored.
    return corocallback::whileAlive(this, lanPaperAfter(PrinterPaper::setForLan(std::move(entry), mm)),
                                    &ResPrinterSettingsDialog::_lanPaperRead);
}

QCoro::Task<> ResPrinterSettingsDialog::_toggleDefault(Json entry)
{
    if (!_settings)
        return corocallback::done();
    // The dialog does not work out whether the tap set or cleared the default. It takes the id
    // read back afterwards, and an empty one unmarks all rows.
    return corocallback::whileAlive(this, defaultAfter(_settings->toggleDefault(std::move(entry))),
                                    &ResPrinterSettingsDialog::_defaultRead);
}

QCoro::Task<> ResPrinterSettingsDialog::_delete(int index)
{
    if (!_settings)
        return corocallback::done();
    // The default is read back because the deleted printer may have been the one that held it.
    return corocallback::whileAlive(this, defaultAfter(_settings->deletePrinter(index)),
                                    &ResPrinterSettingsDialog::_defaultRead);
}

QCoro::Task<> ResPrinterSettingsDialog::_chooseUsbPrinter()
{
    return corocallback::whileAlive(this, Printers::service().pickPrinter(this),
                                    [this](std::optional<PrinterInfo> picked) {
                                        // A pick that yields no printer leaves the stored one and
                                        // the shown name as they are.
                                        if (!picked)
                                            return;
                                        RetailPrinting::saveUsbPrinter(*picked);
                                        _w.usbName = picked->name;
                                        rebuild();
                                    });
}

QCoro::Task<> ResPrinterSettingsDialog::_setUsbPaper(int mm)
{
    // _w follows after the store has finished. The rebuild then redraws the picker and the paper
    // line from the new width, which _adjustMargins also passes on.
    return corocallback::whileAlive(this, PrinterPaper::setForUsb(mm), [this, mm] {
        _w.usbMm = mm;
        rebuild();
    });
}

QCoro::Task<> ResPrinterSettingsDialog::_setUsbKot(bool on)
{
    // The rebuild makes a new switch from the stored value and changes the line beneath its title
    // to match.
    return corocallback::whileAlive(this, UsbKotPrinter::setEnabled(on), [this, on] {
        _w.usbKot = on;
        rebuild();
    });
}

QCoro::Task<> ResPrinterSettingsDialog::_adjustMargins()
{
    const Json& name = json::member(s.shopData.businessDetails(), "name");
    // A null name becomes an empty optional, so the calibrator can tell a missing business name
    // from a text.
    const std::optional<QString> business = name.is_null() ? std::nullopt : std::optional<QString>(json::textOf(name));
    co_await PrinterMarginCalibrator::show(this, business, _w.usbMm);
}
