/*
 * Builds the full-screen console from three parts: a header, a QStackedWidget with one page per
 * tab, and a splash laid over both. A click on a tab button goes to _go, which records the visit,
 * and on to _showTab, which builds the view if needed, switches the stack and animates the
 * buttons. _tab is the state they share: _showTab picks the page by it and _buildHeader the
 * selected button, so a rebuilt header keeps the selection. Such a rebuild follows a look change
 * or a resize across the narrow/wide limit.
 */
#include "manager/manager_console.h"

#include "core/colour.h"
#include "look/gradient.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/shadow.h"
#include "manager/business_dashboard_view.h"
#include "manager/manager_api.h"
#include "manager/manager_splash.h"
#include "manager/manager_tab_views.h"
#include "manager/manager_theme.h"
#include "manager/mgr_components.h"
#include "manager/stock_price_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using colour::argb;
using look::dp;
using look::dpi;

namespace {

const QString kDashboardIcon = QStringLiteral("show_chart");
const QString kStockIcon = QStringLiteral("inventory_2");

QString splashTitle(ManagerTab t)
{
    return t == ManagerTab::dashboard ? QStringLiteral("Business Dashboard")
                                      : QStringLiteral("Stock & Price Management");
}
QString tabIcon(ManagerTab t) { return t == ManagerTab::dashboard ? kDashboardIcon : kStockIcon; }

class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(),
                   LinearGradient::diagonal({argb(0xFF0B1120), argb(0xFF0F3D3A), argb(0xFF0D9488)}).toQt(rect()));
    }
};

// A header tab button: the brand gradient and a green glow when selected.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString& icon, const QString& label, bool selected, QWidget* parent)
        : QAbstractButton(parent), _icon(icon), _anim(new QVariantAnimation(this))
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        _s = selected ? 1 : 0;
        _anim->setDuration(220);
        QObject::connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _s = v.toDouble();
            update();
        });
        const QFontMetricsF fm(look::font(13, 700));
        setMinimumHeight(int(std::ceil(fm.height() + dp(20))));
        setMinimumWidth(dpi(60));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Starts from the current _s, so a click during a running fade turns it round without a jump:
    // at _s = 0.4 a newly selected button goes from 0.4 to 1.
    void setSelected(bool on)
    {
        _anim->stop();
        _anim->setStartValue(_s);
        _anim->setEndValue(on ? 1.0 : 0.0);
        _anim->start();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(look::font(13, 700));
        // Text plus 56 design pixels: icon 16, gap 8, padding 32. Painting insets the box by 2 on
        // either side and keeps 16 + 8 + 16 off the rest, which leaves the text 12 to spare, so
        // the label is elided only when the layout squeezes the button below this hint.
        return QSize(int(std::ceil(fm.horizontalAdvance(text()) + dp(16 + 8 + 32))), minimumHeight());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(dp(2), dp(2), -dp(2), -dp(2));
        // The selected background is painted at opacity _s, and the ink moves from 65% to full
        // white by the same value, so both fade in step. Opacity returns to 1 before the icon and
        // text, or they would fade too.
        if (_s > 0) {
            p.setOpacity(_s);
            shadow::paint(p, r, dp(10), {colour::withOpacity(0xFF10B981, 0.45), {0, dp(4)}, dp(12), -dp(4)});
            p.setPen(Qt::NoPen);
            p.setBrush(Mgr::brandGradient().toQt(r));
            p.drawRoundedRect(r, dp(10), dp(10));
            p.setOpacity(1);
        }
        const QColor ink = colour::mix(colour::withOpacity(0xFFFFFFFF, 0.65), QColor(Qt::white), _s);
        const QFont f = look::font(13, 700);
        const QFontMetricsF fm(f);
        const double icon = dp(16);
        const double avail = r.width() - icon - dp(8) - dp(16);
        const QString t = fm.elidedText(text(), Qt::ElideRight, avail);
        const double w = icon + dp(8) + fm.horizontalAdvance(t);
        double x = r.left() + (r.width() - w) / 2;
        icons::paint(p, QRectF(x, r.center().y() - icon / 2, icon, icon), _icon, ink);
        x += icon + dp(8);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, t);
    }

private:
    QString _icon;
    double _s = 0;
    QVariantAnimation* _anim;
};

class ExitButton : public QAbstractButton {
public:
    ExitButton(bool withLabel, QWidget* parent) : QAbstractButton(parent), _withLabel(withLabel)
    {
        setText(withLabel ? QStringLiteral("Lock & Exit") : QString());
        setAccessibleName(QStringLiteral("Lock & Exit"));
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF fm(look::font(13, 700));
        const double h = fm.height() + dp(20);
        // With a label the width is the text plus 52 design pixels (icon 16, gap 8, padding 28);
        // without one the button is a square, one text line plus 20 high.
        setFixedSize(int(std::ceil(withLabel ? fm.horizontalAdvance(text()) + dp(16 + 8 + 28) : h)), int(std::ceil(h)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.setPen(QPen(colour::withOpacity(0xFFFFFFFF, 0.25), dp(1)));
        p.setBrush(colour::withOpacity(0xFFFFFFFF, isDown() ? 0.22 : 0.12));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), dp(10), dp(10));
        const double icon = dp(16);
        const QFont f = look::font(13, 700);
        const double w = _withLabel ? icon + dp(8) + QFontMetricsF(f).horizontalAdvance(text()) : icon;
        double x = (r.width() - w) / 2;
        icons::paint(p, QRectF(x, (r.height() - icon) / 2, icon, icon), QStringLiteral("lock"), Qt::white);
        if (_withLabel) {
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(x + icon + dp(8), 0, r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        }
    }

private:
    bool _withLabel;
};

class TitleTile : public QWidget {
public:
    explicit TitleTile(QWidget* parent) : QWidget(parent) { setFixedSize(look::dpSize(40, 40)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour::withOpacity(0xFFFFFFFF, 0.22), dp(1)));
        p.setBrush(colour::withOpacity(0xFFFFFFFF, 0.12));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), dp(12), dp(12));
        icons::paint(p, QRectF(dp(10), dp(10), dp(20), dp(20)), QStringLiteral("admin_panel_settings"), Qt::white);
    }
};

class Pill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour::withOpacity(0xFFFFFFFF, 0.14), dp(1)));
        p.setBrush(colour::withOpacity(0xFFFFFFFF, 0.08));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), dp(13), dp(13));
    }
};

}  // namespace

ManagerConsole::ManagerConsole(ManagerTab tab, ManagerApi::Session session, QWidget* parent)
    : QWidget(parent), _session(std::move(session)), _tab(tab), _header(new HeaderBar(this)),
      _stack(new QStackedWidget(this)),
      _splash(new ManagerSplash(splashTitle(tab), QStringLiteral("Opening Manager Console\u2026"), tabIcon(tab), this)),
      _splashTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ManagerConsole"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(_header);
    col->addWidget(_stack, 1);
    // Placeholders fix the stack's indices from the start: page 0 is the dashboard and page 1 the
    // stock view, matching the ManagerTab values whichever tab is opened first.
    for (int i = 0; i < 2; ++i)
        _stack->addWidget(new QWidget(_stack));  // not yet visited
    // The widget has not been laid out yet, so this is only a first guess; resizeEvent corrects it
    // and rebuilds the header if the real width falls on the other side of kWideFrom.
    _narrow = look::logical(width()) < kWideFrom;
    _buildHeader();

    _visited.insert(int(_tab));
    _showTab();

    _splashTimer->setSingleShot(true);
    // _splashShown drops as the fade begins, not when it ends, so splashShown() is already false
    // while the splash is still fading.
    connect(_splashTimer, &QTimer::timeout, this, [this] {
        _splashShown = false;
        _splash->fadeOut();
    });
    _splashTimer->start(kSplashMs);
    _splash->raise();
    // Header fonts and sizes are taken when its widgets are constructed, so a look change needs
    // new widgets; a repaint alone would keep the old sizes.
    look::onLookChanged(this, [this] {
        _buildHeader();
        update();
    });
}

QWidget* ManagerConsole::viewOf(ManagerTab t) const { return _views[int(t)]; }

void ManagerConsole::_go(ManagerTab tab)
{
    if (tab == _tab)
        return;
    _tab = tab;
    _visited.insert(int(tab));
    _showTab();
}

void ManagerConsole::_showTab()
{
    const int i = int(_tab);
    if (!_views[i]) {
        QWidget* view = _tab == ManagerTab::dashboard ? static_cast<QWidget*>(new BusinessDashboardView(_session))
                                                      : static_cast<QWidget*>(new StockPriceView(_session));
        // The placeholder is fetched first because widget(i) returns the new view after the
        // insert. Inserting at i pushes the placeholder to i + 1, and removing it brings the count
        // back to two, so the other tab keeps its index. removeWidget does not delete the page,
        // hence deleteLater.
        QWidget* placeholder = _stack->widget(i);
        _stack->insertWidget(i, view);
        _stack->removeWidget(placeholder);
        placeholder->deleteLater();
        _views[i] = view;
    }
    // Set after the swap, since inserting and removing pages can move the stack's current index.
    _stack->setCurrentIndex(i);
    _splash->setContent(splashTitle(_tab), tabIcon(_tab));
    // Finds the buttons by the name and "tab" property that _tabBtn gives them. The static_cast
    // relies on that name belonging to TabButtons alone; another kind of button using it would be
    // cast to the wrong type.
    for (auto* b : _header->findChildren<QAbstractButton*>(QStringLiteral("managerTab")))
        static_cast<TabButton*>(b)->setSelected(b->property("tab").toInt() == i);
}

QWidget* ManagerConsole::_tabBtn(ManagerTab tab, const QString& icon, const QString& label, bool, QWidget* parent)
{
    auto* b = new TabButton(icon, label, tab == _tab, parent);
    b->setObjectName(QStringLiteral("managerTab"));
    b->setProperty("tab", int(tab));
    connect(b, &QAbstractButton::clicked, this, [this, tab] { _go(tab); });
    return b;
}

void ManagerConsole::_buildHeader()
{
    // Rebuilt when the layout changes between narrow and wide or the look changes.
    delete _header->layout();
    // The old layout is deleted first because a widget accepts no second one. Only direct children
    // are listed: each deletes its own descendants, and a recursive list would hold pointers that
    // are already freed.
    qDeleteAll(_header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    const bool narrow = _narrow;

    auto* titleBlock = new QWidget(_header);
    auto* tb = new QHBoxLayout(titleBlock);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(dpi(12));
    tb->addWidget(new TitleTile(titleBlock));
    auto* names = new QVBoxLayout;
    names->setSpacing(dpi(2));
    names->addWidget(mgr::label(
        QStringLiteral("MANAGER CONSOLE"), 15, 900, [](const Mgr&) { return QColor(Qt::white); }, titleBlock, 2));
    const QString business =
        ManagerApi::businessName.isEmpty() ? QStringLiteral("Retail Store") : ManagerApi::businessName;
    auto* name = mgr::label(
        business, 12, 400, [](const Mgr&) { return colour::withOpacity(0xFFFFFFFF, 0.70); }, titleBlock);
    name->setObjectName(QStringLiteral("managerBusinessName"));
    name->setMinimumWidth(dpi(40));
    // Ignored drops the label's width hint, so a long shop name cannot widen the header or push
    // the tabs aside; the minimum of 40 design pixels still holds.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(name);
    tb->addLayout(names, 1);

    auto* pill = new Pill(_header);
    auto* pr = new QHBoxLayout(pill);
    pr->setContentsMargins(look::dpMargins(4));
    pr->setSpacing(dpi(4));
    pr->addWidget(_tabBtn(ManagerTab::dashboard, kDashboardIcon, QStringLiteral("Business Dashboard"), narrow, pill),
                  narrow ? 1 : 0);
    pr->addWidget(_tabBtn(ManagerTab::stock, kStockIcon, QStringLiteral("Stock & Price"), narrow, pill),
                  narrow ? 1 : 0);

    auto* exit = new ExitButton(!narrow, _header);
    exit->setObjectName(QStringLiteral("managerExit"));
    // Popping the route lets openManagerSection continue past its await, where the held pass-code
    // is reset.
    connect(exit, &QAbstractButton::clicked, this, [this] { Navigator::popOnce(this); });

    auto* col = new QVBoxLayout(_header);
    col->setContentsMargins(look::dpMargins(16, 12, 16, 14));
    col->setSpacing(dpi(12));
    auto* row = new QHBoxLayout;
    row->setSpacing(dpi(12));
    row->addWidget(titleBlock, 1);
    if (narrow) {
        row->addWidget(exit);
        col->addLayout(row);
        col->addWidget(pill);
    } else {
        row->addWidget(pill);
        row->addWidget(exit);
        col->addLayout(row);
    }
    _headerBuilt = true;
}

void ManagerConsole::resizeEvent(QResizeEvent*)
{
    const bool narrow = look::logical(width()) < kWideFrom;
    // Rebuilds only on a crossing: at 759 design pixels the header is narrow, at 760 wide, and a
    // change from 900 to 800 keeps the existing widgets.
    if (narrow != _narrow) {
        _narrow = narrow;
        _buildHeader();
    }
    // The splash is in no layout, so it has to be sized here; raising it keeps it over the header
    // and the stack.
    _splash->setGeometry(rect());
    _splash->raise();
}

void ManagerConsole::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Mgr::of(this).bg());
}
