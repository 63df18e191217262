/*
 * Lays a child widget over the anchor's route, or over its window when there is no route, and
 * keeps it beside the anchor. open creates, places and shows it; event filters on anchor, host and
 * content then queue reposition when one of them moves, resizes or asks for layout. Hiding or
 * destroying the anchor, or a tap outside if enabled, ends in dismiss.
 */
#include "look/anchored_panel.h"

#include "look/navigator.h"
#include "look/tap_outside.h"

#include <QEvent>
#include <QVBoxLayout>

AnchoredPanel::AnchoredPanel(QWidget* host, QWidget* anchor, QWidget* content, Options options)
    : QWidget(host), _anchor(anchor), _content(content), _options(options)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(content);
    anchor->installEventFilter(this);
    host->installEventFilter(this);
    content->installEventFilter(this);
    connect(anchor, &QObject::destroyed, this, [this] { dismiss(); });
    if (_options.closeOnTapOutside)
        TapOutside::watch(this, {anchor, this}, [this] { dismiss(); });
}

AnchoredPanel* AnchoredPanel::open(QWidget* anchor, QWidget* content, Options options)
{
    if (!anchor || !content)
        return nullptr;
    QWidget* host = Navigator::routeOf(anchor);
    if (!host)
        host = anchor->window();
    auto* p = new AnchoredPanel(host, anchor, content, options);
    p->reposition();
    p->raise();
    p->show();
    return p;
}

void AnchoredPanel::reposition()
{
    if (!_anchor || !_content || !parentWidget())
        return;
    QWidget* host = parentWidget();
    const QRect a(_anchor->mapTo(host, QPoint()), _anchor->size());
    const int w = _options.width > 0 ? _options.width : a.width();
    int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
    if (h < 0)
        h = _content->sizeHint().height();
    if (_options.maxHeight > 0)
        h = std::min(h, _options.maxHeight);
    // QRect::bottom() is the last row inside, hence the + 1: an anchor at 100, 40 high, with gap 4
    // puts the panel at 144.
    const int below = host->height() - (a.bottom() + 1 + _options.gap);
    const int above = a.top() - _options.gap;
    int y;
    if (h <= below || below >= above) {
        h = std::min(h, std::max(0, below));
        y = a.bottom() + 1 + _options.gap;
    } else {
        h = std::min(h, std::max(0, above));
        y = a.top() - _options.gap - h;
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const int x = std::clamp(a.left(), 0, std::max(0, host->width() - w));
    setGeometry(x, y, w, h);
}

void AnchoredPanel::dismiss()
{
    if (_closing)
        return;
    // Set before closed() goes out, so a handler calling dismiss again does nothing.
    _closing = true;
    hide();
    Q_EMIT closed();
    // Deletion waits for the event loop, as this may run inside the panel's own event filter.
    deleteLater();
}

bool AnchoredPanel::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        // Queued, so the layout change under way finishes before the panel is measured.
        if (watched != this)
            QMetaObject::invokeMethod(this, &AnchoredPanel::reposition, Qt::QueuedConnection);
        break;
    case QEvent::Hide:
        if (watched == _anchor)
            dismiss();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}
