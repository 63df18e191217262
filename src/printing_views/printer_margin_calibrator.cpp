/*
 * Lets the user tune the left and right margins of a paper roll beside a live preview, then store
 * them or print a test page. show() loads the stored margins, sizes the dialog to its host and
 * waits until it closes. Inside the dialog _roll, _left and _right are the state that counts: the
 * controls change them and call refresh(), which writes the state back to the widgets and the
 * preview. Saving and printing run as coroutines, each held to one run at a time by its own flag,
 * so the window keeps responding while they wait.
 */
#include "printing_views/printer_margin_calibrator.h"

#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/see_through_scroll.h"
#include "look/slim_scroll_bar.h"
#include "look/spinner.h"
#include "look/theme.h"
#include "platform/async_wait.h"
#include "platform/coro_callback.h"
#include "platform/printer_service.h"
#include "printing/calibrator_test_page.h"
#include "printing/margin_calibration.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "printing_views/calibrator_preview.h"
#include "printing_views/paper_size_picker.h"
#include "printing_views/print_view_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

using look::dp;
using look::dpi;
using namespace printviews;
using MC = MarginCalibration;

namespace {

// Colours are packed as alpha, red, green, blue, so the leading FF makes them opaque.
constexpr quint32 kPrinterMarginCalibratorRed = 0xFFE5303B;
constexpr quint32 kOrange = 0xFFF59E0B;
// Compared with the host's logical width, not its raw pixels. From 820 up the controls sit beside
// the preview; below that both stack in one scroll area.
constexpr double kWide = 820;

// The reference to a function-local static lets setDirectWaitForTest() change the value that later
// test prints read. The setting is shared by the whole process, not held per dialog.
int& directWaitMs()
{
    static int ms = 5000;
    return ms;
}

// One side's control: icon, label, − value +, over a 0..20 mm slider in 0.5 mm steps.
class MarginControl : public QWidget {
public:
    // The control never accepts a new margin by itself. Buttons and slider only report the wanted
    // value through onChange, and the owner answers with setValue(). The buttons do not limit what
    // they report: at 0 mm, minus asks for -0.5, and the owner has to clamp it. onChange must hold
    // a callable, because it is called without a check.
    MarginControl(bool dark, const QString& icon, const QString& name, std::function<void(double)> onChange,
                  QWidget* parent)
        : QWidget(parent), _onChange(std::move(onChange))
    {
        setObjectName(name);
        auto* c = card(dark, this, QStringLiteral("marginCard"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(c);
        auto* col = new QVBoxLayout(c);
        col->setContentsMargins(look::dpMargins(12, 8, 8, 6));
        col->setSpacing(dpi(2));
        auto* row = new QHBoxLayout;
        row->setSpacing(dpi(6));
        row->addWidget(new IconView(icon, 20, colour::argb(retail::kDeepEmerald), c));
        row->addWidget(label(name, look::font(13.5, 700), text(dark), c), 1);
        auto* minus = iconButton(QStringLiteral("remove"), text(dark), name + QStringLiteral(" −"), c, 18);
        _value = label(QString(), look::font(14, 800), text(dark), c);
        _value->setAlignment(Qt::AlignCenter);
        _value->setMinimumWidth(dpi(64));
        auto* plus = iconButton(QStringLiteral("add"), text(dark), name + QStringLiteral(" +"), c, 18);
        row->addWidget(minus);
        row->addWidget(_value);
        row->addWidget(plus);
        col->addLayout(row);
        _slider = new QSlider(Qt::Horizontal, c);
        // Positions count steps, not millimetres, because QSlider holds only integers. With 20 mm
        // and 0.5 mm steps the range is 0 to 40, and position 7 means 3.5 mm.
        _slider->setRange(0, int(MC::kMaxMm / MC::kStepMm));
        _slider->setCursor(Qt::PointingHandCursor);
        const QString accent = colour::argb(retail::kEmerald).name();
        // The handle is 16 high on a groove of 4, so a negative margin of (16 - 4) / 2 = 6 centres
        // it, and the radius of 8 is half its size. Change these numbers together.
        _slider->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { height: %1px; background: %2; border-radius: %3px; }"
                           "QSlider::sub-page:horizontal { background: %4; border-radius: %3px; }"
                           "QSlider::handle:horizontal { background: %4; width: %5px; height: %5px;"
                           " margin: -%6px 0; border-radius: %7px; border: 2px solid white; }")
                .arg(dpi(4))
                .arg(retailBorderColor(dark).name(QColor::HexArgb))
                .arg(dpi(2))
                .arg(accent)
                .arg(dpi(16))
                .arg(dpi(6))
                .arg(dpi(8)));
        col->addWidget(_slider);
        connect(minus, &QToolButton::clicked, this, [this] { _onChange(_mm - MC::kStepMm); });
        connect(plus, &QToolButton::clicked, this, [this] { _onChange(_mm + MC::kStepMm); });
        connect(_slider, &QSlider::valueChanged, this, [this](int v) { _onChange(v * MC::kStepMm); });
    }

    // Shows a margin without reporting it back. _mm keeps the exact value for the next button tap,
    // while the slider takes the nearest step: 3.2 mm is 6.4 steps, so the handle goes to 6, yet
    // plus then asks for 3.7 mm.
    void setValue(double mm)
    {
        _mm = mm;
        _value->setText(MC::_fmt(mm) + QStringLiteral(" mm"));
        // Without the blocker, moving the slider would emit valueChanged and call _onChange with
        // the rounded value, turning 3.2 mm into 3.0 and entering the owner's refresh() again. The
        // clamp applies to the slider only, not to _mm or the text.
        const QSignalBlocker block(_slider);
        _slider->setValue(int(std::lround(std::clamp(mm, 0.0, MC::kMaxMm) / MC::kStepMm)));
    }

private:
    std::function<void(double)> _onChange;
    double _mm = 0;
    QLabel* _value;
    QSlider* _slider;
};

class CalibratorDialog : public QWidget {
public:
    // left and right must belong to roll, as they are shown as given, with no clamp here. wide
    // picks the layout once, so a later resize of the host does not switch it. height is already
    // in widget pixels and is not scaled again.
    CalibratorDialog(int roll, double left, double right, QString businessName, bool dark, bool wide, double height)
        : _roll(roll), _left(left), _right(right), _businessName(std::move(businessName)), _dark(dark)
    {
        setObjectName(QStringLiteral("CalibratorDialog"));
        setMaximumWidth(dpi(980));
        setFixedHeight(int(height));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(header());
        col->addWidget(divider());

        _preview = new CalibratorPreviewPane(previewValues(), this);
        // The controls have no parent yet. The wide layout gives them a scroll area of their own;
        // the narrow one puts them under the preview in a shared one.
        QWidget* controls = buildControls();
        if (wide) {
            auto* body = new QHBoxLayout;
            body->setSpacing(0);
            auto* scroll = scrollOf(controls);
            scroll->setFixedWidth(dpi(340));
            body->addWidget(scroll);
            body->addWidget(_preview, 1);
            col->addLayout(body, 1);
        } else {
            auto* body = new QWidget;
            auto* bodyCol = new QVBoxLayout(body);
            bodyCol->setContentsMargins(0, 0, 0, 0);
            bodyCol->setSpacing(0);
            // In a scrolling column there is no spare height to stretch into, so the preview gets
            // a fixed one here. In the wide layout it fills what the 340 wide control column
            // leaves.
            _preview->setFixedHeight(dpi(460));
            bodyCol->addWidget(_preview);
            bodyCol->addWidget(controls);
            col->addWidget(scrollOf(body), 1);
        }
        col->addWidget(divider());
        col->addWidget(footer());
        // Has to come last: refresh() uses pointers that buildControls() and footer() set, and
        // they are null before that. It also gives the value labels their first text.
        refresh();
    }

    // The roll and both margins change together once the stored pair has arrived, so the dialog
    // never shows the new roll with the old roll's margins. Unsaved edits for the previous roll
    // are dropped at that point.
    QCoro::Task<> _switchPaper(int roll)
    {
        return corocallback::whileAlive(this, PrinterPaper::usbMarginsFor(roll),
                                        [this, roll](QPair<double, double> pair) {
                                            _roll = roll;
                                            _left = pair.first;
                                            _right = pair.second;
                                            refresh();
                                        });
    }

    QCoro::Task<> _save()
    {
        // The button is disabled while saving, but the flag is what stops a second call from
        // starting another write.
        if (_saving)
            co_return;
        _saving = true;
        refresh();
        // Copies of the values at the moment of the click. The controls stay usable during the
        // write, and the closing message must name what was stored, not what the fields hold by
        // then.
        const int roll = _roll;
        const double left = _left, right = _right;
        QCoro::Task<> saving =
            corocallback::whileAlive(this, PrinterPaper::setUsbMargins(roll, left, right), [this, roll, left, right] {
                _saving = false;
                // The message goes on the root widget because this dialog is about to close.
                // _testPrint() shows its error on the dialog itself, which stays open.
                QWidget* host = Navigator::root();
                Navigator::popOnce(this, true);
                FloatingMessage m{MC::savedMessage(roll, left, right)};
                m.background = colour::argb(retail::kDeepEmerald);
                m.textColor = Qt::white;
                m.bold = true;
                FloatingMessages::show(host, m);
            });
        co_await std::move(saving);
    }

    // Prints with the margins now on screen, saved or not, so they can be tried on paper first. An
    // empty result covers both a printed page and a cancelled picker, so neither shows a message;
    // the flag is cleared and the button restored in either case as well as after an error.
    QCoro::Task<> _testPrint()
    {
        if (_printing)
            co_return;
        _printing = true;
        refresh();
        QCoro::Task<> printing = corocallback::whileAlive(
            this, printTestPage(this, PrinterPaper::of(_roll).withMargins(_left, _right), _businessName),
            [this](std::optional<QString> error) {
                if (error) {
                    FloatingMessages::hideCurrent(this);
                    FloatingMessages::show(this,
                                           FloatingMessage::error(QStringLiteral("Test print failed: ") + *error));
                }
                _printing = false;
                refresh();
            });
        co_await std::move(printing);
    }

private:
    // Nothing when printed or the picker was cancelled, else the error text.
    static QCoro::Task<std::optional<QString>> printTestPage(QPointer<QWidget> self, PaperSize paper, QString name)
    {
        // This function is static and takes its arguments by value, so nothing after a wait reads
        // the dialog's fields. Edits made meanwhile do not change the page being printed, and self
        // turns null if the dialog is destroyed.
        const QByteArray bytes = co_await CalibratorTestPage::_buildTestPdf(paper, name);
        const QString job = QStringLiteral("Printer margin test");
        // The result has three states: true for printed, false for refused, and empty when the
        // printer gave no answer in time. The reference captures hold because each call is awaited
        // while bytes, job and paper still live in this coroutine.
        auto direct = [&](const PrinterInfo& printer) -> QCoro::Task<std::optional<bool>> {
            co_return co_await asyncwait::within(
                Printers::service().directPrintPdf(printer, bytes, job, paper.pageFormat()),
                std::chrono::milliseconds(directWaitMs()));
        };
        // The saved printer is tried first, without asking. A refusal and a timeout are treated
        // alike here: value_or(false) sends both on to the picker instead of reporting an error.
        if (const auto saved = RetailPrinting::savedUsbPrinter()) {
            const auto answer = co_await direct(*saved);
            if (answer.value_or(false))
                co_return std::nullopt;
        }
        // The attempt above can take the full wait, and the dialog may have been closed by then.
        // In that case no picker opens and no error is reported.
        if (!RetailPrinting::isShown(self))
            co_return std::nullopt;
        const auto picked = co_await Printers::service().pickPrinter(self.data());
        if (!picked)
            co_return std::nullopt;
        // Saved before the page is sent, so the choice is remembered even if this print fails, and
        // the next test page tries that printer first.
        RetailPrinting::saveUsbPrinter(*picked);
        const auto answer = co_await direct(*picked);
        // With the picked printer, silence and refusal get separate messages, as there is no
        // further fallback. The wait is turned into seconds by a floating-point division: 5000
        // gives 5, and 250 gives 0.25 rather than 0.
        if (!answer)
            co_return QStringLiteral("%1 did not answer within %2 s").arg(picked->name).arg(directWaitMs() / 1000.0);
        if (!*answer)
            co_return QStringLiteral("%1 did not take the page").arg(picked->name);
        co_return std::nullopt;
    }

    CalibratorPreviewValues previewValues() const
    {
        return {_dark, _roll, _left, _right, MC::headDead(_roll), _outline, _head, _businessName};
    }

    // Both setters pass the roll and the opposite margin to the clamp and keep only its result. If
    // that differs from what the slider asked for, refresh() moves the handle back, so it does not
    // rest on a refused value.
    void _setLeft(double v)
    {
        _left = MC::_clamp(_roll, v, _right);
        refresh();
    }
    void _setRight(double v)
    {
        _right = MC::_clamp(_roll, v, _left);
        refresh();
    }

    // Writes the complete state to the widgets each time instead of tracking what changed, so a
    // new field needs its update only here. The head warning is judged again on each call,
    // whichever control changed the margins. It can run inside a slider's own signal, which is why
    // MarginControl::setValue() must stay silent.
    void refresh()
    {
        _picker->setSelected(_roll);
        _calibrating->setText(MC::calibratingLine(_roll));
        _leftControl->setValue(_left);
        _rightControl->setValue(_right);
        _leftValue->setText(MC::_fmt(_left) + QStringLiteral(" mm"));
        _rightValue->setText(MC::_fmt(_right) + QStringLiteral(" mm"));
        _widthValue->setText(MC::_fmt(MC::contentMm(_roll, _left, _right)) + QStringLiteral(" mm"));
        _warning->setVisible(MC::outsideHead(_roll, _left, _right));
        _preview->setValues(previewValues());
        _printButton->setEnabled(!_printing);
        // The icon is removed while printing because the spinner is drawn over the same button in
        // its place.
        _printButton->setIcon(
            _printing ? QIcon() : icons::icon(QStringLiteral("print"), colour::argb(retail::kDeepEmerald), dpi(36)));
        _spinner->setVisible(_printing);
        _saveButton->setEnabled(!_saving);
    }

    QWidget* divider()
    {
        auto* d = new QWidget(this);
        // At small scales dpi(1) could round down to 0 and the line would vanish, so it is kept at
        // one pixel or more.
        d->setFixedHeight(std::max(1, dpi(1)));
        d->setAttribute(Qt::WA_StyledBackground);
        d->setStyleSheet(QStringLiteral("background: %1;").arg(retailBorderColor(_dark).name(QColor::HexArgb)));
        return d;
    }

    QScrollArea* scrollOf(QWidget* content)
    {
        auto* scroll = new QScrollArea(this);
        // The content follows the viewport's width, which is what lets wrapped labels reflow; the
        // horizontal scroll bar can therefore stay off.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        look::styleSlimScrollBar(scroll);
        look::setSeeThroughWidget(scroll, content);
        return scroll;
    }

    QWidget* header()
    {
        auto* w = new QWidget(this);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(look::dpMargins(20, 14, 12, 12));
        row->setSpacing(dpi(12));
        auto* icon = new QLabel(w);
        icon->setFixedSize(look::dpSize(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(icons::pixmap(QStringLiteral("straighten"), dpi(22), colour::argb(retail::kDeepEmerald),
                                      devicePixelRatioF()));
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                .arg(colour::withOpacity(retail::kEmerald, 0.16).name(QColor::HexArgb))
                                .arg(dp(12)));
        row->addWidget(icon);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(dpi(2));
        titles->addWidget(label(QStringLiteral("Bill Print Margins"), look::font(18, 800), text(_dark), w));
        titles->addWidget(label(QStringLiteral("Line the receipt up with your printer’s paper — preview is to scale"),
                                look::font(12.5), muted(_dark), w, true));
        row->addLayout(titles, 1);
        auto* close = iconButton(QStringLiteral("close"), muted(_dark), QStringLiteral("Close"), w, 22);
        // Closes without touching the stored margins, so edits since the last save are lost.
        // _save() closes with true instead.
        connect(close, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
        row->addWidget(close, 0, Qt::AlignTop);
        return w;
    }

    // value is a reference to one of the dialog's label pointers. The new label is stored through
    // it, so that refresh() can fill in the text later.
    QWidget* summaryCell(const QString& caption, QLabel*& value, bool big, QWidget* parent)
    {
        auto* w = new QWidget(parent);
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(dpi(2));
        value = label(QString(), look::font(big ? 17 : 14.5, 800),
                      big ? colour::argb(kPrinterMarginCalibratorRed) : text(_dark), w);
        value->setAlignment(Qt::AlignCenter);
        col->addWidget(value);
        auto* c = label(caption, look::font(11.5), muted(_dark), w);
        c->setAlignment(Qt::AlignCenter);
        col->addWidget(c);
        return w;
    }

    QWidget* switchRow(const QString& title, const QString& subtitle, bool on, std::function<void(bool)> onToggle,
                       QWidget* parent)
    {
        auto* w = new QWidget(parent);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(look::dpMargins(2, 2, 2, 2));
        auto* col = new QVBoxLayout;
        col->setSpacing(dpi(1));
        col->addWidget(label(title, look::font(13.5, 700), text(_dark), w));
        col->addWidget(label(subtitle, look::font(11.5), muted(_dark), w, true));
        row->addLayout(col, 1);
        auto* sw = new ToggleSwitch(colour::argb(retail::kEmerald), w);
        // The starting state is set before the signal is connected. In the other order, switching
        // on would emit toggled and run refresh() while _warning and the footer buttons are still
        // null.
        sw->setChecked(on);
        sw->setAccessibleName(title);
        connect(sw, &QAbstractButton::toggled, this, [onToggle](bool v) { onToggle(v); });
        row->addWidget(sw, 0, Qt::AlignVCenter);
        return w;
    }

    QWidget* buildControls()
    {
        auto* w = new QWidget;
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(look::dpMargins(18, 14, 18, 18));
        col->setSpacing(dpi(10));
        col->addWidget(caption(QStringLiteral("PAPER ROLL"), QString(), _dark, w));
        _picker = new PaperSizePicker(
            _roll, [this](int mm) { _switchPaper(mm); }, _dark, w);
        col->addWidget(_picker);
        _calibrating = label(QString(), look::font(12.5), muted(_dark), w, true);
        col->addWidget(_calibrating);
        col->addWidget(caption(QStringLiteral("MARGINS"), QString(), _dark, w));
        _leftControl = new MarginControl(
            _dark, QStringLiteral("format_indent_increase"), QStringLiteral("Left margin"),
            [this](double v) { _setLeft(v); }, w);
        _rightControl = new MarginControl(
            _dark, QStringLiteral("format_indent_decrease"), QStringLiteral("Right margin"),
            [this](double v) { _setRight(v); }, w);
        col->addWidget(_leftControl);
        col->addWidget(_rightControl);

        auto* quick = new QHBoxLayout;
        quick->setSpacing(dpi(8));
        // This lambda captures by reference and is used only within buildControls(). The click
        // handler outlives the function, so it holds its own copy of tap.
        auto chip = [&](const QString& t, std::function<void()> tap) {
            auto* b = actionButton(t, QString(), colour::argb(retail::kDeepEmerald), false, _dark, w);
            b->setMinimumHeight(dpi(34));
            connect(b, &QPushButton::clicked, this, [tap] { tap(); });
            quick->addWidget(b);
        };
        // The three shortcuts set both margins before a single refresh(). Going through _setLeft()
        // and then _setRight() would clamp the first new value against the old opposite margin.
        // Centring works from the current margins alone, while the other two depend on the roll.
        chip(QStringLiteral("Center"), [this] {
            const auto c = MC::center(_left, _right);
            _left = c.first;
            _right = c.second;
            refresh();
        });
        chip(QStringLiteral("Fit print head"), [this] {
            const auto c = MC::fitHead(_roll);
            _left = c.first;
            _right = c.second;
            refresh();
        });
        chip(QStringLiteral("Default"), [this] {
            const auto c = MC::defaults(_roll);
            _left = c.first;
            _right = c.second;
            refresh();
        });
        col->addLayout(quick);

        auto* summary = card(_dark, w, QStringLiteral("summaryCard"));
        auto* cells = new QHBoxLayout(summary);
        cells->setContentsMargins(look::dpMargins(8, 10, 8, 10));
        cells->addWidget(summaryCell(QStringLiteral("Left"), _leftValue, false, summary), 1);
        cells->addWidget(summaryCell(QStringLiteral("Print width"), _widthValue, true, summary), 1);
        cells->addWidget(summaryCell(QStringLiteral("Right"), _rightValue, false, summary), 1);
        col->addWidget(summary);

        col->addWidget(caption(QStringLiteral("PREVIEW GUIDES"), QString(), _dark, w));
        col->addWidget(switchRow(
            QStringLiteral("Print outline"), QStringLiteral("Dashed box = where the bill prints"), _outline,
            [this](bool v) {
                _outline = v;
                refresh();
            },
            w));
        col->addWidget(switchRow(
            QStringLiteral("Print-head area"), QStringLiteral("Typical edge the printer can reach"), _head,
            [this](bool v) {
                _head = v;
                refresh();
            },
            w));

        _warning = new QWidget(w);
        _warning->setObjectName(QStringLiteral("headWarning"));
        _warning->setAttribute(Qt::WA_StyledBackground);
        // The rule is tied to the object name so that its border and fill do not spread to the
        // icon and label inside. A plain QWidget also needs WA_StyledBackground to paint them.
        _warning->setStyleSheet(
            QStringLiteral("#headWarning { background: %1; border: 1px solid %2; border-radius: %3px; }")
                .arg(colour::withOpacity(kOrange, _dark ? 0.16 : 0.12).name(QColor::HexArgb),
                     colour::withOpacity(kOrange, 0.55).name(QColor::HexArgb))
                .arg(dp(12)));
        auto* warnRow = new QHBoxLayout(_warning);
        warnRow->setContentsMargins(look::dpMargins(12, 10, 12, 10));
        warnRow->setSpacing(dpi(10));
        warnRow->addWidget(new IconView(QStringLiteral("warning_amber"), 20, colour::argb(kOrange), _warning), 0,
                           Qt::AlignTop);
        warnRow->addWidget(
            label(QStringLiteral("The bill goes past the usual print-head edge — that side may be cut off. "
                                 "Print a test page to check."),
                  look::font(12.5, 600), _dark ? colour::argb(0xFFFCD34D) : colour::argb(0xFF92400E), _warning, true),
            1);
        col->addWidget(_warning);
        col->addWidget(
            label(QStringLiteral("Tip: print a test page. If a side of the box or the ruler is missing on paper, "
                                 "increase that side’s margin."),
                  look::font(12), muted(_dark), w, true));
        col->addStretch(1);
        return w;
    }

    QWidget* footer()
    {
        auto* w = new QWidget(this);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(look::dpMargins(18, 12, 18, 14));
        row->setSpacing(dpi(10));
        row->addStretch(1);
        _printButton = actionButton(QStringLiteral("PRINT TEST PAGE"), QStringLiteral("print"),
                                    colour::argb(retail::kDeepEmerald), false, _dark, w);
        // A child of the button placed by hand, outside any layout. Its vertical position assumes
        // a button 44 high, so a change to that height needs a change here.
        _spinner = new Spinner(16, 2, colour::argb(retail::kDeepEmerald), _printButton);
        _spinner->move(dpi(14), (dpi(44) - _spinner->sizeHint().height()) / 2);
        _spinner->hide();
        connect(_printButton, &QPushButton::clicked, this, [this] { _testPrint(); });
        _saveButton = actionButton(QStringLiteral("SAVE MARGINS"), QStringLiteral("check"),
                                   colour::argb(kPrinterMarginCalibratorRed), true, _dark, w);
        connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });
        row->addWidget(_printButton);
        row->addWidget(_saveButton);
        return w;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1 pixel pen in the middle of the outermost
        // pixels, so the border is neither cut off nor smeared over two rows.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(retailBorderColor(_dark), 1));
        p.setBrush(dialogFill(_dark));
        p.drawRoundedRect(box, dp(24), dp(24));
    }

    // The roll and its margins in mm. They are a working copy: only _save() passes them to
    // storage.
    int _roll;
    double _left;
    double _right;
    QString _businessName;
    bool _dark;
    bool _outline = true;
    bool _head = true;
    bool _printing = false;
    bool _saving = false;

    CalibratorPreviewPane* _preview = nullptr;
    PaperSizePicker* _picker = nullptr;
    QLabel* _calibrating = nullptr;
    MarginControl* _leftControl = nullptr;
    MarginControl* _rightControl = nullptr;
    QLabel* _leftValue = nullptr;
    QLabel* _widthValue = nullptr;
    QLabel* _rightValue = nullptr;
    QWidget* _warning = nullptr;
    QPushButton* _printButton = nullptr;
    Spinner* _spinner = nullptr;
    QPushButton* _saveButton = nullptr;
};

}  // namespace

// Zero or a negative value brings back the 5000 ms default, so a test can undo its own change.
void PrinterMarginCalibrator::setDirectWaitForTest(int ms) { directWaitMs() = ms > 0 ? ms : 5000; }

QCoro::Task<> PrinterMarginCalibrator::show(QWidget* context, std::optional<QString> businessName, int rollMm)
{
    // The context may be destroyed while the margins load, so it is followed through a QPointer
    // and checked again after the wait. If it is no longer shown, the task ends without a dialog.
    QPointer<QWidget> ctx(context);
    const auto pair = co_await PrinterPaper::usbMarginsFor(rollMm);
    if (!RetailPrinting::isShown(ctx))
        co_return;
    // Trimming comes first, so a name made only of spaces also gets the fallback.
    QString name = businessName.value_or(QString()).trimmed();
    if (name.isEmpty())
        name = QString::fromLatin1(kFallbackName);
    QWidget* host = Navigator::root();
    if (!host)
        host = ctx->window();
    // Converted to logical units to match kWide. The height stays in widget pixels, because the
    // dialog uses it directly: a host 1000 high gives 920.
    const double hostW = look::logical(host->width());
    const bool wide = hostW >= kWide;
    const double height = host->height() * 0.92;
    auto* dialog = new CalibratorDialog(PrinterPaper::of(rollMm).mm(), pair.first, pair.second, name, theme::isDark(),
                                        wide, height);
    // The constructor's limit of 980 stays for the wide layout. At scale 1, a 1200 wide host gives
    // a minimum and maximum of 980, a 900 wide one a minimum of 876, and a 600 wide one 576 for
    // both. The floor of 280 keeps the maximum usable on a very small host.
    if (!wide)
        dialog->setMaximumWidth(std::max(dpi(280), host->width() - dpi(24)));
    dialog->setMinimumWidth(std::min(dpi(980), host->width() - dpi(24)));
    RouteFuture closed = showRetailDialog(ctx, dialog);
    // An invalid future means no route was opened, so nothing else will dispose of the dialog and
    // there is no closing to wait for.
    if (!closed.isValid()) {
        delete dialog;
        co_return;
    }
    co_await closed;
}
