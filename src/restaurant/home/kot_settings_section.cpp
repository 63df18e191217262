/*
 * Shows two rows, a switch for printing the SKU code and a line with today's ticket number, both
 * read from KotSettings. rebuild() is the one place that fills them: it runs at construction,
 * after the switch has stored a new choice, and whenever the serial tick changes. The section
 * keeps no copy of the settings, so the switch is set back to the stored value on each rebuild.
 */
#include "restaurant/home/kot_settings_section.h"

#include "core/colour.h"
#include "core/observable.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "platform/coro_callback.h"
#include "printing/kot_settings.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A compact on/off switch in the accent colour.
class ToggleSwitch : public QAbstractButton {
public:
    ToggleSwitch(const QColor& accent, QWidget* parent) : QAbstractButton(parent), _accent(accent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(look::dpi(44), look::dpi(26));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const double h = r.height();
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? _accent : QColor(0x9E, 0x9E, 0x9E, 0x80));
        p.drawRoundedRect(r, h / 2, h / 2);
        // The knob leaves 3 dp free on each side. In the 44 by 26 dp switch it is 20 dp wide and
        // starts at 3 when off and at 44 - 20 - 3 = 21 when on.
        const double d = h - look::dp(6);
        const double x = isChecked() ? r.right() - d - look::dp(3) : r.left() + look::dp(3);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, r.top() + look::dp(3), d, d));
    }

private:
    QColor _accent;
};

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// Icon, title and subtitle; the subtitle label is handed back.
QHBoxLayout* settingRow(const QString& icon, const QString& title, QLabel*& subtitle, const QColor& accent,
                        const QColor& titleColour, const QColor& secondary, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(look::dpi(14));
    row->addWidget(new IconView(icon, 22, accent, parent), 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(look::dpi(2));
    col->addWidget(textLabel(title, look::font(14, 600), titleColour, parent));
    // Created empty: the caller keeps the pointer and rebuild() writes the text. The label belongs
    // to the parent widget, not to the row.
    subtitle = textLabel(QString(), look::font(12), secondary, parent);
    subtitle->setWordWrap(true);
    col->addWidget(subtitle);
    row->addLayout(col, 1);
    return row;
}

}  // namespace

KotSettingsSection::KotSettingsSection(const QColor& accent, const QColor& titleColor, const QColor& secondaryColor,
                                       QWidget* parent)
    : QWidget(parent), _accent(accent), _title(titleColor), _secondary(secondaryColor)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(16, 10, 16, 8));
    col->setSpacing(look::dpi(10));
    col->addWidget(textLabel(QStringLiteral("KOT SETTINGS"), look::font(11, 800, 1.5), _secondary, this));

    auto* skuRow = settingRow(QStringLiteral("qr_code"), QStringLiteral("SKU code on KOT"), _skuSub, _accent, _title,
                              _secondary, this);
    _switch = new ToggleSwitch(_accent, this);
    skuRow->addWidget(_switch, 0, Qt::AlignVCenter);
    col->addLayout(skuRow);
    // The subtitle follows the stored setting, so it is refreshed only once setShowSku() has
    // finished, not at the click. The callback uses this section, hence the guard on its lifetime.
    connect(_switch, &QAbstractButton::toggled, this,
            [this](bool on) { corocallback::whileAlive(this, KotSettings::setShowSku(on), [this] { rebuild(); }); });

    col->addLayout(settingRow(QStringLiteral("confirmation_number"), QStringLiteral("KOT number today"), _numberSub,
                              _accent, _title, _secondary, this));
    connect(KotSettings::serialTick().notifier(), &ObservableNotifier::changed, this, [this] { rebuild(); });
    // Must stay last: it writes to the switch and both subtitle labels, which have to exist by
    // now.
    rebuild();
}

QString KotSettingsSection::_numberLine()
{
    // Zero means no ticket has been numbered today. The line then reads "None sent yet" and gives
    // number 1 as the next.
    const int n = KotSettings::lastSerialToday();
    const QString last = n > 0 ? QStringLiteral("Last: ") + KotSettings::label(n) : QStringLiteral("None sent yet");
    return last + QStringLiteral(" · next ") + KotSettings::label(n + 1) + QStringLiteral(" · restarts at midnight");
}

void KotSettingsSection::rebuild()
{
    const bool on = KotSettings::showSku();
    if (_switch->isChecked() != on) {
        // Without the blocker, setChecked() would emit toggled, and merely showing the stored
        // value would store it again and lead to another rebuild.
        const QSignalBlocker block(_switch);
        _switch->setChecked(on);
        _switch->update();
    }
    _skuSub->setText(on ? QStringLiteral("Printed beside each item") : QStringLiteral("Not printed"));
    _numberSub->setText(_numberLine());
}

QString KotSettingsSection::skuSubtitle() const { return _skuSub->text(); }
QString KotSettingsSection::numberSubtitle() const { return _numberSub->text(); }
