#include "retail/sale/quick_amount_strip.h"

#include "look/curves.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_glass.h"
#include "look/shadow.h"
#include "retail/sale/model/retail_price_points.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {
constexpr quint32 kGreen = 0xFF10B981;
constexpr quint32 kDeepGreen = 0xFF059669;
constexpr quint32 kAmber = 0xFFF59E0B;
constexpr double kFade = 0.06;
bool same(double a, double b) { return std::abs(a - b) < 0.001; }
} // namespace

class QuickAmountStrip::Chips : public QWidget {
public:
    explicit Chips(QuickAmountStrip* strip) : QWidget(strip), _strip(strip) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override
    {
        const int n = int(_strip->_v.amounts.size());
        return {look::dpi(2 * kEdge + n * kChipW + std::max(0, n - 1) * kGap), look::dpi(kChipH + 4)};
    }
    int indexAt(double x) const
    {
        const double lx = look::logical(x) - kEdge;
        if (lx < 0)
            return -1;
        const int i = int(lx / (kChipW + kGap));
        if (i >= int(_strip->_v.amounts.size()) || lx - i * (kChipW + kGap) > kChipW)
            return -1;
        return i;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The chips are drawn into an image of the part in view, whose two
        // ends then fade out over 6 % of the row's width.
        const QRect vis = visibleRegion().boundingRect();
        if (vis.isEmpty())
            return;
        const qreal dpr = devicePixelRatioF();
        QImage img((QSizeF(vis.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter q(&img);
            q.translate(-vis.topLeft());
            paintChips(q, vis);
            q.resetTransform();
            q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, vis.width(), 0);
            fade.setColorAt(0, Qt::transparent);
            fade.setColorAt(kFade, Qt::black);
            fade.setColorAt(1 - kFade, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            q.fillRect(QRect(QPoint(0, 0), vis.size()), fade);
        }
        QPainter p(this);
        p.drawImage(vis.topLeft(), img);
    }
    void paintChips(QPainter& p, const QRect& area)
    {
        p.setRenderHint(QPainter::Antialiasing);
        const auto& v = _strip->_v;
        const QColor text = retail::primaryText(v.dark);
        const double w = look::dp(kChipW), h = look::dp(kChipH), step = look::dp(kChipW + kGap);
        const int first = std::max(0, int((area.left() - look::dp(kEdge)) / step));
        const int last = std::min(int(v.amounts.size()) - 1, int((area.right() - look::dp(kEdge)) / step) + 1);
        for (int i = first; i <= last; ++i) {
            const double a = v.amounts[i];
            const QRectF r(look::dp(kEdge) + i * step, look::dp(2), w, h);
            const bool selected = same(a, v.current);
            const bool remembered = !selected && v.remembered && same(a, *v.remembered);
            if (selected) {
                shadow::paint(p, r, look::dp(12), BoxShadow{QColor(16, 185, 129, 90), QPointF(0, look::dp(2)), look::dp(6), 0});
                QLinearGradient g(r.topLeft(), r.bottomRight());
                g.setColorAt(0, QColor::fromRgba(kGreen));
                g.setColorAt(1, QColor::fromRgba(kDeepGreen));
                p.setBrush(g);
                p.setPen(Qt::NoPen);
            } else {
                p.setBrush(v.dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 210));
                p.setPen(QPen(remembered ? QColor::fromRgba(kGreen) : retailBorderColor(v.dark), remembered ? 1.4 : 1));
            }
            p.drawRoundedRect(r, look::dp(12), look::dp(12));
            QFont f = look::font(12, 800);
            const QString label = retail_prices::amountLabel(a);
            const double room = w - look::dp(8);
            const double tw = QFontMetricsF(f).horizontalAdvance(label);
            if (tw > room)
                f.setPixelSize(std::max(6, int(f.pixelSize() * room / tw)));
            p.setFont(f);
            p.setPen(selected ? QColor(Qt::white) : remembered ? QColor::fromRgba(kDeepGreen) : text);
            p.drawText(r, Qt::AlignCenter, label);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            if (const int i = indexAt(e->position().x()); i >= 0)
                _strip->pickAt(i);
    }

private:
    QuickAmountStrip* _strip;
};

QuickAmountStrip::QuickAmountStrip(Values v, std::function<void(double)> pick, QWidget* parent)
    : QWidget(parent), _v(std::move(v)), _pick(std::move(pick))
{
    setObjectName(QStringLiteral("QuickAmountStrip"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(look::dpi(6));
    _lastSold = new QWidget(this);
    _lastSold->setObjectName(QStringLiteral("lastSoldChip"));
    _lastSold->setFixedSize(look::dpSize(84, kChipH));
    _lastSold->setCursor(Qt::PointingHandCursor);
    _lastSold->installEventFilter(this);
    h->addWidget(_lastSold);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFixedHeight(look::dpi(kChipH + 4));
    _chips = new Chips(this);
    _chips->setAttribute(Qt::WA_TranslucentBackground);
    _scroll->setWidget(_chips);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->viewport()->installEventFilter(this);
    _chips->installEventFilter(this);
    h->addWidget(_scroll, 1);
    setValues(_v);
}

void QuickAmountStrip::setValues(Values v)
{
    const bool moved = !same(v.current, _v.current);
    _v = std::move(v);
    _chips->resize(_chips->sizeHint());
    _lastSold->setVisible(_v.lastSold.has_value());
    if (_v.lastSold)
        _lastSold->setToolTip(QStringLiteral("Last sold at ") + retail_prices::amountLabel(*_v.lastSold) +
                              QStringLiteral(" — tap to use"));
    _chips->update();
    _lastSold->update();
    if (moved)
        QTimer::singleShot(0, this, [this] { centre(true); });
}

int QuickAmountStrip::anchorIndex() const { return retail_prices::anchorIndex(_v.amounts, _v.current); }

int QuickAmountStrip::targetOffset() const
{
    const double viewport = look::logical(_scroll->viewport()->width());
    const double target = anchorIndex() * (kChipW + kGap) - (viewport - kChipW) / 2;
    return std::clamp(look::dpi(target), 0, _scroll->horizontalScrollBar()->maximum());
}

void QuickAmountStrip::centre(bool animate)
{
    if (_scroll->viewport()->width() <= 0)
        return;
    QScrollBar* bar = _scroll->horizontalScrollBar();
    const int to = targetOffset();
    if (!animate || !isVisible()) {
        bar->setValue(to);
        return;
    }
    if (!_anim) {
        _anim = new QVariantAnimation(this);
        _anim->setDuration(420);
        _anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(_anim, &QVariantAnimation::valueChanged, this, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    }
    _anim->stop();
    _anim->setStartValue(bar->value());
    _anim->setEndValue(to);
    _anim->start();
}

void QuickAmountStrip::pickAt(int index)
{
    if (index >= 0 && index < _v.amounts.size() && _pick)
        _pick(_v.amounts[index]);
}

void QuickAmountStrip::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!_centredOnce) {
        _centredOnce = true;
        QTimer::singleShot(0, this, [this] { centre(false); });
    }
}

bool QuickAmountStrip::eventFilter(QObject* o, QEvent* e)
{
    // The row follows a drag (mouse, or touch seen as a mouse); a drag picks nothing.
    if (o == _chips) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                _dragFrom = m->globalPosition().x();
                _dragStart = _scroll->horizontalScrollBar()->value();
                _dragging = false;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (!(m->buttons() & Qt::LeftButton))
                break;
            const double dx = m->globalPosition().x() - _dragFrom;
            if (!_dragging && std::abs(dx) < look::dp(6))
                break;
            _dragging = true;
            if (_anim)
                _anim->stop();
            QScrollBar* bar = _scroll->horizontalScrollBar();
            bar->setValue(std::clamp(int(_dragStart - dx), 0, bar->maximum()));
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (_dragging) {
                _dragging = false;
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
    if (o == _scroll->viewport() && e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        const int delta = w->angleDelta().y() != 0 ? w->angleDelta().y() : w->angleDelta().x();
        QScrollBar* bar = _scroll->horizontalScrollBar();
        bar->setValue(std::clamp(bar->value() - delta, 0, bar->maximum()));
        return true;
    }
    if (o == _lastSold && _v.lastSold) {
        if (e->type() == QEvent::MouseButtonRelease) {
            if (_pick)
                _pick(*_v.lastSold);
            return true;
        }
        if (e->type() == QEvent::Paint) {
            QPainter p(_lastSold);
            p.setRenderHint(QPainter::Antialiasing);
            const bool equal = same(_v.current, *_v.lastSold);
            const QRectF r = QRectF(_lastSold->rect()).adjusted(1, 1, -1, -1);
            p.setBrush(QColor(245, 158, 11, equal ? 60 : 28));
            p.setPen(QPen(QColor::fromRgba(kAmber), equal ? 1.4 : 1));
            p.drawRoundedRect(r, look::dp(12), look::dp(12));
            const double s = look::dp(13);
            icons::paint(p, QRectF(r.left() + look::dp(6), r.center().y() - s / 2, s, s),
                         equal ? QStringLiteral("check") : QStringLiteral("history"), QColor::fromRgba(0xFFB45309));
            p.setPen(QColor::fromRgba(0xFFB45309));
            p.setFont(look::font(8, 900, 0.6));
            const QRectF textBox = r.adjusted(look::dp(22), look::dp(3), -look::dp(4), -look::dp(3));
            p.drawText(textBox, Qt::AlignTop | Qt::AlignLeft, QStringLiteral("LAST SOLD"));
            p.setFont(look::font(11.5, 900));
            p.drawText(textBox, Qt::AlignBottom | Qt::AlignLeft, retail_prices::amountLabel(*_v.lastSold));
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}
