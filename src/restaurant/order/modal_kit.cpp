/*
 * Builds the pieces of a modal dialog and hands the finished card to the Navigator. A caller makes
 * a body and, if wanted, an action row; _modalShell places them in a card under a coloured header,
 * and pushModal shows that card as a route. After that, setShellLook recolours the header and
 * changes its icon by looking the parts up by object name, while ModalActions and ModalChoice keep
 * their state in fields and redraw from them in restyle. The card's painting and its layout both
 * take their margins from shellRoom, so the content stays on the painted face.
 */
#include "restaurant/order/modal_kit.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/scan_refusal.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "look/spinner.h"
#include "look/text_label.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace modalkit {

namespace {

    const auto text = &look::textLabel;

    // Writes the colour as #aarrggbb so its alpha survives in the style sheet: white with alpha
    // 102 becomes #66ffffff.
    QString css(const QColor& c) { return c.name(QColor::HexArgb); }

    // The card's shadow, painted in the room the card keeps around its face:
    // an effect's shadow came out as a square dark block under the rounded
    // corners.
    BoxShadow shellShadow()
    {
        return BoxShadow{colour::withOpacity(Qt::black, 0.30), QPointF(0, look::dp(4)), look::dp(12), 0};
    }

    // Gives the margin the card keeps around its face for the shadow. The shadow is shifted down,
    // so it needs the most room below and the least above.
    QMargins shellRoom()
    {
        const BoxShadow s = shellShadow();
        // The reach counts the offset once: the blur alone is the reach less it.
        const int reach = int(std::ceil(shadow::reach(s)));
        const int down = int(std::ceil(s.offset.y()));
        // With a reach of 16 and a shift of 4, the blur alone is 12: the sides get 12, the top 12
        // - 4 = 8 and the bottom 12 + 4 = 16. The clamp keeps the top from going negative when the
        // shift is large against the blur.
        return QMargins(reach - down, std::max(0, reach - 2 * down), reach - down, reach);
    }

    class ShellCard : public QWidget {
    public:
        ShellCard(bool dark) : _dark(dark) { }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The widget is larger than the visible card. These margins must match the ones
            // _modalShell gives the layout, or the header would no longer line up with the face.
            const QRectF face = QRectF(rect()).marginsRemoved(QMarginsF(shellRoom()));
            const double r = look::dp(24);
            shadow::paint(p, face, r, shellShadow());
            p.setPen(QPen(glassBorderColor(_dark), 1));
            p.setBrush(_dark ? QColor(0xFF0E0E12) : QColor(Qt::white));
            // The half-pixel inset puts the 1-pixel outline on whole pixels and inside the face.
            p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        }
        bool _dark;
    };

    class HeaderBand : public QWidget {
    public:
        // The object name is how setShellLook finds the band again.
        HeaderBand(const QColor& accent) : _accent(accent) { setObjectName(QStringLiteral("modal-header")); }
        void setAccent(const QColor& c)
        {
            _accent = c;
            update();
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(rect().topLeft(), rect().bottomRight());
            g.setColorAt(0, _accent);
            g.setColorAt(1, colour::mix(_accent, Qt::black, 0.34));
            QPainterPath path;
            const double r = look::dp(24);
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
            // The path runs one radius past the bottom and the clip cuts it off there, so the top
            // corners are round and the bottom edge is straight. For a band 70 high with a radius
            // of 24, the path ends at 94 and its lower curves start at 70, just where the clip
            // stops.
            path.addRoundedRect(box.adjusted(0, 0, 0, r), r, r);
            p.setClipRect(box);
            p.fillPath(path, g);
        }
        QColor _accent;
    };

    // The modal's body: as tall as its content (QScrollArea caps its hint at 24
    // lines and keeps the first one it saw), scrolling only when the window is
    // shorter than that.
    class ModalBodyArea : public QScrollArea {
    public:
        using QScrollArea::QScrollArea;
        QSize sizeHint() const override
        {
            const int f = 2 * frameWidth();
            const QSize content = widget() ? widget()->sizeHint() : QSize();
            return QSize(content.width() + f, content.height() + f);
        }
        // The layout may squeeze the body down to 120 scaled units, or to its content if that is
        // shorter; from there on the content scrolls. The width of 0 leaves the card's fixed width
        // in charge.
        QSize minimumSizeHint() const override { return QSize(0, std::min(sizeHint().height(), look::dpi(120))); }

    protected:
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // QScrollArea filters the events of the widget it holds. When the content's layout
            // changes, updateGeometry makes the card's layout ask for sizeHint again, so the body
            // grows or shrinks with it.
            if (o == widget() && e->type() == QEvent::LayoutRequest)
                updateGeometry();
            // The base class must still see the event, since it uses the same filter to follow the
            // content's size.
            return QScrollArea::eventFilter(o, e);
        }
    };

}  // namespace

// Assembles the card from the top down: header band, scrolling body, then actions. The badge and
// actions may be null and are then left out, but the body is used without a test and must exist.
// The card is returned without a parent, so the caller owns it until it passes it on, for example
// to pushModal.
QWidget* _modalShell(QWidget* actions, QWidget* body, QWidget* badge, const QString& icon, bool dark,
                     const QString& subtitle, const QColor& accent, const QString& title)
{
    auto* card = new ShellCard(dark);
    const QMargins room = shellRoom();
    card->setFixedWidth(look::dpi(440) + room.left() + room.right());
    auto* col = new QVBoxLayout(card);
    // The top margin is the shadow room alone, so the band touches the face's upper edge; the
    // bottom adds 16 so the last row stands clear of the rounded corners.
    col->setContentsMargins(room.left(), room.top(), room.right(), look::dpi(16) + room.bottom());
    col->setSpacing(look::dpi(12));

    auto* band = new HeaderBand(accent);
    band->setParent(card);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(look::dpMargins(18, 16, 18, 16));
    row->setSpacing(look::dpi(12));
    auto* tile = new QWidget(band);
    tile->setFixedSize(look::dpSize(38, 38));
    tile->setStyleSheet(QStringLiteral("background:rgba(255,255,255,46);border-radius:%1px;").arg(look::dpi(11)));
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto* iconView = new IconView(icon, 20, Qt::white, tile);
    iconView->setObjectName(QStringLiteral("modal-icon"));
    tileLayout->addWidget(iconView, 0, Qt::AlignCenter);
    row->addWidget(tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(look::dpi(2));
    auto* t = text(title, 17, 800, Qt::white, band);
    t->setObjectName(QStringLiteral("modal-title"));
    // Plain text keeps a title that contains markup characters from being read as rich text.
    t->setTextFormat(Qt::PlainText);
    // The title is cut with an ellipsis at 250 scaled units, whether or not a badge takes up room
    // beside it.
    t->setText(t->fontMetrics().elidedText(title, Qt::ElideRight, look::dpi(250)));
    titles->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* st = text(subtitle, 12, 500, colour::withOpacity(Qt::white, 0.82), band);
        st->setObjectName(QStringLiteral("modal-subtitle"));
        st->setTextFormat(Qt::PlainText);
        st->setText(st->fontMetrics().elidedText(subtitle, Qt::ElideRight, look::dpi(250)));
        titles->addWidget(st);
    }
    row->addLayout(titles, 1);
    if (badge) {
        badge->setParent(band);
        row->addWidget(badge, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    col->addWidget(band);

    auto* area = new ModalBodyArea(card);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // These are the widget's own margins, which add to those of any layout inside the body;
    // margins the caller set on the widget before are replaced.
    body->setContentsMargins(look::dpMargins(18, 0, 18, 0));
    look::setSeeThroughWidget(area, body);
    area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    col->addWidget(area, 1);
    // The actions sit outside the scroll area, so they stay in view while a long body scrolls.
    if (actions) {
        actions->setParent(card);
        actions->setContentsMargins(look::dpMargins(18, 0, 18, 0));
        col->addWidget(actions);
    }
    return card;
}

// Changes the look of a card made by _modalShell without rebuilding it. A part that isn't found is
// skipped.
void setShellLook(QWidget* shell, const QString& icon, const QColor& accent)
{
    // HeaderBand has no Q_OBJECT, so it is searched for as a QWidget and then cast. The cast
    // relies on the name "modal-header" belonging to a HeaderBand; giving it to another kind of
    // widget inside the shell would break this.
    if (auto* band = shell->findChild<QWidget*>(QStringLiteral("modal-header")))
        static_cast<HeaderBand*>(band)->setAccent(accent);
    if (auto* view = shell->findChild<IconView*>(QStringLiteral("modal-icon")))
        view->setIcon(icon);
}

// An empty callback leaves its button visible but disabled for good, because restyle tests
// _hasCancel and _hasConfirm, which are set here and not by the setters.
ModalActions::ModalActions(const QString& icon, const QString& label, const QColor& accent, bool dark,
                           std::function<void()> cancel, std::function<void()> confirm, bool busy, QWidget* parent)
    : QWidget(parent), _icon(icon), _label(label), _accent(accent), _dark(dark), _busy(busy), _hasCancel(bool(cancel)),
      _hasConfirm(bool(confirm))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(look::dpi(10));
    _cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    _cancel->setObjectName(QStringLiteral("modal-cancel"));
    _cancel->setFont(look::font(13, 800));
    _cancel->setFixedHeight(look::dpi(50));
    _cancel->setCursor(Qt::PointingHandCursor);
    if (cancel)
        connect(_cancel, &QPushButton::clicked, this, [cancel] { cancel(); });
    _confirm = new QPushButton(this);
    _confirm->setObjectName(QStringLiteral("modal-confirm"));
    _confirm->setFont(look::font(14, 800));
    _confirm->setFixedHeight(look::dpi(50));
    _confirm->setCursor(Qt::PointingHandCursor);
    _confirm->setIconSize(look::dpSize(20, 20));
    Navigator::setEnterButton(_confirm);
    if (confirm)
        connect(_confirm, &QPushButton::clicked, this, [this, confirm] {
            // The state is tested again at the click, besides the disabling in restyle, so confirm
            // does not run while busy or disabled even if clicked is emitted from code.
            if (_enabled && !_busy)
                confirm();
        });
    // The spinner is a child of the button but in no layout; restyle shows and places it. It must
    // exist before the first restyle below.
    _spinner = new Spinner(18, 2, Qt::white, _confirm);
    _spinner->hide();
    row->addWidget(_cancel, 1);
    row->addWidget(_confirm, 2);
    restyle();
}

// Turning this on is not enough to make the button live: it also needs a confirm callback and must
// not be busy.
void ModalActions::setConfirmEnabled(bool on)
{
    _enabled = on;
    restyle();
}

void ModalActions::setBusy(bool on)
{
    _busy = on;
    restyle();
}

void ModalActions::setLook(const QString& icon, const QString& label, const QColor& accent)
{
    _icon = icon;
    _label = label;
    _accent = accent;
    restyle();
}

// Rebuilds both buttons from the stored fields, so the setters can be called in any order and the
// result depends on the final state alone.
void ModalActions::restyle()
{
    const QColor border = glassFieldEdge(_dark);
    const QColor muted = _dark ? QColor(Qt::white) : QColor(0xFF15151C);
    _cancel->setEnabled(_hasCancel && !_busy);
    _cancel->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %2;border-radius:%3px;}"
                       "QPushButton:disabled{color:%4;}")
            .arg(css(muted), css(border))
            .arg(look::dpi(14))
            .arg(css(colour::withOpacity(muted, 0.4))));
    const bool live = _hasConfirm && _enabled && !_busy;
    _confirm->setEnabled(_hasConfirm && _enabled && !_busy);
    // Busy keeps the accent colours although the button is disabled, so running work looks
    // different from a confirm that isn't available yet, which turns grey.
    if (live || _busy) {
        _confirm->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;border-radius:%1px;"
                                               "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %2,stop:1 %3);}")
                                    .arg(look::dpi(14))
                                    .arg(css(_accent), css(colour::mix(_accent, Qt::black, 0.2))));
        auto* glow = new QGraphicsDropShadowEffect(_confirm);
        glow->setBlurRadius(look::dp(18));
        glow->setOffset(0, look::dp(6));
        glow->setColor(colour::withOpacity(_accent, 0.45));
        // The button takes ownership of the effect and deletes the one it had, so repeated
        // restyles don't pile up; passing null in the other branch removes the glow.
        _confirm->setGraphicsEffect(glow);
    } else {
        const QColor grey = _dark ? QColor(0xFF2A2A31) : QColor(0xFFE4E4E8);
        _confirm->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;border-radius:%2px;background:%3;}")
                                    .arg(css(colour::withOpacity(muted, 0.38)))
                                    .arg(look::dpi(14))
                                    .arg(css(grey)));
        _confirm->setGraphicsEffect(nullptr);
    }
    if (_busy) {
        // Label and icon are cleared on the button only; _label and _icon keep them, so the end of
        // busy brings them back, including a change made through setLook meanwhile.
        _confirm->setText(QString());
        _confirm->setIcon(QIcon());
        _spinner->show();
        _spinner->move((_confirm->width() - _spinner->sizeHint().width()) / 2,
                       (_confirm->height() - _spinner->sizeHint().height()) / 2);
    } else {
        _spinner->hide();
        _confirm->setText(look::caption(QStringLiteral(" ") + _label));
        _confirm->setIcon(
            icons::icon(_icon, live ? QColor(Qt::white) : colour::withOpacity(muted, 0.38), look::dpi(20)));
    }
}

ModalActions* _modalActions(const QString& icon, const QString& label, const QColor& accent, bool dark,
                            std::function<void()> cancel, std::function<void()> confirm, bool busy)
{
    return new ModalActions(icon, label, accent, dark, std::move(cancel), std::move(confirm), busy);
}

// Wraps the caller's line edit in a column with an optional label above it. The field becomes a
// child of the returned box and is deleted with it, so the caller must not keep using it after the
// box is gone.
QWidget* _modalAmountField(QLineEdit* field, bool dark, std::function<void(const QString&)> change,
                           const QColor& accent, double fontSize, const QString& label)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(look::dpi(6));
    if (!label.isEmpty()) {
        auto* l = text(label, 11, 800, accent, box);
        l->setFont(look::font(11, 800, 1.2));
        l->setObjectName(QStringLiteral("amount-label"));
        col->addWidget(l);
    }
    field->setParent(box);
    field->setObjectName(QStringLiteral("amountField"));
    ScanRefusal::guard(field);
    // Digits and the point only; anything else typed or pasted is dropped.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setPlaceholderText(QStringLiteral("0"));
    field->setFont(look::font(fontSize, 700));
    // Leaves room at the left for the currency prefix, which is laid over the field at x 12; a
    // wider prefix needs a larger margin here.
    field->setTextMargins(look::dpi(28), 0, 0, 0);
    const QColor ink = dark ? QColor(Qt::white) : QColor(0xFF15151C);
    // The accent's edge, deepened (light) or lightened (dark) to stand out at 3:1.
    const QColor edge = colour::mix(accent, dark ? QColor(Qt::white) : QColor(Qt::black), 0.35);
    // The arg calls fill the lowest marker left, so their order must follow the numbering: ink,
    // fill and edge, then radius 12 and paddings 8 and 10. The edge, %3, is used twice, for the
    // normal and the focused border.
    field->setStyleSheet(
        QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:%5px %6px;}"
                       "QLineEdit:focus{border:2px solid %3;}")
            .arg(css(ink), css(colour::withOpacity(accent, dark ? 0.14 : 0.08)), css(edge))
            .arg(look::dpi(12))
            .arg(look::dpi(8))
            .arg(look::dpi(10)));
    field->ensurePolished();  // the style sheet sets the palette when it polishes
    QPalette hint = field->palette();
    hint.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 150) : QColor(0xFF5F6673));
    field->setPalette(hint);
    auto* prefix = text(QStringLiteral("₹ "), fontSize, 800, accent, field);
    prefix->setObjectName(QStringLiteral("amount-prefix"));
    prefix->move(look::dpi(12), 0);
    // A click on the prefix goes through to the field and gives it the focus.
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    // textEdited follows the user's edits and not setText, so filling the field from code doesn't
    // call change.
    QObject::connect(field, &QLineEdit::textEdited, field, [change](const QString& t) {
        if (change)
            change(t);
    });
    col->addWidget(field);
    // The prefix follows the field's height.
    struct Centre : QObject {
        QLabel* l;
        Centre(QLabel* label, QObject* parent) : QObject(parent), l(label) { }
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Resize) {
                auto* w = static_cast<QWidget*>(o);
                // The label is sized first because the centring below uses its height: in a field
                // 52 high, a label 28 high lands at y 12.
                l->adjustSize();
                l->move(look::dpi(12), (w->height() - l->height()) / 2);
            }
            // Returning false lets the field handle the resize itself as well.
            return false;
        }
    };
    // The filter and the prefix are both children of the field, so neither outlives it.
    field->installEventFilter(new Centre(prefix, field));
    return box;
}

// A click runs tap and leaves the selected state alone; the choice changes its look when
// setSelected is called, which lets the caller keep one of a group selected.
ModalChoice::ModalChoice(const QString& icon, bool dark, const QString& label, std::function<void()> tap, bool selected,
                         const QColor& accent, QWidget* parent)
    : QPushButton(parent), _iconName(icon), _dark(dark), _selected(selected), _accent(accent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(look::dpi(46));
    setFont(look::font(13, 800));
    setText(look::caption(QStringLiteral(" ") + label));
    setIconSize(look::dpSize(18, 18));
    if (tap)
        connect(this, &QPushButton::clicked, this, [tap] { tap(); });
    restyle();
}

void ModalChoice::setSelected(bool on)
{
    // An unchanged state returns early and spares rebuilding the style sheet, icon and glow.
    if (_selected == on)
        return;
    _selected = on;
    restyle();
}

void ModalChoice::restyle()
{
    if (_selected) {
        setStyleSheet(
            QStringLiteral("QPushButton{color:white;border:1px solid rgba(255,255,255,90);border-radius:%1px;"
                           "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %2,stop:1 %3);text-align:center;}")
                .arg(look::dpi(12))
                .arg(css(_accent), css(colour::mix(_accent, Qt::black, 0.22))));
        setIcon(icons::icon(_iconName, Qt::white, look::dpi(18)));
        auto* glow = new QGraphicsDropShadowEffect(this);
        glow->setBlurRadius(look::dp(14));
        glow->setOffset(0, look::dp(4));
        glow->setColor(colour::withOpacity(_accent, 0.4));
        setGraphicsEffect(glow);
    } else {
        // Text and icon share this grey in both themes; the border and fill are what follow _dark.
        const QColor grey(0xFF8A8F98);
        setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %2;border-radius:%3px;background:%4;}")
                          .arg(css(grey), css(glassBorderColor(_dark)))
                          .arg(look::dpi(12))
                          .arg(css(_dark ? QColor::fromRgba(0x14FFFFFF) : QColor(0xFFF3F4F6))));
        setIcon(icons::icon(_iconName, grey, look::dpi(18)));
        setGraphicsEffect(nullptr);
    }
}

ModalChoice* _modalChoice(const QString& icon, bool dark, const QString& label, std::function<void()> tap,
                          bool selected, const QColor& accent)
{
    return new ModalChoice(icon, dark, label, std::move(tap), selected, accent);
}

// Takes over the card in either case: it goes to the Navigator found from context or, if there is
// none, is deleted here and an empty RouteFuture is returned. The caller must not touch the card
// afterwards without knowing that it was shown.
RouteFuture pushModal(QWidget* context, QWidget* card, const QString& name)
{
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        delete card;
        return RouteFuture();
    }
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.55), false);
    o.name = name;
    const int side = look::dpi(20);
    // Keeps 20 scaled units free on the four sides, outside the card's own shadow room.
    o.insets = QMargins(side, side, side, side);
    return nav->pushRoute(card, o);
}

}  // namespace modalkit
