/*
 * Shows a panel for choosing a printer over a dimmed window and reports the outcome once. The
 * constructor builds the rows, covers the window and shows itself, so creating the object is
 * enough to open it. Rows, the cancel button, Escape and a press beside the panel all end in
 * close(), which emits closed() and schedules the deletion. An event filter on the window keeps
 * the cover at the window's size.
 */
#include "printing/usb_printer_chooser.h"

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
#include <algorithm>

namespace {

// A tappable row: a small printer drawing, a title and an optional subtitle.
class ChooserRow : public QWidget {
    Q_OBJECT
public:
    // The title and subtitle are child labels, but the icon is painted by paintEvent(). The left
    // margin of 44 keeps the texts clear of it, as it covers x from 14 to 34.
    ChooserRow(const QString& title, const QString& subtitle, QColor iconColour, bool external, QWidget* parent)
        : QWidget(parent), _iconColour(iconColour), _external(external)
    {
        setCursor(Qt::PointingHandCursor);
        // Repaints the row when the mouse enters or leaves, which the highlight in paintEvent()
        // depends on.
        setAttribute(Qt::WA_Hover);
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(44, 8, 12, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = new QLabel(title, this);
        QFont f = t->font();
        f.setWeight(QFont::DemiBold);
        t->setFont(f);
        texts->addWidget(t);
        if (!subtitle.isEmpty()) {
            auto* s = new QLabel(subtitle, this);
            s->setStyleSheet(QStringLiteral("color: #6B7280;"));
            texts->addWidget(s);
        }
        lay->addLayout(texts, 1);
        setMinimumHeight(48);
    }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Counts as a click only if the button is let go inside the row, so sliding off before
        // release cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            Q_EMIT clicked();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), QColor(0, 0, 0, 12));
        // A square of 20 centred on the row's height: in a row 48 high it spans y from 14 to 34.
        const QRectF icon(14, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(_iconColour, 1.6));
        p.setBrush(Qt::NoBrush);
        if (_external) {
            // A box with an arrow leaving it.
            p.drawRoundedRect(icon.adjusted(1, 4, -4, -1), 2, 2);
            p.drawLine(QPointF(icon.center().x(), icon.center().y() + 1), QPointF(icon.right(), icon.top()));
            p.drawLine(QPointF(icon.right() - 6, icon.top()), QPointF(icon.right(), icon.top()));
            p.drawLine(QPointF(icon.right(), icon.top()), QPointF(icon.right(), icon.top() + 6));
            return;
        }
        // A printer: paper on top, body, output tray.
        p.drawRect(QRectF(icon.left() + 5, icon.top() + 1, 10, 5));
        p.drawRoundedRect(QRectF(icon.left() + 1, icon.top() + 6, 18, 8), 2, 2);
        p.drawRect(QRectF(icon.left() + 5, icon.top() + 11, 10, 7));
    }

private:
    QColor _iconColour;
    bool _external;
};

} // namespace

QList<PrinterInfo> UsbPrinterChooser::sorted(QList<PrinterInfo> printers)
{
    // Every comparison looks at the default flag before the name, which keeps the order consistent
    // as std::stable_sort requires. Printers equal in both stay in their given order.
    std::stable_sort(printers.begin(), printers.end(), [](const PrinterInfo& a, const PrinterInfo& b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return printers;
}

UsbPrinterChooser::UsbPrinterChooser(QWidget* window, const QList<PrinterInfo>& printers, bool offerSystemDialog)
    : QWidget(window), _panel(new QFrame(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    _panel->setObjectName(QStringLiteral("chooserPanel"));
    // The selector names the panel, so the white background and round corners do not spread to the
    // labels and buttons inside it.
    _panel->setStyleSheet(QStringLiteral("#chooserPanel { background: white; border-radius: 16px; }"));
    _panel->setFixedWidth(360);
    auto* lay = new QVBoxLayout(_panel);
    lay->setContentsMargins(20, 18, 20, 12);
    lay->setSpacing(8);

    auto* title = new QLabel(tr("Select Printer"), _panel);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    lay->addWidget(title);

    auto* scroll = new QScrollArea(_panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (printers.isEmpty()) {
        auto* empty = new QLabel(offerSystemDialog
                                     ? tr("No printers were found on this computer. Use the system print "
                                          "dialog to choose or add one.")
                                     : tr("No printers were found on this computer. Add the printer in the "
                                          "system settings first."),
                                 list);
        empty->setWordWrap(true);
        empty->setContentsMargins(0, 4, 0, 8);
        rows->addWidget(empty);
    }
    // Sorted here too, so the caller may pass the list in any order.
    for (const PrinterInfo& p : sorted(printers))
        rows->addWidget(printerRow(p));
    if (offerSystemDialog) {
        auto* line = new QFrame(list);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
        rows->addWidget(line);
        auto* sys = new ChooserRow(tr("System print dialog…"), QString(), QColor(0xFF374151), true, list);
        // A Choice without a printer stands for the system dialog, whereas nullopt stands for
        // cancelled. The two must stay distinct for the receiver of closed().
        connect(sys, &ChooserRow::clicked, this, [this] { close(Choice{}); });
        rows->addWidget(sys);
    }
    // Takes up spare height, so that a few rows stay together at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    lay->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(tr("CANCEL"), _panel);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    actions->addWidget(cancel);
    lay->addLayout(actions);

    // A child widget does not follow its parent's size by itself, so the window's resizes are
    // watched in eventFilter().
    window->installEventFilter(this);
    setGeometry(window->rect());
    // A hidden widget gets its resize event only once it is shown, so the panel is placed by hand
    // before that.
    placePanel();
    raise();
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    show();
    // Without the focus, Escape would not reach keyPressEvent().
    setFocus();
}

QWidget* UsbPrinterChooser::printerRow(const PrinterInfo& p)
{
    QStringList sub;
    if (p.isDefault)
        sub << tr("Default");
    if (!p.isAvailable)
        sub << tr("May be offline");
    const QColor icon = p.isAvailable ? QColor(0xFF10B981) : QColor(0xFF9CA3AF);
    // The panel is only the first parent: adding the row to the list's layout moves it under the
    // list widget.
    auto* row = new ChooserRow(p.name, sub.join(QStringLiteral(" · ")), icon, false, _panel);
    // The printer is captured by copy, because the sorted list it refers to is gone once the
    // constructor's loop ends.
    connect(row, &ChooserRow::clicked, this, [this, p] { close(Choice{p}); });
    return row;
}

void UsbPrinterChooser::close(std::optional<Choice> choice)
{
    // Later calls do nothing. The flag is set before the signal goes out, so a receiver that
    // causes another close cannot get a second report.
    if (_closed)
        return;
    _closed = true;
    hide();
    Q_EMIT closed(choice);
    // Deferred because this usually runs inside a click handler of a child row or button, which
    // must outlive its own signal.
    deleteLater();
}

bool UsbPrinterChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is only observed; the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void UsbPrinterChooser::mousePressEvent(QMouseEvent* event)
{
    // Presses that the labels and rows do not accept travel up to this widget as well, so the
    // position decides whether the press was really beside the panel.
    if (!_panel->geometry().contains(event->position().toPoint()))
        close(std::nullopt);
}

void UsbPrinterChooser::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close(std::nullopt);
    else
        QWidget::keyPressEvent(event);
}

void UsbPrinterChooser::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 102));
}

void UsbPrinterChooser::resizeEvent(QResizeEvent*) { placePanel(); }

// The panel in the middle, as tall as its content within the window.
void UsbPrinterChooser::placePanel()
{
    // Leaves 24 above and below, but lets the panel have 160 in a low window. With a window height
    // of 600 and content of 700 the panel gets 552 at y = 24, and the list scrolls inside it.
    const int maxH = std::max(160, height() - 48);
    const int h = std::min(maxH, _panel->sizeHint().height());
    _panel->setGeometry((width() - _panel->width()) / 2, (height() - h) / 2, _panel->width(), h);
}

#include "usb_printer_chooser.moc"
