/*
 * Lets a cashier divide a bill over three payment methods in a modal and hands the amounts back
 * through a coroutine. Typing in a field or pressing a fill button writes into _split, and
 * refresh() then brings the status box, the bar and the buttons in line with it. Confirming or
 * cancelling emits a signal and leaves the closing to the opener. _showSplitPaymentDialog() is
 * that opener: it stores a confirmed result, pops the dialog and returns once the route has ended.
 */
#include "restaurant/order/split_payment_dialog.h"

#include "restaurant/model/res_pos_screen_state.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/scan_refusal.h"
#include "look/theme.h"
#include "restaurant/order/modal_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr quint32 kSplitPaymentDialogIndigo = 0xFF4F46E5;
constexpr quint32 kSplitPaymentDialogGreen = 0xFF16A34A;
constexpr quint32 kAmber = 0xFFF59E0B;
constexpr quint32 kSplitPaymentDialogRed = 0xFFE53935;

struct MethodLook {
    const char* name;
    const char* icon;
    quint32 colour;
};
// Entry i serves SplitPayment::Method(i), so the order here has to follow that enum's values. If
// two entries were swapped, a chip would name one method while its field wrote the amount of
// another.
constexpr MethodLook kMethods[3] = {{"CASH", "payments", kSplitPaymentDialogGreen},
                                    {"UPI", "qr_code_2", kSplitPaymentDialogIndigo},
                                    {"CARD", "credit_card", kAmber}};

// HexArgb keeps the alpha, which the plain name() would drop; the translucent tints below, such as
// the 0.14 chip background, depend on it.
QString splitPaymentDialogCss(const QColor& c) { return c.name(QColor::HexArgb); }
}  // namespace

SplitPaymentDialog::SplitPaymentDialog(double total, bool dark, QWidget* parent)
    : QWidget(parent), _split(total), _dark(dark)
{
    setObjectName(QStringLiteral("split-payment-dialog"));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(look::dpi(10));
    for (int i = 0; i < 3; ++i) {
        const auto m = SplitPayment::Method(i);
        const QColor c = colour::argb(kMethods[i].colour);
        auto* row = new QHBoxLayout;
        row->setSpacing(look::dpi(8));
        auto* chip = new QLabel(body);
        chip->setFixedWidth(look::dpi(84));
        chip->setTextFormat(Qt::PlainText);
        chip->setText(QString::fromLatin1(kMethods[i].name));
        chip->setFont(look::font(12, 800));
        chip->setAlignment(Qt::AlignCenter);
        // The two-string arg() fills %1 and %2 together, then each number takes the lowest marker
        // left: first the radius, then the padding.
        chip->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:%3px;padding:%4px;")
                                .arg(splitPaymentDialogCss(colour::readableOn(ResPosScreenState::_onTint(c, dark),
                                                                              glassPanelColor(dark))),
                                     splitPaymentDialogCss(colour::withOpacity(c, 0.14)))
                                .arg(look::dpi(10))
                                .arg(look::dpi(8)));
        auto* chipRow = new QHBoxLayout;
        chipRow->setSpacing(look::dpi(4));
        chipRow->addWidget(new IconView(QString::fromLatin1(kMethods[i].icon), 18, c, body));
        chipRow->addWidget(chip);
        row->addLayout(chipRow);
        _fields[i] = new QLineEdit;
        ScanRefusal::guard(_fields[i]);
        row->addWidget(modalkit::_modalAmountField(
                           _fields[i], dark,
                           [this, m](const QString& t) {
                               // The text is stored first because refresh() judges the balance
                               // from _split, not from the fields.
                               _split.text[m] = t;
                               refresh();
                           },
                           c, 17),
                       1);
        _fills[i] = new QToolButton(body);
        _fills[i]->setObjectName(QStringLiteral("fill-") + QString::fromLatin1(kMethods[i].name).toLower());
        _fills[i]->setToolTip(QStringLiteral("Put the remaining amount here"));
        _fills[i]->setIcon(icons::icon(QStringLiteral("south"), c, look::dpi(20)));
        _fills[i]->setAutoRaise(true);
        _fills[i]->setCursor(Qt::PointingHandCursor);
        connect(_fills[i], &QToolButton::clicked, this, [this, m] {
            // fill() changes the model, and the field is then set from it. refresh() is called
            // directly, so the status does not depend on setText() running the field's own
            // callback; a second run would do no harm, as it only redraws from _split.
            _split.fill(m);
            _fields[m]->setText(_split.text[m]);
            refresh();
        });
        row->addWidget(_fills[i]);
        col->addLayout(row);
    }

    _statusBox = new QWidget(body);
    // refresh() uses this name as its style selector, which keeps the border and background on the
    // box itself and off the labels inside it.
    _statusBox->setObjectName(QStringLiteral("split-status"));
    auto* sc = new QVBoxLayout(_statusBox);
    sc->setContentsMargins(look::dpMargins(12, 10, 12, 10));
    sc->setSpacing(look::dpi(8));
    auto* sr = new QHBoxLayout;
    _statusIcon = new QLabel(_statusBox);
    _status = new QLabel(_statusBox);
    _status->setObjectName(QStringLiteral("split-status-text"));
    _status->setFont(look::font(13, 800));
    _sum = new QLabel(_statusBox);
    _sum->setObjectName(QStringLiteral("split-sum"));
    _sum->setFont(look::font(12, 700));
    sr->addWidget(_statusIcon);
    sr->addWidget(_status, 1);
    sr->addWidget(_sum);
    sc->addLayout(sr);
    _bar = new QProgressBar(_statusBox);
    // A thousand steps let the bar move by tenths of a percent; refresh() scales progress() to
    // match, so 0.5 becomes 500.
    _bar->setRange(0, 1000);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(look::dpi(6));
    sc->addWidget(_bar);
    col->addWidget(_statusBox);

    _actions = modalkit::_modalActions(
        QStringLiteral("check_circle"), QStringLiteral("CONFIRM SPLIT"), colour::argb(kSplitPaymentDialogIndigo), dark,
        [this] { Q_EMIT cancelled(); },
        [this] {
            // The button is disabled while the split is unbalanced, and testing again here means
            // confirmed() carries a balanced split however this handler is reached.
            if (_split.balanced())
                Q_EMIT confirmed(result());
        });
    auto* badge = new QLabel(money::rupees(total, money::Places::Whole, money::Grouping::None));
    badge->setFont(look::font(18, 900));
    badge->setStyleSheet(QStringLiteral("color:white;"));
    badge->setObjectName(QStringLiteral("split-badge"));

    auto* shell = modalkit::_modalShell(_actions, body, badge, QStringLiteral("call_split"), dark,
                                        QStringLiteral("Take this bill across more than one method"),
                                        colour::argb(kSplitPaymentDialogIndigo), QStringLiteral("Split Payment"));
    shell->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);
    // Has to come last: refresh() uses the status widgets, _fills and _actions, and those pointers
    // hold nothing valid until the lines above have set them.
    refresh();
}

SplitResult SplitPaymentDialog::result() const
{
    // The values are matched by position, so their order must stay that of the struct: cash, upi,
    // card, then the method text.
    return SplitResult{_split.amount(SplitPayment::Cash), _split.amount(SplitPayment::Upi),
                       _split.amount(SplitPayment::Card), _split.methodText()};
}

// Derives everything that changes on screen from _split and writes nothing back to it, so it can
// be called after an edit as often as needed.
void SplitPaymentDialog::refresh()
{
    const bool ok = _split.balanced();
    const QColor c = colour::argb(ok ? kSplitPaymentDialogGreen : kSplitPaymentDialogRed);
    _status->setText(_split.statusText());
    _sum->setText(_split.progressText());
    // Starts from the label's present palette so that the other colour roles survive; WindowText
    // is the role a QLabel draws its text in.
    QPalette pal = _status->palette();
    pal.setColor(QPalette::WindowText, c);
    _status->setPalette(pal);
    _sum->setPalette(pal);
    // Three states share two colours: balanced is green, while both money still to place and too
    // much money are red and differ by icon.
    const QString icon = ok ? QStringLiteral("check_circle")
                            : (_split.remaining() > 0 ? QStringLiteral("pending") : QStringLiteral("error"));
    _statusIcon->setPixmap(icons::pixmap(icon, look::dpi(18), c));
    _statusBox->setStyleSheet(
        QStringLiteral("#split-status{background:%1;border:1px solid %2;border-radius:%3px;}")
            .arg(splitPaymentDialogCss(colour::withOpacity(c, 0.1)), splitPaymentDialogCss(colour::withOpacity(c, 0.4)))
            .arg(look::dpi(12)));
    // The cast cuts off the fraction, so 0.9996 gives 999 and not a full bar. QProgressBar ignores
    // values outside its range, so progress() needs to lie between 0 and 1.
    _bar->setValue(int(_split.progress() * 1000));
    _bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:%3px;}"
                                       "QProgressBar::chunk{background:%2;border-radius:%3px;}")
                            .arg(splitPaymentDialogCss(colour::withOpacity(c, 0.15)), splitPaymentDialogCss(c))
                            .arg(look::dpi(3)));
    const bool canFill = _split.canFill();
    for (auto* b : _fills)
        b->setEnabled(canFill);
    _actions->setConfirmEnabled(ok);
}

QCoro::Task<std::optional<SplitResult>> _showSplitPaymentDialog(QWidget* context, double total)
{
    auto* dialog = new SplitPaymentDialog(total, theme::isDark());
    // Shared between this coroutine and the confirm handler. It starts empty, so a cancel, or a
    // future that is not valid, returns no split.
    auto result = std::make_shared<std::optional<SplitResult>>();
    QObject::connect(dialog, &SplitPaymentDialog::cancelled, dialog, [dialog] { Navigator::popOnce(dialog); });
    // The result is stored before the pop, because the pop ends the route that the coroutine waits
    // for before reading it.
    QObject::connect(dialog, &SplitPaymentDialog::confirmed, dialog, [dialog, result](const SplitResult& r) {
        *result = r;
        Navigator::popOnce(dialog);
    });
    RouteFuture f = modalkit::pushModal(context, dialog, QStringLiteral("split_payment"));
    if (f.isValid())
        co_await f;
    co_return *result;
}
