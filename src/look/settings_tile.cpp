/*
 * Builds a settings card as nested layouts, a header row above an initially empty body, and paints
 * the rounded card behind them. The constructor creates the widgets and colours; lengths and fonts
 * are set in applyMetrics(), which runs again on each look change. Layout and painting both read
 * the margin in _s, which keeps the content aligned with the drawn card.
 */
#include "look/settings_tile.h"

#include "core/colour.h"
#include "look/elided_label.h"
#include "look/icons.h"
#include "look/metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace look;

namespace {
class IconSquare : public QWidget {
public:
    IconSquare(QColor fill, QWidget* parent) : QWidget(parent), _fill(fill) { setFixedSize(dpSize(30, 30)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        p.drawRoundedRect(QRectF(rect()), dp(10), dp(10));
    }

private:
    QColor _fill;
};
}  // namespace

SettingsTile::SettingsTile(const SettingsTileStyle& s, const QString& icon, const QString& title, QWidget* parent)
    : QWidget(parent), _s(s)
{
    _outer = new QVBoxLayout(this);
    _outer->setSpacing(0);
    _header = new QHBoxLayout;
    _square = new IconSquare(colour::withOpacity(s.accent, s.dark ? 0.22 : 0.12), this);
    auto* sl = new QHBoxLayout(_square);
    sl->setContentsMargins(0, 0, 0, 0);
    _icon = new IconView(icon, 16, s.accent, _square);
    sl->addWidget(_icon, 0, Qt::AlignCenter);
    _header->addWidget(_square, 0, Qt::AlignVCenter);
    _texts = new QVBoxLayout;
    _title = new QLabel(title, this);
    QPalette tp = _title->palette();
    tp.setColor(QPalette::WindowText, s.title);
    _title->setPalette(tp);
    _texts->addWidget(_title);
    _subtitle = new ::ElidedLabel(QString(), this);
    QPalette sp = _subtitle->palette();
    sp.setColor(QPalette::WindowText, s.subtitle);
    _subtitle->setPalette(sp);
    _texts->addWidget(_subtitle);
    _header->addLayout(_texts, 1);
    _outer->addLayout(_header);
    _body = new QVBoxLayout;
    _body->setSpacing(0);
    _outer->addLayout(_body);
    SettingsTile::applyMetrics();
    // This call is virtual, unlike the one above, so a subclass that overrides applyMetrics() has
    // its own lengths renewed too.
    look::onLookChanged(this, [this] { applyMetrics(); });
}

void SettingsTile::applyMetrics()
{
    // The outer margin and the inner padding are added in design pixels before scaling: with the
    // default style the left side is 4 + 12 = 16 and the bottom 6 + 12 = 18.
    const QMarginsF m = _s.margin + QMarginsF(12, 12, 12, _bottomPadding);
    _outer->setContentsMargins(dpMargins(m.left(), m.top(), m.right(), m.bottom()));
    _header->setSpacing(dpi(10));
    _square->setFixedSize(dpSize(30, 30));
    _texts->setSpacing(dpi(1));
    _title->setFont(look::font(13.5, 900));
    _subtitle->setFont(look::font(10.5));
}

void SettingsTile::setSubtitle(const QString& text) { _subtitle->setText(text); }

QString SettingsTile::subtitle() const { return _subtitle->text(); }
void SettingsTile::setHeaderIcon(const QString& icon) { _icon->setIcon(icon); }
// The text column holds the header's stretch, so added widgets are pushed to the right end, in the
// order of the calls.
void SettingsTile::addHeaderTrailing(QWidget* w) { _header->addWidget(w, 0, Qt::AlignVCenter); }

void SettingsTile::setBottomPadding(double design)
{
    _bottomPadding = design;
    // Names the base version, so an override in a subclass does not run here.
    SettingsTile::applyMetrics();
}

void SettingsTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).marginsRemoved(
        QMarginsF(dp(_s.margin.left()), dp(_s.margin.top()), dp(_s.margin.right()), dp(_s.margin.bottom())));
    const double bw = dp(1);
    p.setPen(QPen(_s.border, bw));
    p.setBrush(colour::withOpacity(0xFFFFFFFF, _s.dark ? 0.05 : 0.55));
    // The outline is centred on its path; pulling the box in by half the pen width keeps the whole
    // stroke inside the card.
    p.drawRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), dp(16), dp(16));
}
