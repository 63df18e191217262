/*
 * Shows whether this device still holds data to upload, with a button to sync now and a ring while
 * a sync runs. build() makes the widgets once, and refresh() then sets texts, colours and
 * visibility from the upload service's status each time that status changes. The count of entries
 * kept for another account comes separately, from an asynchronous read started in the constructor,
 * and refresh() runs again when it arrives. The frame is painted by the tile itself, inside its
 * contents margins.
 */
#include "restaurant/home/offline_data_tile.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "platform/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

// A small indeterminate ring: a 3/4 arc turning once a second.
class SyncSpinner : public QWidget {
public:
    SyncSpinner(const QColor& colour, QWidget* parent) : QWidget(parent), _colour(colour)
    {
        setFixedSize(look::dpi(18), look::dpi(18));
        _turn = new QVariantAnimation(this);
        _turn->setStartValue(0.0);
        _turn->setEndValue(360.0);
        _turn->setDuration(1000);
        // A loop count of -1 repeats until stopped. The end value of 360 looks the same as 0, so
        // the turn has no visible jump.
        _turn->setLoopCount(-1);
        connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _angle = v.toDouble();
            update();
        });
    }
    // refresh() calls this on every status change. Starting an animation that already runs does
    // nothing, so the ring does not jump back to its start. Stopping it when hidden ends the timer
    // ticks and repaints.
    void setSpinning(bool on)
    {
        setVisible(on);
        if (on)
            _turn->start();
        else
            _turn->stop();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double stroke = look::dp(2);
        p.setPen(QPen(_colour, stroke, Qt::SolidLine, Qt::RoundCap));
        // Half the stroke is taken off each side so that the round pen stays inside the widget.
        const QRectF r = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        // drawArc() counts in sixteenths of a degree, counter-clockwise. The minus sign makes the
        // ring turn clockwise: at 90 degrees the arc starts at -1440 and spans 4320, three
        // quarters of the circle.
        p.drawArc(r, int(-_angle * 16), 270 * 16);
    }

private:
    QColor _colour;
    QVariantAnimation* _turn;
    double _angle = 0;
};

namespace {

void setColour(QLabel* l, const QColor& c)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}

}  // namespace

OfflineDataTile::OfflineDataTile(OfflineSyncService& uploads, const QColor& textColor, const QColor& secondaryColor,
                                 const QColor& borderColor, bool dark, QWidget* parent)
    : QWidget(parent), _uploads(&uploads), _text(textColor), _secondary(secondaryColor), _border(borderColor), _dark(dark)
{
    // The widgets must exist before the first refresh() and before a status change can call it.
    build();
    connect(uploads.status().notifier(), &ObservableNotifier::changed, this, [this] { refresh(); });
    refresh();

    uploads.refreshStatus();
    QPointer<OfflineDataTile> self(this);
    // The pointer is passed as a parameter, not captured: the coroutine keeps its own copy of
    // parameters, while captures would die with this temporary lambda at the end of the statement.
    // It is checked after the wait because the tile may have been deleted meanwhile.
    [](QPointer<OfflineDataTile> tile) -> QCoro::Task<> {
        const int parked = co_await OfflineVault::parkedEntryCount();
        if (!tile)
            co_return;
        tile->_parked = parked;
        tile->refresh();
    }(self);
}

QString OfflineDataTile::_ago(const std::optional<QDateTime>& t)
{
    if (!t)
        return QStringLiteral("not yet this session");
    // A time ahead of the clock, as after the clock was set back, counts as zero seconds and reads
    // "just now".
    const qint64 secs = qMax<qint64>(0, t->secsTo(Clock::now()));
    if (secs < 60)
        return QStringLiteral("just now");
    if (secs < 3600)
        return QStringLiteral("%1 min ago").arg(secs / 60);
    // Tested before the hours below, which would otherwise take in every longer time. The
    // divisions drop the remainder: 150 s is "2 min ago", 7000 s is "1 h ago" and 90000 s is "1 d
    // ago".
    if (secs >= 86400)
        return QStringLiteral("%1 d ago").arg(secs / 86400);
    return QStringLiteral("%1 h ago").arg(secs / 3600);
}

void OfflineDataTile::build()
{
    setContentsMargins(look::dpMargins(4, 6, 4, 6));
    auto* row = new QHBoxLayout(this);
    // Outer margin (contents margins, outside the frame), then the padding.
    row->setContentsMargins(look::dpMargins(12, 12, 12, 10));
    row->setSpacing(look::dpi(10));

    _markBox = new QWidget(this);
    _markBox->setFixedSize(look::dpi(30), look::dpi(30));
    auto* markLayout = new QHBoxLayout(_markBox);
    markLayout->setContentsMargins(0, 0, 0, 0);
    _mark = new IconView(QStringLiteral("cloud_done"), 16, colour::argb(kGreen), _markBox);
    markLayout->addWidget(_mark, 0, Qt::AlignCenter);
    // Aligned to the top so that the mark stays beside the title when the lines below it wrap.
    row->addWidget(_markBox, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(look::dpi(2));
    _title = new QLabel(this);
    _title->setFont(look::font(13, 700));
    setColour(_title, _text);
    _detail = new QLabel(this);
    _detail->setFont(look::font(11));
    _detail->setWordWrap(true);
    setColour(_detail, _secondary);
    _parkedLine = new QLabel(this);
    _parkedLine->setFont(look::font(11));
    _parkedLine->setWordWrap(true);
    setColour(_parkedLine, _secondary);
    column->addWidget(_title);
    column->addWidget(_detail);
    column->addWidget(_parkedLine);
    row->addLayout(column, 1);

    // The button and the ring sit side by side in the row, but refresh() shows at most one of
    // them, so they appear to share one place.
    _sync = new QToolButton(this);
    _sync->setAutoRaise(true);
    _sync->setToolTip(QStringLiteral("Sync now"));
    _sync->setCursor(Qt::PointingHandCursor);
    _sync->setIcon(icons::icon(QStringLiteral("sync"), colour::argb(kRed), look::dpi(20)));
    _sync->setIconSize(QSize(look::dpi(20), look::dpi(20)));
    _sync->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    connect(_sync, &QToolButton::clicked, this, [this] {
        if (_uploads)
            _uploads->syncNow();
    });
    row->addWidget(_sync, 0, Qt::AlignVCenter);

    _spinner = new SyncSpinner(colour::argb(kRed), this);
    row->addWidget(_spinner, 0, Qt::AlignVCenter);
}

void OfflineDataTile::refresh()
{
    const OfflineSyncStatus s = _uploads ? _uploads->status().value() : OfflineSyncStatus{};
    // Entries kept for another account are not counted here: with only those left the tile still
    // says all is synced, and the line about them appears below.
    const bool allSynced = s.sales + s.expenses + s.customers + s.pendingPayments == 0;
    const quint32 mark = allSynced ? kGreen : kOrange;

    // Only kinds with something waiting are named. Two sales and one expense give "2 bills · 1
    // expenses — saved on this device".
    QStringList parts;
    if (s.sales > 0)
        parts << QStringLiteral("%1 bills").arg(s.sales);
    if (s.pendingPayments > 0)
        parts << QStringLiteral("%1 payments").arg(s.pendingPayments);
    if (s.expenses > 0)
        parts << QStringLiteral("%1 expenses").arg(s.expenses);
    if (s.customers > 0)
        parts << QStringLiteral("%1 customers").arg(s.customers);

    _mark->setIcon(allSynced ? QStringLiteral("cloud_done") : QStringLiteral("cloud_upload"));
    _mark->setColour(colour::argb(mark));
    _markBox->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                                .arg(colour::withOpacity(mark, _dark ? 0.22 : 0.12).name(QColor::HexArgb))
                                .arg(look::dpi(10)));
    _title->setText(allSynced ? QStringLiteral("All data synced") : QStringLiteral("Waiting to sync"));
    _detail->setText(allSynced ? QStringLiteral("Last sync: ") + _ago(s.lastSync)
                               : parts.join(QStringLiteral(" · ")) + QStringLiteral(" — saved on this device"));
    _parkedLine->setText(QStringLiteral("%1 kept for another account — syncs when it signs in").arg(_parked));
    // Hidden at zero, which also keeps the line from taking up height in the column.
    _parkedLine->setVisible(_parked > 0);
    // With everything synced neither control shows. With data waiting, the button shows while idle
    // and the ring while a sync runs, so a second sync cannot be started from here during the
    // first.
    _sync->setVisible(!allSynced && !s.syncing);
    _spinner->setSpinning(!allSynced && s.syncing);
}

void OfflineDataTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // contentsRect() leaves out the tile's outer margin, so the frame is drawn inside it. The half
    // pixel puts the centre of the 1 px pen in the middle of a pixel, which keeps the straight
    // edges sharp.
    const QRectF box = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, look::dp(16), look::dp(16));
    p.fillPath(path, colour::withOpacity(0xFFFFFFFF, _dark ? 0.05 : 0.55));
    p.setPen(QPen(_border, 1));
    p.drawPath(path);
}

QString OfflineDataTile::titleText() const { return _title->text(); }
QString OfflineDataTile::detailText() const { return _detail->text(); }
// isVisibleTo() tells whether the line would show if the tile did, so these answers also hold
// while the tile itself is not on screen.
QString OfflineDataTile::parkedText() const { return _parkedLine->isVisibleTo(this) ? _parkedLine->text() : QString(); }
bool OfflineDataTile::syncButtonShown() const { return _sync->isVisibleTo(this); }
bool OfflineDataTile::spinnerShown() const { return _spinner->isVisibleTo(this); }
