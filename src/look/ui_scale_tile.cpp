/*
 * Draws the display-size controls by hand and keeps them in step with the scale held by UiScale.
 * Step buttons, slider, chips and reset area all change the scale there; its change signal then
 * leads to refresh, which sets the pill, thumb, buttons and chips from the value in force. The
 * constructor builds the rows first, then calls applyMetrics for sizes and fonts and refresh for
 * the state.
 */
#include "look/ui_scale_tile.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

using namespace look;

// Stays outside the unnamed namespace because the header's members name a StepButton at global
// scope. An inactive button is still an enabled widget: it looks faded and ignores the release.
class StepButton : public QWidget {
public:
    StepButton(const QString& icon, const SettingsTileStyle& s, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _icon(icon), _s(s), _onTap(std::move(onTap))
    {
    }
    void setActive(bool on)
    {
        _active = on;
        setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool isActive() const { return _active; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double bw = dp(1);
        // A pen is centred on its path, so half its width comes off each side to keep the border
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        if (_active) {
            p.setBrush(colour::withOpacity(_s.accent, _s.dark ? 0.20 : 0.10));
            p.setPen(QPen(colour::withOpacity(_s.accent, 0.5), bw));
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(_s.border, bw));
        }
        p.drawRoundedRect(box, dp(10), dp(10));
        const double is = dp(17);
        icons::paint(p, QRectF((width() - is) / 2, (height() - is) / 2, is, is), _icon,
                     _active ? _s.accent : colour::withOpacity(_s.subtitle, 0.4));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt sends the release to the widget that took the press, wherever the pointer is by then,
        // so letting go outside cancels the tap.
        if (_active && rect().contains(e->position().toPoint()))
            _onTap();
    }

private:
    QString _icon;
    SettingsTileStyle _s;
    std::function<void()> _onTap;
    bool _active = true;
};

// The label lives in the "text" property, which applyMetrics measures and paintEvent draws, so
// size and text agree. The chip does not mark itself when tapped: refresh calls setCurrent after
// the scale has changed. It is at global scope for the header, like StepButton.
class PresetChip : public QWidget {
public:
    PresetChip(double scale, const SettingsTileStyle& s, QWidget* parent) : QWidget(parent), _scale(scale), _s(s)
    {
        setProperty("text", UiScaleTile::percentText(scale));
        setCursor(Qt::PointingHandCursor);
    }
    void applyMetrics()
    {
        // Must be the font paintEvent draws with, or the text would not fit the fixed size.
        const QFontMetricsF fm(look::font(10.5, 900));
        setFixedSize(int(fm.horizontalAdvance(property("text").toString()) + dp(22)), int(fm.height() + dp(10)));
    }
    void setCurrent(bool on)
    {
        _current = on;
        update();
    }
    double scale() const { return _scale; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double bw = dp(1);
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        p.setBrush(_current ? colour::withOpacity(_s.accent, 0.16) : QColor(Qt::transparent));
        p.setPen(QPen(_current ? colour::withOpacity(_s.accent, 0.7) : _s.border, bw));
        // The radius stops at half the height, which gives a low chip half-round ends.
        p.drawRoundedRect(box, std::min(dp(20), box.height() / 2), std::min(dp(20), box.height() / 2));
        p.setFont(look::font(10.5, 900));
        p.setPen(_current ? _s.accent : _s.subtitle);
        p.drawText(rect(), Qt::AlignCenter, property("text").toString());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (rect().contains(e->position().toPoint()))
            UiScale::set(_scale);
    }

private:
    double _scale;
    SettingsTileStyle _s;
    bool _current = false;
};

namespace {
// The percentage in an accent pill (20 pt corners, white bold text).
class ScalePill : public QLabel {
public:
    ScalePill(const QColor& accent, QWidget* parent) : QLabel(parent), _accent(accent)
    {
        setAlignment(Qt::AlignCenter);
        setFont(look::font(11.5, 900));
        setContentsMargins(dpi(9), dpi(3), dpi(9), dpi(3));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        {
            // The inner block ends this painter before QLabel opens its own, as a widget can have
            // only one active painter at a time.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(_accent);
            const double r = std::min(dp(20), height() / 2.0);
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        QLabel::paintEvent(e);
    }

private:
    QColor _accent;
};

class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) { }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (rect().contains(e->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The slider's look: a thin track, the active part in the accent, a round thumb.
class ScaleSlider : public QSlider {
public:
    ScaleSlider(const SettingsTileStyle& s, QWidget* parent) : QSlider(Qt::Horizontal, parent), _s(s)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One thumb radius stays free at each end, so the thumb is whole at the lowest and highest
        // values. valueAt uses the same inset to turn a position back into a value; the two must
        // change together.
        const double r = dp(8);
        const double x0 = r, x1 = width() - r;
        const double frac = double(value() - minimum()) / std::max(1, maximum() - minimum());
        const double x = x0 + (x1 - x0) * frac;
        const double cy = height() / 2.0;
        const double th = dp(3);
        p.setPen(Qt::NoPen);
        p.setBrush(colour::withOpacity(_s.accent, 0.2));
        p.drawRoundedRect(QRectF(x0, cy - th / 2, x1 - x0, th), th / 2, th / 2);
        p.setBrush(_s.accent);
        p.drawRoundedRect(QRectF(x0, cy - th / 2, x - x0, th), th / 2, th / 2);
        if (isSliderDown()) {
            p.setBrush(colour::withOpacity(_s.accent, 0.15));
            // The halo of a held thumb is 32 dp across, just the height applyMetrics gives the
            // slider.
            p.drawEllipse(QPointF(x, cy), dp(16), dp(16));
        }
        p.setBrush(_s.accent);
        p.drawEllipse(QPointF(x, cy), r, r);
    }
    // setSliderDown must come first: the valueChanged handler applies a change whenever the slider
    // is not down, so the press itself would otherwise rescale the application.
    void mousePressEvent(QMouseEvent* e) override
    {
        // Jump to the pressed place, then drag from there.
        setSliderDown(true);
        setSliderPosition(valueAt(e->position().x()));
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (isSliderDown())
            setSliderPosition(valueAt(e->position().x()));
    }
    // The wheel scrolls the drawer: turned here it would move the thumb off the scale in force.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (isSliderDown()) {
            // The last position is set while the slider is still down, so it moves only the thumb
            // and the pill. setSliderDown(false) then emits sliderReleased, whose handler applies
            // the scale once.
            setSliderPosition(valueAt(e->position().x()));
            setSliderDown(false);
        }
    }

private:
    // Nearest step for a widget x. With a radius of 8, a width of 176 and steps 0 to 16, the track
    // is 160 long: x = 90 gives 82 / 160 * 16 = 8.2, so step 8. Places beyond the track give the
    // end steps.
    int valueAt(double px) const
    {
        const double r = dp(8);
        const double frac = std::clamp((px - r) / std::max(1.0, width() - 2 * r), 0.0, 1.0);
        return minimum() + int(std::lround(frac * (maximum() - minimum())));
    }
    SettingsTileStyle _s;
};

// Step 0 is 0.6 and step 5 is 0.85; UiScale::set rounds off a floating-point tail.
double scaleOf(int step) { return UiScale::kMin + step * UiScale::kStep; }
// Nearest step for a scale that may lie between two: 0.83 gives 4.6, so step 5.
int stepOf(double scale)
{
    return int(std::lround((std::clamp(scale, UiScale::kMin, UiScale::kMax) - UiScale::kMin) / UiScale::kStep));
}
}  // namespace

QWidget* UiScaleTile::zoomOutButton() const { return _minus; }
QWidget* UiScaleTile::zoomInButton() const { return _plus; }
// The cast is unchecked, so w must be null or a StepButton.
bool UiScaleTile::isStepActive(const QWidget* w) { return w && static_cast<const StepButton*>(w)->isActive(); }

// Rounds instead of truncating: 1.15 * 100 falls just below 115 in binary and must still read
// 115%.
QString UiScaleTile::percentText(double scale) { return QString::number(std::lround(scale * 100)) + QLatin1Char('%'); }

UiScaleTile::UiScaleTile(const SettingsTileStyle& s, QWidget* parent)
    : SettingsTile(s, QStringLiteral("open_in_full"), QStringLiteral("Display Size"), parent)
{
    setSubtitle(QStringLiteral("Shrink the app to fit more on screen"));
    setBottomPadding(10);
    _pill = new ScalePill(s.accent, this);
    addHeaderTrailing(_pill);

    auto* row = _stepRow = new QHBoxLayout;
    // The returned task can be dropped: a QCoro task starts at once and UiScale::set awaits
    // nothing, so the change is complete when the call returns.
    _minus = new StepButton(
        QStringLiteral("remove"), s, [] { UiScale::zoomOut(); }, this);
    _minus->setProperty("text", QStringLiteral("−"));
    _slider = new ScaleSlider(s, this);
    // 1.4 is step 16, so the slider runs from 0 to 16.
    _slider->setRange(0, stepOf(UiScale::kMax));
    _plus = new StepButton(
        QStringLiteral("add"), s, [] { UiScale::zoomIn(); }, this);
    _plus->setProperty("text", QStringLiteral("+"));
    row->addWidget(_minus);
    row->addWidget(_slider, 1);
    row->addWidget(_plus);
    body()->addLayout(row);
    // While dragging only the thumb and the pill move: rescaling under the held
    // button would leave the screen at two scales and pull the thumb from under
    // the pointer. The end of the drag applies the scale and stores it.
    connect(_slider, &QSlider::sliderMoved, this, [this](int v) { _pill->setText(percentText(scaleOf(v))); });
    // The slider no longer counts as down when this signal comes, so the refresh that follows may
    // place the thumb.
    connect(_slider, &QSlider::sliderReleased, this, [this] { UiScale::set(scaleOf(_slider->sliderPosition())); });
    // A key step is a whole change of its own: applied and stored.
    connect(_slider, &QSlider::valueChanged, this, [this](int v) {
        if (!_slider->isSliderDown())
            UiScale::set(scaleOf(v));
    });

    auto* presets = _presetRow = new QHBoxLayout;
    for (double sc : {0.75, 0.85, 1.0}) {
        auto* chip = new PresetChip(sc, s, this);
        _presets << chip;
        presets->addWidget(chip);
    }
    presets->addStretch(1);
    auto* reset = new TapArea([] { UiScale::reset(); }, this);
    reset->setCursor(Qt::PointingHandCursor);
    auto* rl = _resetRow = new QHBoxLayout(reset);
    rl->addWidget(new IconView(QStringLiteral("restart_alt"), 13, s.subtitle, reset));
    auto* resetLabel = _resetLabel = new QLabel(QStringLiteral("Reset"), reset);
    QPalette rp = resetLabel->palette();
    rp.setColor(QPalette::WindowText, s.subtitle);
    resetLabel->setPalette(rp);
    // The label lets the mouse through, so a tap on the word reaches the TapArea around it.
    resetLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    rl->addWidget(resetLabel);
    reset->setObjectName(QStringLiteral("reset"));
    reset->setProperty("text", QStringLiteral("Reset"));
    presets->addWidget(reset);
    body()->addLayout(presets);

    connect(UiScale::value().notifier(), &ObservableNotifier::changed, this, [this] { refresh(); });
    // Both calls come last because they touch the rows, chips, labels and buttons built above.
    applyMetrics();
    refresh();
}

void UiScaleTile::applyMetrics()
{
    SettingsTile::applyMetrics();
    // No step row yet means the constructor has not built the controls, so only the base tile's
    // part applies.
    if (!_stepRow)
        return;
    for (QHBoxLayout* row : {_stepRow, _presetRow}) {
        row->setContentsMargins(0, dpi(6), 0, 0);
        row->setSpacing(dpi(6));
    }
    _minus->setFixedSize(dpSize(32, 32));
    _plus->setFixedSize(dpSize(32, 32));
    _slider->setFixedHeight(dpi(32));
    for (PresetChip* c : _presets)
        c->applyMetrics();
    _resetRow->setContentsMargins(dpMargins(4));
    _resetRow->setSpacing(dpi(4));
    _resetLabel->setFont(look::font(11, 800));
    _pill->setFont(look::font(11.5, 900));
    _pill->setContentsMargins(dpMargins(9, 3, 9, 3));
}

void UiScaleTile::refresh()
{
    const double v = UiScale::value().value();
    _pill->setText(percentText(v));
    // A held thumb belongs to the pointer: a scale changed meanwhile, by a zoom key for example,
    // moves the pill but not the thumb.
    if (!_slider->isSliderDown()) {
        // The slider knows whole steps only, so a scale of 0.83 shows as step 5. Without the
        // blocker, valueChanged would send 0.85 back and overwrite the real scale.
        const QSignalBlocker b(_slider);
        _slider->setValue(stepOf(v));
    }
    _minus->setActive(UiScale::canZoomOut());
    _plus->setActive(UiScale::canZoomIn());
    // Compares doubles with a tolerance; at a scale between the presets no chip is marked.
    for (PresetChip* c : _presets)
        c->setCurrent(std::abs(c->scale() - v) < 0.001);
}
