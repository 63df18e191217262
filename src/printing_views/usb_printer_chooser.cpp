/*
 * Shows a panel of printers to pick from and turns the tap into a UsbPrinterChoice::Choice. open()
 * pushes the panel as a route and waits; a tapped row calls choose(), which closes the route with
 * the row's position, and open() maps that number back to a printer. Position -1 stands for the
 * system dialog, and closing without a value means that nothing was chosen. registerOpener() gives
 * open() to UsbPrinterChoice, which then reaches the panel through that callback.
 */
#include "printing_views/usb_printer_chooser.h"

#include "look/navigator.h"
#include "look/see_through_scroll.h"
#include "look/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The panel's colours in the look in force: its own text colours, so the
// application palette of the other look never shows through.
struct ChooserColours {
    QColor panel, title, detail, hover, divider, external;
    // Reads the theme at the moment of the call. The panel and its rows keep the colours they were
    // built with. Hover is a thin veil over the panel: white at 20 of 255, about 8%, in the dark
    // look and black at 12 of 255, about 5%, in the light one.
    static ChooserColours now()
    {
        const theme::ColorScheme& c = theme::current().scheme;
        if (theme::isDark())
            return {c.surfaceContainerHigh, c.onSurface, QColor(0xFFB6C2CF), QColor(255, 255, 255, 20),
                    c.outlineVariant, QColor(0xFFD1D5DB)};
        return {Qt::white, QColor(0xFF111827), QColor(0xFF4B5563), QColor(0, 0, 0, 12), QColor(0xFFE5E7EB),
                QColor(0xFF374151)};
    }
};

// name() writes the colour as #rrggbb and leaves the alpha out, so QColor(0xFF111827) gives
// "color: #111827;".
QString usbChooserInk(const QColor& c) { return QStringLiteral("color: %1;").arg(c.name()); }

// A tappable row: a small printer drawing, a title and an optional subtitle.
class ChooserRow : public QWidget {
    Q_OBJECT
public:
    ChooserRow(const QString& title, const QString& subtitle, QColor iconColour, bool external, QWidget* parent)
        : QWidget(parent), _iconColour(iconColour), _external(external), _hover(ChooserColours::now().hover)
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() needs that to
        // draw and clear the hover veil.
        setAttribute(Qt::WA_Hover);
        auto* lay = new QHBoxLayout(this);
        // The left margin of 44 keeps the texts clear of the icon, which paintEvent() draws from
        // 14 to 34.
        lay->setContentsMargins(44, 8, 12, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const ChooserColours colours = ChooserColours::now();
        auto* t = new QLabel(title, this);
        t->setStyleSheet(usbChooserInk(colours.title));
        QFont f = t->font();
        f.setWeight(QFont::DemiBold);
        t->setFont(f);
        texts->addWidget(t);
        if (!subtitle.isEmpty()) {
            auto* s = new QLabel(subtitle, this);
            s->setStyleSheet(usbChooserInk(colours.detail));
            texts->addWidget(s);
        }
        lay->addLayout(texts, 1);
        setMinimumHeight(48);
    }

Q_SIGNALS:
    // A class with signals defined in a .cpp needs its moc file included there, which is why the
    // include at the end has to stay.
    void clicked();

protected:
    // The click counts on release and only inside the row, so a press that slides off before
    // letting go chooses nothing.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            Q_EMIT clicked();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), _hover);
        // A 20 by 20 square centred in the height: in a row 48 high it runs from 14 to 34. The
        // drawings below are placed relative to it, so they move with taller rows.
        const QRectF icon(14, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(_iconColour, 1.6));
        p.setBrush(Qt::NoBrush);
        if (_external) {
            // A box with an arrow leaving it.
            p.drawRoundedRect(icon.adjusted(1, 4, -4, -1), 2, 2);
            // The shaft runs from just below the centre to the top right corner, where two strokes
            // of 6 form the head. The box stops 4 short of the top and right edges to leave room
            // for it.
            p.drawLine(QPointF(icon.center().x(), icon.center().y() + 1), QPointF(icon.right(), icon.top()));
            p.drawLine(QPointF(icon.right() - 6, icon.top()), QPointF(icon.right(), icon.top()));
            p.drawLine(QPointF(icon.right(), icon.top()), QPointF(icon.right(), icon.top() + 6));
            return;
        }
        // A printer: paper on top, body, output tray.
        p.drawRect(QRectF(icon.left() + 5, icon.top() + 1, 10, 5));
        // The body spans 6 to 14 of the square's height and the tray 11 to 18, so the tray
        // overlaps the body's lower edge.
        p.drawRoundedRect(QRectF(icon.left() + 1, icon.top() + 6, 18, 8), 2, 2);
        p.drawRect(QRectF(icon.left() + 5, icon.top() + 11, 10, 7));
    }

private:
    QColor _iconColour;
    bool _external;
    QColor _hover;
};

}  // namespace

UsbPrinterChooser::UsbPrinterChooser(const QList<PrinterInfo>& printers, bool offerSystemDialog, QWidget* parent)
    : QWidget(parent), _printers(printers)
{
    // Lets the panel take keyboard focus, without which Escape would not reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("chooserPanel"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so. The #chooserPanel selector keeps the background and rounding off the child
    // widgets.
    setAttribute(Qt::WA_StyledBackground);
    const ChooserColours colours = ChooserColours::now();
    setStyleSheet(QStringLiteral("#chooserPanel { background: %1; border-radius: 16px; }").arg(colours.panel.name()));
    setFixedWidth(360);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 18, 20, 12);
    lay->setSpacing(8);

    auto* title = new QLabel(UsbPrinterChoice::title(), this);
    title->setStyleSheet(usbChooserInk(colours.title));
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    lay->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area and the list inside it are see-through, so the panel's colour shows behind
    // the rows.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The text is told whether the system dialog is offered, since that row can still follow below
    // an empty list.
    if (printers.isEmpty()) {
        auto* empty = new QLabel(UsbPrinterChoice::emptyText(offerSystemDialog), list);
        empty->setWordWrap(true);
        empty->setStyleSheet(usbChooserInk(colours.detail));
        empty->setContentsMargins(0, 4, 0, 8);
        rows->addWidget(empty);
    }
    for (int i = 0; i < printers.size(); ++i)
        rows->addWidget(printerRow(printers[i], i));
    if (offerSystemDialog) {
        auto* line = new QFrame(list);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(usbChooserInk(colours.divider));
        rows->addWidget(line);
        auto* sys = new ChooserRow(UsbPrinterChoice::systemDialogText(), QString(), colours.external, true, list);
        // Real positions start at 0, so -1 cannot be mistaken for a printer; open() reads it as
        // the system dialog.
        connect(sys, &ChooserRow::clicked, this, [this] { choose(-1); });
        rows->addWidget(sys);
    }
    // Takes up the spare height, so a few rows stay together at the top.
    rows->addStretch(1);
    look::setSeeThroughWidget(scroll, list);
    lay->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(UsbPrinterChoice::cancelText(), this);
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("QPushButton { %1 background: transparent; border: none; padding: 6px 12px; "
                                         "font-weight: 600; }")
                              .arg(usbChooserInk(theme::isDark() ? QColor(0xFF6EE7B7) : QColor(0xFF047857))));
    // Closes without a value, which open() tells apart from every tapped row.
    connect(cancel, &QPushButton::clicked, this, [this] { Navigator::popOnce(this); });
    actions->addWidget(cancel);
    lay->addLayout(actions);
}

// The icon is green for an available printer and grey for another, but the grey row can be tapped
// just the same.
QWidget* UsbPrinterChooser::printerRow(const PrinterInfo& p, int index)
{
    const QColor icon = p.isAvailable ? QColor(0xFF10B981) : QColor(0xFF9CA3AF);
    // Created as a child of the panel; adding it to the layout moves it into the scrolled list.
    auto* row = new ChooserRow(p.name, UsbPrinterChoice::detailOf(p), icon, false, this);
    connect(row, &ChooserRow::clicked, this, [this, index] { choose(index); });
    return row;
}

void UsbPrinterChooser::choose(int index) { Navigator::popOnce(this, index); }

// Escape does the same as the cancel button. Other keys go to the base class, so they can still
// travel on to the parent.
void UsbPrinterChooser::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        Navigator::popOnce(this);
    else
        QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<UsbPrinterChoice::Choice>>
UsbPrinterChooser::open(QPointer<QObject> context, QList<PrinterInfo> printers, bool offerSystemDialog)
{
    // The context may be null or no widget at all. The cast then gives null and the root navigator
    // is used; without that one either, the call ends with no choice.
    auto* view = qobject_cast<QWidget*>(context.data());
    Navigator* nav = view ? Navigator::of(view) : nullptr;
    if (!nav)
        nav = Navigator::root();
    if (!nav)
        co_return std::nullopt;
    // The panel gets the list by reference, while this coroutine keeps its own copy for looking up
    // the printer after the wait.
    auto* chooser = new UsbPrinterChooser(printers, offerSystemDialog);
    // The panel in the middle, as tall as its content within the window.
    RouteOptions options = RouteOptions::dialog(QColor(0, 0, 0, 102), true);
    options.name = QStringLiteral("usb_printer_chooser");
    options.insets = QMargins(0, 24, 0, 24);
    RouteFuture closed = nav->pushRoute(chooser, options);
    const QVariant picked = co_await closed;
    // Has to come before toInt(): an invalid QVariant converts to 0, so a cancelled dialog would
    // otherwise pick the first printer.
    if (!picked.isValid())
        co_return std::nullopt;
    const int index = picked.toInt();
    // A Choice without a printer stands for the system dialog and differs from nullopt, which
    // means cancelled.
    if (index < 0)
        co_return UsbPrinterChoice::Choice{};
    // at() must not be called beyond the end: with three printers, 2 is the last position accepted
    // and 3 gives no choice.
    if (index >= printers.size())
        co_return std::nullopt;
    co_return UsbPrinterChoice::Choice{printers.at(index)};
}

// Has to run before UsbPrinterChoice can open this panel. The callback captures nothing, so it
// does not depend on the life of any object.
void UsbPrinterChooser::registerOpener()
{
    UsbPrinterChoice::setOpener([](QPointer<QObject> context, QList<PrinterInfo> printers, bool offerSystemDialog) {
        return open(context, std::move(printers), offerSystemDialog);
    });
}

#include "usb_printer_chooser.moc"
