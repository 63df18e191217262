/*
 * Builds and paints the alert for one ready order: a green header strip, the table and floor, a
 * scrolling list of items and the button that closes it. build() makes the whole content from the
 * kept order and runs again when the look changes, so it first clears what it made before. The
 * static text helpers turn the order's JSON into the strings shown. Showing the dialog starts a
 * short timer, and until it fires eventFilter() swallows presses on the button. The background and
 * the header gradient are painted through kept faces.
 */
#include "restaurant/home/kitchen_ready_dialog.h"

#include "core/colour.h"
#include "look/face_cache.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The colour goes in through the palette, not a style sheet, so a caller such as itemRow() can
// still add a style sheet for the background alone.
QLabel* kitchenReadyDialogLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent,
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

// The green strip at the top with the bell and "ORDER IS READY".
class ReadyHeader : public QWidget {
public:
    explicit ReadyHeader(QWidget* parent) : QWidget(parent)
    {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(look::dpMargins(16, 20, 16, 16));
        col->setSpacing(look::dpi(8));
        col->addWidget(new IconView(QStringLiteral("room_service"), 40, Qt::white, this), 0, Qt::AlignHCenter);
        col->addWidget(kitchenReadyDialogLabel(QStringLiteral("ORDER IS READY"), look::font(16, 900, 2.2), Qt::white,
                                               this, Qt::AlignCenter));
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter painter(this);
        _face.paint(this, painter, e->region(), [this](QPainter& p) { paintFace(p); });
    }

private:
    void paintFace(QPainter& p) const
    {
        const QRectF r = rect();
        // 2 dp less than the dialog's own corner radius of 22, to match the 2 dp margin build()
        // leaves around the header.
        const double rad = look::dp(20);
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + rad);
        // Qt measures arc angles counter-clockwise from three o'clock: starting at 180 and
        // sweeping -90 runs clockwise from the left edge to the top. The second arc goes on from
        // 90 to 0, the right edge. The bottom corners stay square, where the body begins.
        path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
        path.lineTo(r.right() - rad, r.top());
        path.arcTo(QRectF(r.right() - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, colour::argb(KitchenReadyDialog::kGreenDeep));
        g.setColorAt(1, colour::argb(KitchenReadyDialog::kGreen));
        p.fillPath(path, g);
    }
    // What moves under the alert (a scrolling line) repaints a copy, not the gradient.
    look::KeptFace _face;
};

// One item: the quantity in a green box, then the item's text.
QWidget* itemRow(const Json& item, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, look::dpi(4), 0, look::dpi(4));
    h->setSpacing(look::dpi(12));
    auto* qty = kitchenReadyDialogLabel(KitchenReadyDialog::quantityText(item), look::font(14, 900),
                                        colour::argb(KitchenReadyDialog::kGreen), row, Qt::AlignCenter);
    // A fixed square keeps the item texts of all rows starting at the same x, whatever the
    // quantity.
    qty->setFixedSize(look::dpi(30), look::dpi(30));
    qty->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                           .arg(colour::withOpacity(KitchenReadyDialog::kGreen, 0.16).name(QColor::HexArgb))
                           .arg(look::dpi(8)));
    h->addWidget(qty);
    auto* text = kitchenReadyDialogLabel(KitchenReadyDialog::itemText(item), look::font(14, 600), Qt::white, row);
    text->setWordWrap(true);
    h->addWidget(text, 1);
    return row;
}

}  // namespace

KitchenReadyDialog::KitchenReadyDialog(const Json& order, QWidget* parent) : QWidget(parent), _order(order)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // build() reads _order, which the initialiser list has already copied, so the caller's JSON
    // need not outlive the dialog.
    build();
    // A new display scale while the dialog is up lays it out again at that scale.
    look::onLookChanged(this, [this] { build(); });
}

void KitchenReadyDialog::build()
{
    const Json& order = _order;
    // On a rebuild the old widgets go first, then the old layout: a widget that still has a layout
    // refuses a new one. On the first run both steps find nothing.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    delete layout();
    setMaximumWidth(look::dpi(kMaxWidth));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(2, 2, 2, 20));
    col->setSpacing(0);
    col->addWidget(new ReadyHeader(this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(look::dpMargins(20, 18, 20, 0));
    body->setSpacing(look::dpi(4));
    body->addWidget(
        kitchenReadyDialogLabel(titleText(order), look::font(26, 900, -0.6), Qt::white, this, Qt::AlignCenter));
    // Without a floor name no label is added, so no empty line is left under the title.
    if (const QString floor = floorText(order); !floor.isEmpty())
        body->addWidget(kitchenReadyDialogLabel(floor, look::font(10, 900, 1.8), colour::withOpacity(0xFFFFFFFF, 0.54),
                                                this, Qt::AlignCenter));

    const Json& items = json::member(order, "items");
    // A missing, empty or non-array "items" leaves the list out altogether, and entries that are
    // not objects are skipped.
    if (items.is_array() && !items.empty()) {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(look::dpi(4));
        for (const Json& item : items)
            if (item.is_object())
                rows->addWidget(itemRow(item, list));
        auto* scroll = new QScrollArea(this);
        // The scroll area takes ownership of the list, which was made without a parent.
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->viewport()->setAutoFillBackground(false);
        // Must come after setWidget(), which turns the list's background filling on; left on, it
        // would cover the dialog's dark fill.
        list->setAutoFillBackground(false);
        // Only a maximum: a short list takes less room, and a long one scrolls inside 280 dp so
        // that the button below stays within reach.
        scroll->setMaximumHeight(look::dpi(280));
        body->addSpacing(look::dpi(14));
        body->addWidget(scroll);
    }

    auto* collected = new QPushButton(QStringLiteral("COLLECTED"), this);
    Navigator::setEnterButton(collected);
    collected->setCursor(Qt::PointingHandCursor);
    collected->setFixedHeight(look::dpi(50));
    collected->setFont(look::font(14, 900, 1.6));
    collected->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;}")
                                 .arg(colour::argb(kGreen).name())
                                 .arg(look::dpi(14)));
    // Each rebuild makes a new button, so the filter is installed here again. _armed is kept
    // across rebuilds, so a change of scale does not lock the button anew.
    collected->installEventFilter(this);
    connect(collected, &QPushButton::clicked, this, [this] { Navigator::popOnce(this, true); });
    body->addSpacing(look::dpi(18));
    body->addWidget(collected);
    col->addLayout(body);
    updateGeometry();
    update();
}

QString KitchenReadyDialog::titleText(const Json& order)
{
    const Json& t = json::member(order, "table_name");
    // Only a null name falls back to "Order"; the upper-casing then applies to both cases.
    return (t.is_null() ? QStringLiteral("Order") : json::textOf(t)).toUpper();
}

QString KitchenReadyDialog::floorText(const Json& order)
{
    return json::textOf(json::member(order, "floor_name")).toUpper();
}

QString KitchenReadyDialog::quantityText(const Json& item)
{
    const double n = json::toDouble(json::member(item, "quantity")).value_or(1.0);
    // The bound keeps the cast to qint64 in range; a larger or infinite value goes to the general
    // format below. So 2.0 gives "2", and 1.5 fails the floor test and gives "1.5".
    if (n == std::floor(n) && std::fabs(n) < 1e15)
        return QString::number(qint64(n));
    return QString::number(n, 'g', QLocale::FloatingPointShortest);
}

QString KitchenReadyDialog::itemText(const Json& item)
{
    const QString name = json::textOf(json::member(item, "name"));
    const Json& variant = json::member(item, "variant");
    return variant.is_null() ? name : name + QStringLiteral(" · ") + json::textOf(variant);
}

QSize KitchenReadyDialog::sizeHint() const
{
    const QSize s = QWidget::sizeHint();
    // Always asks for the full width, so short texts do not make a narrow dialog; the height comes
    // from the layout.
    return QSize(look::dpi(kMaxWidth), s.height());
}

void KitchenReadyDialog::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The delay runs once, from the first showing. Hiding and showing the dialog again neither
    // restarts it nor disarms the button.
    if (_armStarted)
        return;
    _armStarted = true;
    QTimer::singleShot(kArmMs, this, [this] { _armed = true; });
}

bool KitchenReadyDialog::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Returning true keeps the event from the button. If a press is swallowed at 340 ms and
        // its release arrives at 400 ms, the release gets through but does not click, because the
        // button never went down.
        if (!_armed)
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void KitchenReadyDialog::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    _face.paint(this, painter, e->region(), [this](QPainter& p) { paintFace(p); });
}

void KitchenReadyDialog::paintFace(QPainter& p) const
{
    const double border = look::dp(1.5);
    // The pen is centred on the path, so half its width is taken off each side: 0.75 dp for the
    // 1.5 dp border. Without this the outer half would be cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(r, look::dp(22), look::dp(22));
    p.fillPath(path, colour::argb(kFill));
    p.setPen(QPen(colour::argb(kGreen), border));
    p.drawPath(path);
}
