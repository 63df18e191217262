/*
 * Shows the open ticket as a modal sheet, with cart lines on one side and totals, discount,
 * payment and order actions on the other, over a blurred picture of the order screen.
 * _showCartModal builds the sheet, hands it to a backdrop that sizes it, and pushes the backdrop
 * as a route. The constructor makes the frame and the editable fields once; rebuild() then empties
 * and refills the rows and totals from the model. Taps go to the model's helpers, and
 * cartVersionChanged brings the sheet back to rebuild(). The paid and discount fields outlive
 * these refills, so flags record when their text may be replaced.
 */
#include "restaurant/order/cart_sheet.h"

#include "core/colour.h"
#include "core/money.h"
#include "core/shown_text.h"
#include "look/blur.h"
#include "look/elided_label.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/scan_refusal.h"
#include "look/see_through_scroll.h"
#include "look/spinner.h"
#include "look/tap_area.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "look/typing_focus.h"
#include "printing/combo_lines.h"
#include "restaurant/model/cart_line_steps.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/customer_ledger_dialog.h"
#include "restaurant/order/customer_sheet.h"
#include "restaurant/order/live_cart_panel.h"
#include "restaurant/order/order_dialogs.h"
#include "restaurant/order/order_screen_view.h"
#include "restaurant/order/pending_on_account_dialog.h"
#include "restaurant/order/product_photo.h"
#include "restaurant/order/receipt_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr quint32 kCartSheetAccent = 0xFFE5303B;
constexpr quint32 kCartSheetGreen = 0xFF12B76A;
QColor cartSheetInk(bool dark) { return dark ? QColor(255, 255, 255, 230) : QColor::fromRgba(0xFF1D2129); }
// Gives a bare whole number with no rupee sign or grouping: 249.5 becomes "250". The paid field
// needs this form, since its validator accepts digits, dots and a leading minus.
QString cartSheetWhole(double v) { return QString::number(qRound64(v)); }
QString cartSheetRupees(double v) { return money::rupees(v, money::Places::Whole, money::Grouping::None); }

// This is a plain function pointer, so default arguments are not available through it; calls pass
// text, size, weight, colour and parent in full.
const auto text = &look::textLabel;

// Makes the sheet's buttons, filled or outlined, and derives the object name from the label:
// "PRINT KOT" becomes "sheet-print-kot". A label that changes, such as an amount or a customer's
// name, gives a changing object name, so callers set their own where a steady one is needed.
QPushButton* flatButton(const QString& label, quint32 colour, bool filled, bool enabled, QWidget* parent)
{
    auto* b = new QPushButton(look::caption(label), parent);
    b->setObjectName(QStringLiteral("sheet-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    b->setMinimumHeight(look::dpi(40));
    b->setFont(look::font(12, 800));
    b->setCursor(Qt::PointingHandCursor);
    b->setEnabled(enabled);
    // A disabled button takes this grey for its border, and for its fill or caption too, whatever
    // colour the caller passed. The busy PLACE ORDER button has to override it.
    const QColor c = enabled ? colour::argb(colour) : QColor(150, 150, 150);
    // An outlined caption is an accent text on the sheet's face.
    const QColor ink = enabled ? ResPosScreenState::_onTint(c, theme::isDark()) : c;
    // The three-string arg() fills %1 to %3 in one pass, which leaves %4 for the radius that
    // follows.
    b->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:0 8px;}")
            .arg(filled ? QStringLiteral("white") : ink.name(), filled ? c.name() : QStringLiteral("transparent"),
                 c.name())
            .arg(look::dpi(9)));
    return b;
}

// Empties a layout and deletes the widgets in it, going into nested layouts first. takeAt() hands
// the item to the caller, so it must be deleted here. A widget in `keep` loses its layout item but
// stays a child of its parent, ready to be added again. A long-lived field left out of that list
// would be deleted while its member pointer still pointed at it.
void clear(QLayout* layout, const QList<QWidget*>& keep = {})
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            clear(inner, keep);
            delete inner;  // the item is the layout itself
            continue;
        }
        if (QWidget* w = item->widget(); w && !keep.contains(w))
            delete w;
        delete item;
    }
}

// The name block's text: the name with its variant and, in small grey
// italics, the SKU; at most two lines, the second cut with an ellipsis.
class NameText : public QLabel {
public:
    // The Ignored width policy stops a long name from pushing the buttons out of the row. As the
    // real width is not known yet, the text is first fitted to a guess of 300 dp, and resizeEvent
    // fits it again once the layout has set the width.
    NameText(const QString& main, const QString& sku, const QColor& c, QWidget* parent)
        : QLabel(parent), _main(main), _sku(sku)
    {
        setObjectName(QStringLiteral("sheet-line-name"));
        setFont(look::font(13, 600));
        setWordWrap(true);
        setTextFormat(Qt::RichText);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, c);
        setPalette(pal);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        fit(look::dpi(300));
    }
    QString plain() const { return _sku.isEmpty() ? _main : _main + QStringLiteral(" [") + _sku + QLatin1Char(']'); }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        // Fitting sets new text, which can change the height and bring another resize. Comparing
        // widths stops that from fitting the same text again and again.
        if (e->size().width() != _fitted)
            fit(e->size().width());
    }

private:
    // Wraps the text in a box of width w whose height is in effect unlimited, then checks that it
    // takes no more than two line spacings. The SKU is measured in the label's normal font
    // although it is drawn smaller.
    bool fits(const QString& t, int w) const
    {
        const QFontMetrics fm(font());
        return fm.boundingRect(QRect(0, 0, w, 1 << 20), Qt::TextWordWrap, t).height() <= 2 * fm.lineSpacing();
    }
    // Finds how many characters of name plus SKU can stay, then builds the markup from that count.
    // The uncut strings are kept in _main and _sku, so a wider label can show more again.
    void fit(int w)
    {
        _fitted = w;
        const QString sku = _sku.isEmpty() ? QString() : QStringLiteral(" [") + _sku + QLatin1Char(']');
        const QString full = _main + sku;
        int keep = int(full.size());
        if (!fits(full, w)) {
            // Binary search for the longest start of the text that still fits with the ellipsis
            // added. If not even one character fits, lo stays 0 and the ellipsis stands alone.
            int lo = 0, hi = keep;
            while (lo < hi) {
                // Rounds up so that `lo = mid` moves forward. With lo 3 and hi 4, rounding down
                // would give 3 again and the loop would not end.
                const int mid = (lo + hi + 1) / 2;
                if (fits(full.left(mid) + QStringLiteral("…"), w))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            keep = lo;
        }
        const bool cut = keep < full.size();
        // Cut first, escape after: escaping turns "&" into "&amp;", and a later cut could split
        // it. The escape itself is needed because the label is rich text and would read "<" in a
        // name as markup.
        const QString mainPart = _main.left(keep).toHtmlEscaped();
        QString html = mainPart;
        // Say the name is "Paneer Tikka" (12 characters) and the SKU part " [A12]" (6). With keep
        // at 15 the whole name is shown, then " [A…" in grey. With keep at 9 the result is "Paneer
        // Ti…" and the SKU is gone.
        if (keep > _main.size())
            html += QStringLiteral("<span style=\"color:#8A8F98;font-style:italic;font-size:small\">") +
                sku.left(keep - _main.size()).toHtmlEscaped() + (cut ? QStringLiteral("…") : QString()) +
                QStringLiteral("</span>");
        else if (cut)
            html += QStringLiteral("…");
        setText(html);
    }
    QString _main, _sku;
    int _fitted = -1;
};

// What lies behind the sheet, blurred and darkened; a tap on it closes the sheet.
class SheetBackdrop : public QWidget {
public:
    // Takes the sheet as its child, so the sheet is destroyed with the backdrop and the raw _sheet
    // pointer holds for the backdrop's life. The screen behind is not owned, hence the QPointer
    // that is tested before use.
    SheetBackdrop(CartSheet* sheet, QWidget* under, bool compact) : _sheet(sheet), _under(under), _compact(compact)
    {
        setObjectName(QStringLiteral("cart-sheet-backdrop"));
        setAccessibleName(QStringLiteral("Dismiss"));
        sheet->setParent(this);
    }
    // Asks for the whole of the parent's area; the fixed size serves while there is no parent.
    QSize sizeHint() const override
    {
        return parentWidget() ? parentWidget()->size() : QSize(look::dpi(1024), look::dpi(768));
    }
    CartSheet* sheet() const { return _sheet; }
    const QImage& blurred() const { return _blurred; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Both corners are mapped to window coordinates and subtracted, so the picture lies
        // exactly over the screen it was taken from. If the screen starts 80 pixels right of the
        // backdrop, it is drawn at x = 80. Until a picture exists, just the dark veil is painted.
        if (_under && !_blurred.isNull())
            p.drawImage(QRect(_under->mapTo(window(), QPoint()) - mapTo(window(), QPoint()), _under->size()), _blurred);
        // 153 of 255 is a black veil of 60 percent.
        p.fillRect(rect(), QColor(0, 0, 0, 153));
    }
    // Centres the sheet, then rebuilds it, because a new size may switch between one and two
    // panes. With 1 dp as 1 pixel, a 1280 × 800 backdrop that is not compact gives w = min(980,
    // 1232) = 980 and h = 752, placed at (150, 24). At 900 dp or less the width limit drops to 700
    // dp; a compact sheet leaves 10 dp at either side.
    void resizeEvent(QResizeEvent*) override
    {
        const int W = width(), H = height();
        const bool wide = W > look::dpi(900);
        const int w =
            _compact ? W - look::dpi(20) : std::min(wide ? look::dpi(980) : look::dpi(700), W - look::dpi(48));
        const int h = int(H * (wide && !_compact ? 0.94 : 0.92));
        _sheet->setGeometry((W - w) / 2, (H - h) / 2, w, h);
        _sheet->rebuild();
        // The screen behind is still while the sheet is up: blurred once per size.
        if (_under && _under->size() != _blurredFor) {
            _blurredFor = _under->size();
            // grab() returns device pixels, so the radius is multiplied by the pixel ratio to look
            // the same on a dense display. Where 1 dp is 1 pixel and the ratio is 2, the radius is
            // 24.
            _blurred = blur::gaussian(_under->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                      look::dp(12) * _under->devicePixelRatioF());
        }
    }
    // Accepts the press wherever it lands, so it does not travel on to the parent. A press inside
    // the sheet that no control there took also arrives here, and the geometry test keeps it from
    // closing the sheet.
    void mousePressEvent(QMouseEvent* e) override
    {
        e->accept();
        if (!_sheet->geometry().contains(e->position().toPoint()))
            Navigator::popOnce(this);
    }

private:
    CartSheet* _sheet;
    QPointer<QWidget> _under;
    bool _compact;
    QImage _blurred;
    QSize _blurredFor;
};

// A row of the totals: label left, value right.
void _buildRow(QVBoxLayout* into, QWidget* parent, const QString& label, const QString& value, const QColor& c,
               double size, bool isBold = false)
{
    auto* h = new QHBoxLayout;
    h->addWidget(text(label, size, isBold ? 800 : 700, c, parent), 1);
    h->addWidget(text(value, size, isBold ? 800 : 700, c, parent));
    into->addLayout(h);
}
}  // namespace

// Makes the parts that last as long as the sheet and leaves their contents to rebuild(). The first
// rebuild() has to come last, since it uses the header chips, both panes and the three input
// controls without testing for null.
CartSheet::CartSheet(OrderScreenView& screen, bool compact, QWidget* parent)
    : QWidget(parent), _screen(screen), m(screen.model()), _compact(compact)
{
    setObjectName(QStringLiteral("cart-sheet"));
    const bool dark = theme::isDark();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dark ? QColor(0x14, 0x14, 0x1B) : Qt::white);
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Left pane: the red header over the lines.
    _left = new QWidget(this);
    auto* lcolumn = new QVBoxLayout(_left);
    lcolumn->setContentsMargins(0, 0, 0, 0);
    lcolumn->setSpacing(0);
    auto* header = new QWidget(_left);
    header->setObjectName(QStringLiteral("sheet-header"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, colour::argb(kCartSheetAccent));
    header->setPalette(hp);
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(look::dpMargins(16, 8, 8, 8));
    hrow->setSpacing(look::dpi(8));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* caption = text(QStringLiteral("CURRENT ORDER"), 10.5, 800, QColor(255, 255, 255, 200), header);
    caption->setObjectName(QStringLiteral("sheet-caption"));
    titles->addWidget(caption);
    _title = text(QString(), 16, 900, Qt::white, header);
    _title->setObjectName(QStringLiteral("sheet-title"));
    titles->addWidget(_title);
    hrow->addLayout(titles, 1);
    _swapChip = new QPushButton(icons::icon(QStringLiteral("swap_horiz"), Qt::white, look::dpi(16)),
                                QStringLiteral("SWAP"), header);
    _swapChip->setObjectName(QStringLiteral("sheet-swap"));
    _swapChip->setCursor(Qt::PointingHandCursor);
    _swapChip->setFont(look::font(11, 800));
    _swapChip->setMinimumHeight(look::dpi(30));
    _swapChip->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,46);border:1px solid rgba(255,255,255,90);"
                       "border-radius:%1px;padding:0 10px;}")
            .arg(look::dpi(15)));
    hrow->addWidget(_swapChip);
    _custChip = new QLabel(header);
    _custChip->setObjectName(QStringLiteral("sheet-customer-chip"));
    _custChip->setFont(look::font(11.5, 800));
    _custChip->setTextFormat(Qt::RichText);
    _custChip->setStyleSheet(
        QStringLiteral("QLabel{background:white;color:#15151C;border-radius:%1px;padding:4px 10px;}")
            .arg(look::dpi(13)));
    hrow->addWidget(_custChip);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("sheet-close"));
    close->setIcon(icons::icon(QStringLiteral("close"), Qt::white));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &CartSheet::closeWanted);
    hrow->addWidget(close);
    lcolumn->addWidget(header);
    connect(_swapChip, &QPushButton::clicked, this, [this] {
        // The screen's address is copied before closeWanted, because closing may destroy the
        // sheet, and with it `this` and _screen. After the signal just the local copy is used. The
        // bill, hold and next-order buttons follow the same order.
        OrderScreenView* screen = &_screen;
        Q_EMIT closeWanted();
        screen->_showSwapModal();
    });

    auto* linesScroll = new QScrollArea(_left);
    linesScroll->setFrameShape(QFrame::NoFrame);
    linesScroll->setWidgetResizable(true);
    linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* linesHost = new QWidget;
    auto* lcol = new QVBoxLayout(linesHost);
    lcol->setContentsMargins(look::dpMargins(6, 6, 6, 6));
    // Rows have a layout of their own inside lcol, so clear(_lines) leaves the stretch below them
    // alone. That stretch keeps a short cart at the top. _totals sits in its column in the same
    // way.
    _lines = new QVBoxLayout;
    _lines->setSpacing(look::dpi(2));
    lcol->addLayout(_lines);
    lcol->addStretch(1);
    look::setSeeThroughWidget(linesScroll, linesHost);
    lcolumn->addWidget(linesScroll, 1);

    // A QBoxLayout rather than a QHBoxLayout, because rebuild() turns its direction when the panes
    // must stack.
    _body = new QBoxLayout(QBoxLayout::LeftToRight);
    _body->setSpacing(0);
    _body->addWidget(_left, 1);
    _divider = new QFrame(this);
    _divider->setFrameShape(QFrame::VLine);
    _divider->setObjectName(QStringLiteral("sheet-divider"));
    _body->addWidget(_divider);

    _right = new QScrollArea(this);
    _right->setObjectName(QStringLiteral("sheet-right"));
    _right->setFrameShape(QFrame::NoFrame);
    _right->setWidgetResizable(true);
    _right->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _totalsHost = new QWidget;
    auto* rcol = new QVBoxLayout(_totalsHost);
    rcol->setContentsMargins(look::dpMargins(12, 10, 12, 12));
    _totals = new QVBoxLayout;
    rcol->addLayout(_totals);
    rcol->addStretch(1);
    look::setSeeThroughWidget(_right, _totalsHost);
    _body->addWidget(_right, 1);
    col->addLayout(_body, 1);
    (void)dark;

    // The two fields live as long as the sheet so typing keeps its focus.
    _disc = new QLineEdit;
    ScanRefusal::guard(_disc);
    _disc->setObjectName(QStringLiteral("sheet-discount"));
    _disc->setFixedWidth(look::dpi(70));
    _disc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A minus stays in sight: "-50" is no discount, never 50.
    _disc->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9.]*")), _disc));
    // textEdited fires for typing but not for setText(), so text written by the code does not come
    // back here as a new discount. The rebuild that follows leaves this field's text alone while
    // the mode is unchanged, so the cursor and a half-typed "5." stay.
    connect(_disc, &QLineEdit::textEdited, this, [this](const QString& t) {
        m.checkout()._applyDiscountInput(t);
        rebuild();
    });
    _toggle = new DiscountModeToggle;
    connect(_toggle, &DiscountModeToggle::tapped, this, [this] {
        // The model changes mode first, because the field's text is then read from it. The sheet's
        // rebuild and the state's own come after, when both can see the new mode.
        m.checkout()._toggleDiscountMode();
        _disc->setText(m.checkout()._discountFieldText());
        rebuild();
        m.state().rebuild();
    });
    _paid = new QLineEdit;
    ScanRefusal::guard(_paid);
    _paid->setObjectName(QStringLiteral("sheet-paid"));
    _paid->setProperty("partColours", true);  // its figures in the screen's green
    _paid->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _paid->setFont(look::font(16, 800));
    _paid->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Figures only (no exponent, no "NaN"); a minus stays in sight and the bill refuses it.
    _paid->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9.]*")), _paid));
    QPalette pp = _paid->palette();
    pp.setColor(QPalette::Text, colour::argb(kCartSheetGreen));
    _paid->setPalette(pp);
    // Marks the amount as the cashier's own. From here rebuild() no longer replaces it with the
    // bill total, until the PAID chip clears the flag.
    connect(_paid, &QLineEdit::textEdited, this, [this] { _paidEdited = true; });
    typingfocus::selectAllOnTap(_paid);
    _disc->setText(m.checkout()._discountFieldText());
    // Records the mode the text above was written for. It must agree with that text, since
    // rebuild() rewrites the field when this differs from the model.
    _discFlat = m.checkout().isFlatDiscount();
    connect(&m.state(), &ResPosScreenState::cartVersionChanged, this, &CartSheet::rebuild);
    rebuild();
}

double CartSheet::billTotal() const { return m.checkout().total(); }

// Compares with the caption as shown, that is, after look::caption has handled the label. Several
// rows share "+" and "−", and the first match found is returned; with no match the result is null.
QPushButton* CartSheet::button(const QString& label) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == label)
            return b;
    return nullptr;
}

// Collects the text of labels inside the row widgets. Names come back as the rich text markup that
// NameText set, and amounts are missing because they are buttons. An empty cart gives an empty
// list: its message is itself the label in the layout and has no labels inside.
QStringList CartSheet::rowTexts() const
{
    QStringList out;
    for (int i = 0; i < _lines->count(); ++i)
        if (QWidget* w = _lines->itemAt(i)->widget())
            for (const QLabel* l : w->findChildren<QLabel*>())
                out << l->text();
    return out;
}

// Reads the model afresh and replaces the rows and totals, keeping the three input controls. It
// runs on construction, on a backdrop resize, on a cart change and after several taps, so state
// that must survive belongs in members such as _settle and _paidEdited, not in the widgets made
// here.
void CartSheet::rebuild()
{
    auto& s = m.state();
    auto& c = m.checkout();
    const bool dark = theme::isDark();
    const Json lines = s.currentCart();
    const bool hasLines = !lines.empty();
    // Two panes when the screen is wide, one column otherwise.
    const bool wide = !_compact && _screen.window()->width() > look::dpi(900);
    _body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _divider->setFrameShape(wide ? QFrame::VLine : QFrame::HLine);
    if (wide)
        _right->setFixedWidth(look::dpi(360));
    else {
        // setFixedWidth() sets both the minimum and the maximum. Both are released here, or the
        // pane would stay 360 dp wide after changing to one column.
        _right->setMinimumWidth(0);
        _right->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    _title->setText(s.selectedTable.name());
    _swapChip->setVisible(hasLines);
    _custChip->setVisible(s.selectedCustomer.is_object());
    if (s.selectedCustomer.is_object())
        _custChip->setText(QStringLiteral("Cust: <span style=\"color:#E5303B\">") +
                           json::textOr(json::member(s.selectedCustomer, "name")).toHtmlEscaped() +
                           QStringLiteral("</span>"));

    // Lines.
    clear(_lines);
    if (!hasLines)
        _lines->addWidget(text(QStringLiteral("Cart is empty"), 14, 700, cartSheetInk(dark), this), 0, Qt::AlignCenter);
    // The row's place in the ticket, which its buttons send back to the model. The handlers
    // capture it by value, so it holds just until lines are added or removed; the rebuild on
    // cartVersionChanged makes rows with new numbers.
    int index = 0;
    for (const ResCartLine& l : ResCartLine::listOf(lines)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("sheet-row"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(look::dpMargins(10, 4, 10, 4));
        h->setSpacing(look::dpi(8));
        h->addWidget(new CartItemThumb(l.id, 40, dark, row), 0, Qt::AlignTop);
        const QString name = shown_text::name(l.displayName(QStringLiteral("Item")));
        // A tap anywhere on the name block opens the notes and add-ons.
        auto* block = new look::TapArea([this, index] { _screen._editCartItemNotes(index); }, row);
        block->setObjectName(QStringLiteral("sheet-name-block"));
        auto* nameCol = new QVBoxLayout(block);
        nameCol->setContentsMargins(0, 0, 0, 0);
        nameCol->setSpacing(look::dpi(2));
        nameCol->addWidget(new NameText(name, l.sku, cartSheetInk(dark), block));
        if (!l.notes.isEmpty()) {
            auto* n = new ElidedLabel(QStringLiteral("Note: ") + shown_text::note(l.notes), block);
            n->setObjectName(QStringLiteral("sheet-line-note"));
            n->setFont(look::font(11, 600));
            QPalette np = n->palette();
            np.setColor(QPalette::WindowText, QColor(0xE0, 0x87, 0x00));
            n->setPalette(np);
            nameCol->addWidget(n);
        }
        if (const ComboContents parts = l.combo(); !parts.isEmpty()) {
            auto* combo = text(parts.summary(), 10, 500, QColor(0x60, 0x7D, 0x8B), block);
            combo->setWordWrap(true);
            nameCol->addWidget(combo);
        }
        // Lets presses pass through the labels to the block below. Otherwise a tap on the words of
        // a combo could stop at its label.
        for (QLabel* child : block->findChildren<QLabel*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(block, 1);
        const qint64 qty = l.qty;
        // The caption is the minus sign "−", not the hyphen on the keyboard, so a search by
        // caption must use the same character.
        auto* minus = flatButton(QStringLiteral("−"), kCartSheetAccent, false, true, row);
        auto* plus = flatButton(QStringLiteral("+"), kCartSheetGreen, false, true, row);
        minus->setFixedWidth(look::dpi(34));
        plus->setFixedWidth(look::dpi(34));
        connect(minus, &QPushButton::clicked, this, [this, index] { _screen.lineSteps().minus(index); });
        connect(plus, &QPushButton::clicked, this, [this, index] { _screen.lineSteps().plus(index); });
        h->addWidget(minus);
        auto* q = text(QString::number(qty), 13, 800, cartSheetInk(dark), row);
        q->setMinimumWidth(look::dpi(20));
        q->setAlignment(Qt::AlignCenter);
        h->addWidget(q);
        h->addWidget(plus);
        // Shows the line's amount and is also the way to change its price.
        auto* amount = flatButton(cartSheetRupees(l.amount()), kCartSheetAccent, false, true, row);
        amount->setMinimumWidth(look::dpi(64));
        connect(amount, &QPushButton::clicked, this, [this, index] { _screen._editCartLinePrice(index); });
        h->addWidget(amount);
        auto* del = new QToolButton(row);
        del->setObjectName(QStringLiteral("sheet-delete"));
        del->setIcon(icons::icon(QStringLiteral("delete"), colour::argb(0xFFE53935)));
        del->setAutoRaise(true);
        connect(del, &QToolButton::clicked, this, [this, index] { _screen.lineSteps().remove(index); });
        h->addWidget(del);
        _lines->addWidget(row);
        ++index;
    }

    // Totals and actions. The two fields and the toggle stay where they are
    // (taken out of the layout, never reparented), so a focused field keeps its focus.
    clear(_totals, {_disc, _toggle, _paid});
    // One set of figures feeds the rows from subtotal to TOTAL and the due notice below, so they
    // describe the same state of the bill.
    const BillFigures f = c.figures();
    const QColor t = cartSheetInk(dark);
    if (TicketKind::ofTicket(s.selectedTable.name()).isSpecialTicket()) {
        QString sub = json::textOr(json::member(s.selectedCustomer, "mobile"));
        // Without a mobile number, the tile's second line becomes a hint that depends on the
        // ticket: optional for an aggregator's orders, required otherwise. The result of match()
        // is dereferenced only after isAggregator() has said yes.
        if (sub.isEmpty())
            sub = OrderChannels::isAggregator(s.selectedTable.name())
                ? QStringLiteral("Optional for ") + OrderChannels::match(s.selectedTable.name())->displayName +
                    QStringLiteral(" orders")
                : QStringLiteral("Required for Delivery & Pickup");
        const QString who = s.selectedCustomer.is_object() ? json::textOr(json::member(s.selectedCustomer, "name"))
                                                           : QStringLiteral("Assign Customer");
        auto* tile = flatButton(who + QStringLiteral("\n") + sub, 0xFF667085, false, true, _totalsHost);
        tile->setObjectName(QStringLiteral("sheet-customer-tile"));
        tile->setMinimumHeight(look::dpi(52));
        connect(tile, &QPushButton::clicked, this, [this] { pickCustomer(); });
        _totals->addWidget(tile);
    }
    _buildRow(_totals, _totalsHost, QStringLiteral("Subtotal"), cartSheetRupees(f.subTotal), t, 13);
    // A tax gets a row just when it is above zero. Taxes are shown to two places and the subtotal
    // and total in whole rupees, so the printed rows may not add up to the last paisa.
    if (f.cgst > 0)
        _buildRow(_totals, _totalsHost, QStringLiteral("CGST"),
                  money::rupees(f.cgst, money::Places::Two, money::Grouping::None), t, 12);
    if (f.sgst > 0)
        _buildRow(_totals, _totalsHost, QStringLiteral("SGST"),
                  money::rupees(f.sgst, money::Places::Two, money::Grouping::None), t, 12);
    if (f.igst > 0)
        _buildRow(_totals, _totalsHost, QStringLiteral("IGST"),
                  money::rupees(f.igst, money::Places::Two, money::Grouping::None), t, 12);
    auto* disc = new QHBoxLayout;
    disc->addWidget(text(f.discountAmount > 0 ? QStringLiteral("Discount  -") + cartSheetRupees(f.discountAmount)
                                              : QStringLiteral("Discount"),
                         12, 700, t, _totalsHost),
                    1);
    _toggle->setFlat(m.checkout().isFlatDiscount());
    disc->addWidget(_toggle);
    // The mode can also change outside this sheet's toggle, so it is compared on each rebuild.
    // Writing the text on every pass instead would overwrite what is being typed, since each
    // keystroke in the field ends in a rebuild.
    if (_discFlat != m.checkout().isFlatDiscount()) {
        // A mode switch starts the field afresh with the converted text.
        _discFlat = m.checkout().isFlatDiscount();
        _disc->setText(c._discountFieldText());
    }
    _disc->setPlaceholderText(m.checkout().isFlatDiscount() ? QStringLiteral("₹0") : QStringLiteral("0%"));
    disc->addWidget(_disc);
    // The field and toggle were made without a parent; on the first rebuild, adding this layout
    // makes them children of _totalsHost. _paid gets its parent the same way below.
    _totals->addLayout(disc);
    auto* rule = new QFrame(_totalsHost);
    rule->setFrameShape(QFrame::HLine);
    _totals->addWidget(rule);
    _buildRow(_totals, _totalsHost, QStringLiteral("TOTAL"), cartSheetRupees(f.total), colour::argb(kCartSheetAccent),
              20, true);
    auto* paidRow = new QHBoxLayout;
    paidRow->addWidget(text(QStringLiteral("PAID AMOUNT"), 12, 800, t, _totalsHost), 1);
    // Until it is edited, the field follows the bill: if a total of 250 rises to 290, it changes
    // from "250" to "290". A typed 200 stays 200.
    if (!_paidEdited)
        _paid->setText(cartSheetWhole(billTotal()));
    paidRow->addWidget(_paid);
    _totals->addLayout(paidRow);

    const bool hasCustomer = s.selectedCustomer.is_object();
    if (!hasCustomer) {
        auto* add = flatButton(QStringLiteral("Add customer account (walk-in)"), 0xFF8A8F98, false, true, _totalsHost);
        add->setIcon(icons::icon(QStringLiteral("person_add"), QColor(0x8A, 0x8F, 0x98), look::dpi(18)));
        add->setObjectName(QStringLiteral("sheet-account"));
        connect(add, &QPushButton::clicked, this, [this] { pickCustomer(); });
        _totals->addWidget(add);
    } else {
        const QString name = json::textOr(json::member(s.selectedCustomer, "name"));
        auto* acc = flatButton((name.isEmpty() ? QStringLiteral("Customer") : name) + QStringLiteral("  •  ") +
                                   c._ledgerBalanceText() + QStringLiteral("    Credit / Debit"),
                               kCartSheetGreen, false, true, _totalsHost);
        acc->setIcon(icons::icon(QStringLiteral("account_circle"), colour::argb(kCartSheetGreen), look::dpi(18)));
        acc->setObjectName(QStringLiteral("sheet-account"));
        // The ledger entry, with the cart's amount.
        connect(acc, &QPushButton::clicked, this,
                [this] { customerledger::_showCustomerLedgerDialog(&_screen, m, m.checkout()._currentCartAmount()); });
        _totals->addWidget(acc);
        auto* chips = new QHBoxLayout;
        auto* paidChip = pendingaccountview::_ledgerTypeBtn(QStringLiteral("PAID"), QStringLiteral("PAID"), _settle,
                                                            colour::argb(kCartSheetGreen), [this] {
                                                                // Clears the edited flag before rebuilding, so the
                                                                // paid amount goes back to following the total as
                                                                // the cart changes.
                                                                _settle = QStringLiteral("PAID");
                                                                _paidEdited = false;
                                                                _paid->setText(cartSheetWhole(billTotal()));
                                                                rebuild();
                                                            });
        auto* dueChip = pendingaccountview::_ledgerTypeBtn(
            QStringLiteral("UNPAID (on account)"), QStringLiteral("UNPAID"), _settle, colour::argb(0xFFE53935), [this] {
                // Sets the edited flag although nothing was typed, because otherwise the next
                // rebuild would put the full total back over the "0". _settle picks the
                // highlighted chip and the notice below; the order button passes on the figure in
                // the paid field.
                _settle = QStringLiteral("UNPAID");
                _paidEdited = true;
                _paid->setText(QStringLiteral("0"));
                rebuild();
            });
        chips->addWidget(paidChip, 1);
        chips->addWidget(dueChip, 1);
        _totals->addLayout(chips);
        if (_settle == QLatin1String("UNPAID"))
            _totals->addWidget(text(cartSheetRupees(f.total) + QStringLiteral(" will be added as due on ") +
                                        (name.isEmpty() ? QStringLiteral("customer") : name) +
                                        QStringLiteral("'s account"),
                                    11.5, 700, colour::argb(0xFFE53935), _totalsHost));
    }
    auto* pay = new QHBoxLayout;
    for (const QString& method : {QStringLiteral("CASH"), QStringLiteral("UPI"), QStringLiteral("CARD")}) {
        // The filled button is the bill's present method. A tap changes the model first, and the
        // rebuild then draws the new choice.
        auto* b = flatButton(method, kCartSheetAccent, s.bill.paymentMethod() == method, true, _totalsHost);
        connect(b, &QPushButton::clicked, this, [this, method] {
            m.checkout().markPaid(method);
            rebuild();
            m.state().rebuild();
        });
        pay->addWidget(b, 1);
    }
    _totals->addLayout(pay);
    // Both KOT buttons are enabled only while some items have not gone to the kitchen.
    const bool due = m.kitchen().hasUnsentKotItems();
    // Checkout may call its refresh after the sheet has closed. This pointer turns null when the
    // sheet is destroyed, so the refresh then does nothing.
    QPointer<CartSheet> self(this);
    // Reads the field when a button is tapped, not when the button is made, so an amount typed
    // after the last rebuild counts.
    auto paidTyped = [this] { return json::toDouble(_paid->text().trimmed()); };
    auto grid = new QHBoxLayout;
    auto* kot = flatButton(QStringLiteral("PRINT KOT"), 0xFF2E90FA, false, due, _totalsHost);
    auto* device = flatButton(QStringLiteral("KOT DEVICE"), 0xFF7A5AF8, false, due, _totalsHost);
    connect(kot, &QPushButton::clicked, this, [this] { m.kitchen().printReceipt(QStringLiteral("KOT")); });
    connect(device, &QPushButton::clicked, this, [this] { m.kitchen().sendKotToDevice(); });
    grid->addWidget(kot, 1);
    grid->addWidget(device, 1);
    _totals->addLayout(grid);
    grid = new QHBoxLayout;
    auto* bill = flatButton(QStringLiteral("PRINT BILL"), kCartSheetGreen, false, true, _totalsHost);
    auto* clearBtn = flatButton(QStringLiteral("CLEAR"), 0xFFE53935, false, hasLines, _totalsHost);
    auto* hold = flatButton(QStringLiteral("HOLD CART"), 0xFFF79009, false, true, _totalsHost);
    OrderScreenView* screen = &_screen;
    connect(bill, &QPushButton::clicked, this, [this, screen, paidTyped] {
        // The amount is read before closeWanted because the field goes with the sheet. If
        // estimate() gives no result, no receipt is shown and the sheet is closed all the same.
        const auto paid = paidTyped();
        Q_EMIT closeWanted();
        if (const auto r = screen->model().checkout().estimate(paid))
            receiptview::_showReceiptDialog(screen, *r);
    });
    // The request goes through the passcode guard and the sheet stays open. If the cart is then
    // cleared, cartVersionChanged refreshes it.
    connect(clearBtn, &QPushButton::clicked, this, [this] { m.guard()._showClearCartPasscodeDialog(); });
    connect(hold, &QPushButton::clicked, this, [this, screen] {
        Q_EMIT closeWanted();
        screen->model().held()._holdCart();
    });
    grid->addWidget(bill, 1);
    grid->addWidget(clearBtn, 1);
    grid->addWidget(hold, 1);
    _totals->addLayout(grid);
    // While an order is being handled the button is disabled, which blocks a second tap. Its
    // caption is empty then, so the object name has to be set by hand below.
    const bool busy = c.screenBusy || s.isLoading;
    auto* place =
        flatButton(busy ? QString() : QStringLiteral("PLACE ORDER"), kCartSheetAccent, true, !busy, _totalsHost);
    place->setObjectName(QStringLiteral("sheet-place-order"));
    place->setMinimumHeight(look::dpi(52));
    if (busy) {
        // A small spinner takes the caption's place.
        auto* spin = new QHBoxLayout(place);
        spin->addWidget(new Spinner(18, 2.5, Qt::white, place), 0, Qt::AlignCenter);
        // Disabled buttons are grey by default; the added rule brings back the accent colour
        // behind the white spinner.
        place->setStyleSheet(
            place->styleSheet() +
            QStringLiteral("QPushButton:disabled{background:%1;}").arg(colour::argb(kCartSheetAccent).name()));
    }
    // The sheet is not closed here. It stays up while checkout runs and closes when receiptWanted
    // is emitted, as connected in _showCartModal.
    connect(place, &QPushButton::clicked, this, [self, paidTyped, this] {
        ResCheckout::Refresh refresh = [self] {
            if (self)
                self->rebuild();
        };
        m.checkout().checkout(refresh, paidTyped());
    });
    _totals->addWidget(place);
    auto* next = flatButton(QStringLiteral("NEXT ORDER"), 0xFF667085, false, true, _totalsHost);
    connect(next, &QPushButton::clicked, this, [this, screen] {
        Q_EMIT closeWanted();
        screen->model().rail().selectNextOrder();
    });
    _totals->addWidget(next);
}

// The callback holds a QPointer, so a customer chosen after the sheet has gone does not touch it.
// While the sheet is alive, the rebuild shows the new name, balance and settlement chips.
void CartSheet::pickCustomer()
{
    QPointer<CartSheet> self(this);
    customersheet::_showCustomerModal(&_screen, m, [self] {
        if (self)
            self->rebuild();
    });
}

namespace cartsheet {
// Opens the sheet and finishes when its route is closed. Both early returns come before a widget
// is made, so without a screen or navigator there is nothing to free.
QCoro::Task<> _showCartModal(OrderScreenView* screen)
{
    if (!screen)
        co_return;
    Navigator* nav = Navigator::of(screen);
    if (!nav)
        co_return;
    const bool compact = ResPosScreenState::isNarrowLayout(screen->layoutWidth());
    // Made without a parent; the backdrop on the next line adopts it and later gives it its size.
    auto* sheet = new CartSheet(*screen, compact);
    auto* backdrop = new SheetBackdrop(sheet, screen, compact);
    QObject::connect(sheet, &CartSheet::closeWanted, sheet, [sheet] { Navigator::popOnce(sheet); });
    // The checkout belongs to the screen's model and outlives the sheet. Naming the sheet as the
    // context ends the connection when the sheet is destroyed, so sheets opened earlier do not
    // react to a later receipt.
    QObject::connect(&screen->model().checkout(), &ResCheckout::receiptWanted, sheet,
                     [sheet] { Navigator::popOnce(sheet); });
    // The barrier is the backdrop's own: the screen behind, blurred and darkened.
    RouteOptions o = RouteOptions::dialog(Qt::transparent, true, Transition::fade(180, 140, QEasingCurve::OutCubic));
    o.name = QStringLiteral("cart_sheet");
    o.barrierLabel = QStringLiteral("Dismiss");
    // The future is awaited only if valid; otherwise the task ends straight away.
    RouteFuture f = nav->pushRoute(backdrop, o);
    if (f.isValid())
        co_await f;
}
}  // namespace cartsheet
