// Every screen and dialog of both skins, with the sample shop's data, in both
// looks and at three window sizes: no text cut short in its box (unless it is
// elided on purpose), no two laid-out neighbours over each other, nothing cut
// off by its parent, and no text whose colour cannot be told from what it is
// actually drawn on.
#include "app/app_routes.h"
#include "core/deployment.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "look/app_loader.h"
#include "look/app_theme_mode.h"
#include "look/async_guard.h"
#include "look/floating_messages.h"
#include "look/glass_chip.h"
#include "look/glass_dialog_shell.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/retail_customer_picker.h"
#include "look/retail_glass.h"
#include "look/theme.h"
#include "restaurant/history/history_dialogs.h"
#include "restaurant/history/model/history_actions.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/report_sheets.h"
#include "restaurant/history/res_sales_history_screen.h"
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/home/res_dashboard_screen.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/cart_sheet.h"
#include "restaurant/order/customer_sheet.h"
#include "restaurant/order/live_cart_panel.h"
#include "restaurant/order/product_grid_view.h"
#include "restaurant/order/pending_on_account_dialog.h"
#include "restaurant/order/pending_panel.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/order/res_pos_screen.h"
#include "restaurant/order/split_payment_dialog.h"
#include "restaurant/tables/board_canvas.h"
#include "restaurant/tables/model/table_card.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "retail/cash_out/cash_out_screen.h"
#include "retail/direct_pay/add_payment_screen.h"
#include "retail/home/dashboard_screen.h"
#include "retail/sale/checkout_dialog.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/pos_screen.h"
#include "retail/sale/sale_cart_panel.h"
#include "server/api_service.h"
#include "session/pin_records.h"
#include "shell/login_screen.h"
#include "shell/login_skins.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"
#include "tools/backoffice_process.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// --- what is checked ----------------------------------------------------------

bool inLayout(const QLayout* l, const QWidget* w)
{
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (item->widget() == w)
            return true;
        if (item->layout() && inLayout(item->layout(), w))
            return true;
    }
    return false;
}

// Placed by its parent's layout; anything else is meant to float.
bool laidOut(const QWidget* w)
{
    const QWidget* p = w->parentWidget();
    return p && p->layout() && inLayout(p->layout(), w);
}

bool isScrollViewport(const QWidget* w)
{
    const auto* area = w ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// Labels that shorten their text themselves.
bool elidesOnPurpose(const QWidget* w, const QString& text)
{
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return text.contains(QChar(0x2026)) || text.endsWith(QLatin1String("...")) ||
        cls.contains(QLatin1String("Elided")) || cls.contains(QLatin1String("Fit")) ||
        cls.contains(QLatin1String("Clamped")) || cls.contains(QLatin1String("Marquee"));
}

QString plainText(const QLabel* l)
{
    const QString t = l->text();
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(t))) {
        QTextDocument d;
        d.setHtml(t);
        return d.toPlainText();
    }
    return t;
}

// The text a widget shows in its own box, empty when it shows none.
QString shownText(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->pixmap().isNull() ? plainText(l) : QString();
    if (auto* b = qobject_cast<const QToolButton*>(w))
        return b->toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : ui::shownCaption(b);
    if (auto* b = qobject_cast<const QPushButton*>(w))
        return ui::shownCaption(b);
    // An empty field shows its hint, which must read as well.
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text().isEmpty() ? e->placeholderText() : e->text();
    return {};
}

QString describe(const QWidget* w)
{
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        d += QLatin1Char('#') + w->objectName();
    const QString t = shownText(w).simplified();
    if (!t.isEmpty())
        d += QStringLiteral(" \"%1\"").arg(t.left(40));
    return d;
}

bool shownInWindow(const QWidget* w) { return w->isVisible() && w->width() > 0 && w->height() > 0; }

// Text of labels and buttons that does not fit in its box.
void checkFit(const QWidget* w, QStringList& out)
{
    const QString text = shownText(w);
    if (text.trimmed().isEmpty() || elidesOnPurpose(w, text) || qobject_cast<const QLineEdit*>(w))
        return;
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (l->wordWrap()) {
            const int need = l->heightForWidth(l->width());
            if (need > l->height() + 1)
                out << QStringLiteral("%1: wraps to %2 px in %3 px").arg(describe(w)).arg(need).arg(l->height());
            return;
        }
        const QRect need = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, text);
        if (need.width() > cr.width() + 1)
            out << QStringLiteral("%1: %2 px of text in %3 px").arg(describe(w)).arg(need.width()).arg(cr.width());
        // The line's descent is part of what must show.
        if (fm.ascent() + fm.descent() > cr.height() + 1)
            out << QStringLiteral("%1: %2 px high text in %3 px")
                       .arg(describe(w))
                       .arg(fm.ascent() + fm.descent())
                       .arg(cr.height());
        return;
    }
    auto* b = static_cast<const QAbstractButton*>(w);
    int need = fm.horizontalAdvance(text);
    if (!b->icon().isNull())
        need += b->iconSize().width() + 2;
    if (need > b->width())
        out << QStringLiteral("%1: %2 px of caption in %3 px").arg(describe(w)).arg(need).arg(b->width());
    if (fm.ascent() + fm.descent() > b->height())
        out << QStringLiteral("%1: caption %2 px high in %3 px")
                   .arg(describe(w))
                   .arg(fm.ascent() + fm.descent())
                   .arg(b->height());
}

// Laid-out neighbours never overlap, and a parent never cuts a laid-out child.
void checkPlacement(const QWidget* parent, QStringList& out)
{
    QList<const QWidget*> kids;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<const QWidget*>(o); w && !w->isWindow() && shownInWindow(w) && laidOut(w))
            kids << w;
    for (int i = 0; i < kids.size(); ++i) {
        const QRect a = kids[i]->geometry();
        if (!isScrollViewport(parent) && !parent->rect().contains(a) &&
            !qobject_cast<const QAbstractScrollArea*>(parent))
            out << QStringLiteral("%1 cut off by %2 (%3,%4 %5x%6 in %7x%8)")
                       .arg(describe(kids[i]), describe(parent))
                       .arg(a.x())
                       .arg(a.y())
                       .arg(a.width())
                       .arg(a.height())
                       .arg(parent->width())
                       .arg(parent->height());
        for (int j = i + 1; j < kids.size(); ++j) {
            const QRect both = a & kids[j]->geometry();
            if (both.width() > 1 && both.height() > 1)
                out << QStringLiteral("%1 overlaps %2 (%3 px by %4 px in %5x%6)")
                           .arg(describe(kids[i]), describe(kids[j]))
                           .arg(both.width())
                           .arg(both.height())
                           .arg(parent->width())
                           .arg(parent->height());
        }
    }
}

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Colours the design gives on purpose: white on the translucent red of the
// restaurant app bars and on the green of the retail bars, the green overline
// of the retail finder, and what a screen marks with "partColours".
bool partColours(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w); l && l->text() == QLatin1String("POINT OF SALE"))
        return true;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p->property("partColours").toBool() || qobject_cast<const RetailBarSurface*>(p))
            return true;
        for (QObject* o : p->children())
            if (qobject_cast<GlassBarSurface*>(o))
                return true;
    }
    return false;
}

// What a text or an edge reads at in the finished picture, against its ground.
struct Reading {
    double ratio = 1;
    QRgb ink = 0, ground = 0;
};

// A text's box (in the picture's pixels): its most common colour is the
// ground, and the pixel that stands out most from it is the ink. None when
// nothing is drawn there.
std::optional<Reading> readText(const QImage& shot, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[line[x] | 0xFF000000];
    }
    if (counts.size() < 2)
        return std::nullopt;
    Reading r;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            r.ground = it.key();
        }
    const double bg = luminance(r.ground);
    r.ink = r.ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (const double c = contrast(luminance(it.key()), bg); c > r.ratio) {
            r.ratio = c;
            r.ink = it.key();
        }
    return r;
}

// The text's colour against what lies under it in the finished picture: the
// picture's most common colour in the text's box is the background, and the
// pixel that stands out most from it is the ink.
void checkContrast(const QWidget* w, const QImage& shot, const QWidget* window, QStringList& out, bool wcag)
{
    if (!w->isEnabled() || shownText(w).trimmed().isEmpty() || partColours(w))
        return;
    QRect box = w->contentsRect();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        box = box.marginsRemoved(e->textMargins()).adjusted(4, 3, -4, -3);
    // A text scrolled partly out of its list is read once it is scrolled in.
    const QRect visible = box & w->visibleRegion().boundingRect();
    if (visible != box || box.width() < 2 || box.height() < 2)
        return;
    const qreal dpr = shot.devicePixelRatio();
    const QRect area =
        QRect((QPointF(w->mapTo(window, box.topLeft())) * dpr).toPoint(), (QSizeF(box.size()) * dpr).toSize()) &
        shot.rect();
    const std::optional<Reading> read = readText(shot, area);
    if (!read)
        return;  // nothing drawn there (scrolled away or covered)
    const double best = read->ratio;
    const QRgb ink = read->ink, background = read->ground;
    // Held to the web's rule, large text (24 px, or 18.7 px bold) reads at
    // 3:1 and any other at 4.5:1; elsewhere every text at 3:1 at least.
    const QFontInfo font(w->font());
    const bool large = font.pixelSize() >= 24 || (font.pixelSize() >= 19 && font.weight() >= QFont::Bold);
    const double least = wcag && !large ? 4.5 : 3.0;
    if (best < least)
        out << QStringLiteral("%1: %2 on %3 is %4:1 (%5:1 wanted)")
                   .arg(describe(w), QColor(ink).name(), QColor(background).name())
                   .arg(best, 0, 'f', 2)
                   .arg(least, 0, 'f', 1);
}

// Where a field or an outlined control is must show: its edge (a border, or
// a fill of its own) stands out from the ground around it. Each side is read
// along its middle, a few pixels deep; the clearest side counts, so a field
// drawn with an underline only passes too.
bool outlined(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w))
        return true;
    // A button its style sheet gives a border is a choice drawn as a box.
    static const QRegularExpression border(QStringLiteral("(^|[;{\\s])border\\s*:\\s*(?!none)[^;]*solid"));
    return qobject_cast<const QAbstractButton*>(w) && border.match(w->styleSheet()).hasMatch();
}

// A box's edge (in the picture's pixels) against the ground just outside
// it: each side read along its middle half, a few pixels deep; the clearest
// side counts. None when the box lies too near the picture's rim.
std::optional<Reading> readEdge(const QImage& shot, const QRect& r)
{
    const QRect ring = r.adjusted(-6, -6, 6, 6);
    if (!shot.rect().contains(ring))
        return std::nullopt;
    // The ground: the most common colour just outside the box.
    QHash<QRgb, int> counts;
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x)
            if (!r.adjusted(-2, -2, 2, 2).contains(x, y))
                ++counts[shot.pixel(x, y) | 0xFF000000];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    const double g = luminance(ground);
    // One side: along its middle half, the clearest pixel of its first four
    // rows inward; the side reads as the median of those.
    const auto side = [&](QPoint from, QPoint along, QPoint inward, int length) {
        QList<double> seen;
        for (int i = length / 4; i < length * 3 / 4; ++i) {
            double best = 1;
            for (int d = 0; d < 4; ++d) {
                const QPoint p = from + along * i + inward * d;
                best = std::max(best, contrast(luminance(shot.pixel(p)), g));
            }
            seen << best;
        }
        if (seen.isEmpty())
            return 1.0;
        std::sort(seen.begin(), seen.end());
        return seen[seen.size() / 2];
    };
    Reading out;
    out.ground = ground;
    out.ratio = std::max({side(r.topLeft(), QPoint(1, 0), QPoint(0, 1), r.width()),
                                  side(r.bottomLeft(), QPoint(1, 0), QPoint(0, -1), r.width()),
                                  side(r.topLeft(), QPoint(0, 1), QPoint(1, 0), r.height()),
                                  side(r.topRight(), QPoint(0, 1), QPoint(-1, 0), r.height())});
    return out;
}

void checkEdge(const QWidget* w, const QImage& shot, const QWidget* window, QStringList& out)
{
    if (!w->isEnabled() || partColours(w) || w->visibleRegion().boundingRect() != w->rect() || w->width() < 12 ||
        w->height() < 12)
        return;
    const qreal dpr = shot.devicePixelRatio();
    const QRect r((QPointF(w->mapTo(window, QPoint())) * dpr).toPoint(), (QSizeF(w->size()) * dpr).toSize());
    const std::optional<Reading> read = readEdge(shot, r);
    if (!read)
        return;
    const double edge = read->ratio;
    const QRgb ground = read->ground;
    if (edge < 3.0)
        out << QStringLiteral("%1: its edge is %2:1 against %3 (3.0:1 wanted)")
                   .arg(describe(w))
                   .arg(edge, 0, 'f', 2)
                   .arg(QColor(ground).name());
}

// A dialog's panel hides what lies beneath it: drawn on its own over nothing,
// every pixel well inside what it paints is opaque (only the backdrop around
// it, its shadow and its anti-aliased rim may let the screen through).
void checkOpaquePanel(const Route* top, QStringList& out)
{
    QWidget* content = top->content();
    if (top->options().opaque || !content || content->width() < 8 || content->height() < 8)
        return;
    QImage alone(content->size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    content->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    // Painted as a surface: more than three quarters covered.
    const auto painted = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < alone.width() && y < alone.height() && qAlpha(alone.pixel(x, y)) >= 0xC0;
    };
    constexpr int rim = 3;
    qsizetype inside = 0, through = 0;
    QRect seen;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x) {
            if (!painted(x, y) || !painted(x - rim, y) || !painted(x + rim, y) || !painted(x, y - rim) ||
                !painted(x, y + rim))
                continue;
            ++inside;
            if (qAlpha(alone.pixel(x, y)) < 0xFF) {
                ++through;
                seen |= QRect(x, y, 1, 1);
            }
        }
    if (through > 0)
        out << QStringLiteral("%1: the screen beneath shows through %2 of its %3 panel pixels (%4,%5 %6x%7)")
                   .arg(describe(content))
                   .arg(through)
                   .arg(inside)
                   .arg(seen.x())
                   .arg(seen.y())
                   .arg(seen.width())
                   .arg(seen.height());
}

// Everything wrong with what the top route shows.
// `wcag`: texts read at 4.5:1 (large ones at 3:1), and the edges of fields
// and outlined choices at 3:1; else texts at 3:1.
QStringList problemsOf(Navigator& nav, bool wcag = false)
{
    QStringList out;
    Route* top = nav.topRoute();
    if (!top || !top->content())
        return {QStringLiteral("nothing shown")};
    const QImage shot = nav.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    checkOpaquePanel(top, out);
    QList<QWidget*> all = top->content()->findChildren<QWidget*>();
    all.prepend(top->content());
    for (QWidget* w : std::as_const(all)) {
        if (!shownInWindow(w) || w->isWindow())
            continue;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) {
            checkFit(w, out);
            checkContrast(w, shot, &nav, out, wcag);
        } else if (qobject_cast<QLineEdit*>(w)) {
            checkContrast(w, shot, &nav, out, wcag);
        }
        if (wcag && outlined(w))
            checkEdge(w, shot, &nav, out);
        if (w->layout())
            checkPlacement(w, out);
    }
    out.removeDuplicates();
    return out;
}

// --- the screens --------------------------------------------------------------

// A sample-shop product with its sizes, for the size chooser.
Json productWithSizes(const Json& products)
{
    for (const Json& p : products)
        if (json::member(p, "price_per_sub_unit").is_number())
            return p;
    return products.empty() ? Json() : products.front();
}

// A sample-shop dish with sizes and add-ons, for the customise dialog.
Json productWithAddons(const Json& products)
{
    for (const Json& p : products)
        if (json::member(p, "addons").is_array() && json::member(p, "price_per_sub_unit").is_number())
            return p;
    for (const Json& p : products)
        if (json::member(p, "addons").is_array())
            return p;
    return productWithSizes(products);
}

struct Shown {
    TempAppDir dir;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<Navigator> nav;
};

template <typename T> T* bodyOf(QWidget* home)
{
    T* found = nullptr;
    ui::waitUntil([&] { return (found = home->findChild<T*>()) != nullptr; }, 5000);
    return found;
}

// Waits until the top route has loaded what it shows: no loader in sight.
bool settled(Navigator& nav)
{
    return ui::waitUntil(
        [&] {
            QWidget* top = nav.top();
            if (!top)
                return false;
            for (AppLoader* l : top->findChildren<AppLoader*>())
                if (l->isVisible())
                    return false;
            return true;
        },
        8000);
}

// A home of either skin on one of its tabs.
bool openHome(Navigator& nav, const char* route, int tab)
{
    nav.replaceAll(Navigator::build(QString::fromLatin1(route), {{QStringLiteral("initialTab"), tab}}),
                   QString::fromLatin1(route));
    if (auto* home = qobject_cast<ResDashboardScreen*>(nav.top()))
        home->_onItemTapped(tab);
    else if (auto* retail = qobject_cast<DashboardScreen*>(nav.top()))
        retail->_onItemTapped(tab);
    else
        return false;
    return settled(nav);
}

// The order screen with a category open, a ticket of four lines, and for the
// busy variant a held cart too.
ResPosScreen* orderScreen(Navigator& nav, bool busy)
{
    if (!openHome(nav, "restaurant_home", 1))
        return nullptr;
    auto* screen = bodyOf<ResPosScreen>(nav.top());
    if (!screen ||
        !ui::waitUntil([&] { return !screen->state().isLoading && !screen->state().shopData.products().empty(); })) {
        qWarning() << "order screen" << screen << (screen ? screen->state().isLoading : -1)
                   << (screen ? int(screen->state().shopData.products().size()) : -1);
        return nullptr;
    }
    auto& s = screen->state();
    s.selectedTable.select(QStringLiteral("T-1"));
    s.selectedCategory = QStringLiteral("NONVEG-MAIN");
    s._filterProducts();
    Json lines = Json::array();
    int n = 0;
    for (const Json& p : s.shopData.products()) {
        if (n++ == 4)
            break;
        lines.push_back(Json{{"id", json::member(p, "id")},
                             {"name", json::member(p, "name")},
                             {"price", 180.0},
                             {"qty", n},
                             {"sent_qty", 0}});
    }
    auto put = [&] {
        s.masterCarts.set(s.selectedTable.name(), lines);
        s.bumpCartVersion();
    };
    put();
    if (busy) {
        screen->model().held()._holdCart();
        put();
    }
    // The held rail grows over a short animation.
    if (!ui::waitUntil([&] { return screen->heldRailPanel()->maximumHeight() == QWIDGETSIZE_MAX || !busy; }))
        return nullptr;
    return screen;
}

using Opener = std::function<bool(Navigator&)>;

// The order screen with a bill just left unpaid: the pending panel open on it.
PendingPaymentsPanel* pendingBillShown(Navigator& nav)
{
    ResPosScreen* screen = orderScreen(nav, false);
    if (!screen)
        return nullptr;
    if (!screen->model().pending()._addPendingPaymentReminder(
            QStringLiteral("Walk-in"), QStringLiteral("INV-1765000000-123"),
            Json::parse(R"([{"name":"Paneer Tikka","qty":2,"price":180},{"name":"Dal Makhani","qty":1,"price":240}])"),
            Json{{"offline_id", "OFF-1765000000000"}}, QStringLiteral("T-3"), 0, 600))
        return nullptr;
    PendingPaymentsPanel* panel = screen->pendingPanel();
    return ui::waitUntil([&] { return panel->isVisible() && panel->rowButton(QStringLiteral("UNPAID")); }) ? panel
                                                                                                           : nullptr;
}

// Opens a dialog of the order screen and waits until it is the top route.
bool overOrderScreen(Navigator& nav, const std::function<void(ResPosScreen*)>& open)
{
    ResPosScreen* screen = orderScreen(nav, false);
    if (!screen)
        return false;
    Route* before = nav.topRoute();
    open(screen);
    return ui::waitUntil([&] { return nav.topRoute() != before; }, 5000);
}

struct ScreenRow {
    const char* name;
    bool retail;
    Opener open;
    bool wcag = false;  // held to the web's contrast rule (see problemsOf)
};

const QList<ScreenRow>& screens()
{
    static const QList<ScreenRow> rows = {
        {"restaurant order screen", false, [](Navigator& nav) { return orderScreen(nav, false) != nullptr; }, true},
        {"restaurant order screen with a held cart", false,
         [](Navigator& nav) { return orderScreen(nav, true) != nullptr; }, true},
        {"restaurant order screen with a customer", false,
         [](Navigator& nav) {
             ResPosScreen* screen = orderScreen(nav, false);
             if (!screen)
                 return false;
             screen->state().selectedCustomer =
                 Json{{"id", 9}, {"name", "Arjun Mehta"}, {"mobile", "9822200011"}, {"ledger_balance", 250}};
             screen->state().rebuild();
             return true;
         },
         true},
        {"restaurant order screen with a pending bill", false,
         [](Navigator& nav) { return pendingBillShown(nav) != nullptr; }, true},
        {"table board", false, [](Navigator& nav) { return openHome(nav, "restaurant_home", 0); }},
        {"sales history", false, [](Navigator& nav) { return openHome(nav, "restaurant_home", 2); }},
        {"cash and expenses sheet", false,
         [](Navigator& nav) {
             if (!openHome(nav, "restaurant_home", 2))
                 return false;
             auto* history = bodyOf<ResSalesHistoryScreen>(nav.top());
             return history && historysheets::showCashSheet(history, history->state()) != nullptr;
         }},
        {"split payment", false,
         [](Navigator& nav) {
             return overOrderScreen(nav, [](ResPosScreen* s) { _showSplitPaymentDialog(s, 1292); });
         }},
        {"select customer account", false,
         [](Navigator& nav) {
             return overOrderScreen(nav, [](ResPosScreen* s) { pendingaccountview::_pickCustomerForPending(s); });
         },
         true},
        {"customer sheet", false,
         [](Navigator& nav) {
             return overOrderScreen(nav, [](ResPosScreen* s) { customersheet::_showCustomerModal(s, s->model()); });
         },
         true},
        {"cart sheet", false,
         [](Navigator& nav) { return overOrderScreen(nav, [](ResPosScreen* s) { cartsheet::_showCartModal(s); }); }},
        {"all tables", false,
         [](Navigator& nav) { return overOrderScreen(nav, [](ResPosScreen* s) { s->_showAllTablesPicker(); }); }},
        {"all categories", false,
         [](Navigator& nav) { return overOrderScreen(nav, [](ResPosScreen* s) { s->_showAllCategoriesPicker(); }); }},
        {"printer settings", false,
         [](Navigator& nav) { return overOrderScreen(nav, [](ResPosScreen* s) { s->_showPrinterSettings(); }); }},
        {"size chooser", false,
         [](Navigator& nav) {
             return overOrderScreen(
                 nav, [](ResPosScreen* s) { s->_showVariantModal(productWithSizes(s->state().shopData.products())); });
         },
         true},
        {"line price editor", false,
         [](Navigator& nav) { return overOrderScreen(nav, [](ResPosScreen* s) { s->_editCartLinePrice(0); }); }, true},
        {"line notes editor", false,
         [](Navigator& nav) { return overOrderScreen(nav, [](ResPosScreen* s) { s->_editCartItemNotes(0); }); }, true},
        {"table swap", false,
         [](Navigator& nav) { return overOrderScreen(nav, [](ResPosScreen* s) { s->_showSwapModal(); }); }, true},
        {"error dialog", false,
         [](Navigator& nav) {
             return overOrderScreen(nav, [](ResPosScreen* s) {
                 s->_showErrorModal(QStringLiteral("Printer 127.0.0.1:9100 did not answer; the kitchen ticket was "
                                                   "not printed."));
             });
         },
         true},
        {"bill receipt", false,
         [](Navigator& nav) {
             return overOrderScreen(nav, [](ResPosScreen* s) { s->cartFooter()->billButton()->click(); });
         }},
        {"sign-in", false,
         [](Navigator& nav) {
             // Built directly: the route would end the test's session under it.
             nav.replaceAll(new LoginScreen, QStringLiteral("login"));
             return nav.topName() == QLatin1String("login") && settled(nav);
         }},
        {"dish customise", false,
         [](Navigator& nav) {
             return overOrderScreen(
                 nav, [](ResPosScreen* s) { s->_showVariantModal(productWithAddons(s->state().shopData.products())); });
         },
         true},
        {"passcode dialog", false,
         [](Navigator& nav) {
             return overOrderScreen(nav,
                                    [](ResPosScreen* s) { s->model().guard()._showClearCartPasscodeDialog(); });
         },
         true},
        {"sale details", false,
         [](Navigator& nav) {
             if (!openHome(nav, "restaurant_home", 2))
                 return false;
             auto* history = bodyOf<ResSalesHistoryScreen>(nav.top());
             if (!history || !ui::waitUntil([&] { return !history->state()._filteredSales.isEmpty(); }))
                 return false;
             Route* before = nav.topRoute();
             history->_showSaleDetails(0);
             return ui::waitUntil([&] { return nav.topRoute() != before; }, 5000);
         }},
        {"void passcode", false,
         [](Navigator& nav) {
             if (!openHome(nav, "restaurant_home", 2))
                 return false;
             auto* history = bodyOf<ResSalesHistoryScreen>(nav.top());
             if (!history)
                 return false;
             Route* before = nav.topRoute();
             auto* gate = new history::PinGate(history::PinGate::Kind::VoidPasscode, history->state(), {}, 0, history);
             historydialogs::showPinGate(history, gate);
             return ui::waitUntil([&] { return nav.topRoute() != before; }, 5000);
         },
         true},
        {"manage tables", false,
         [](Navigator& nav) {
             if (!openHome(nav, "restaurant_home", 0))
                 return false;
             auto* board = bodyOf<ResTableManagementScreen>(nav.top());
             if (!board)
                 return false;
             Route* before = nav.topRoute();
             board->openEditor();
             return ui::waitUntil([&] { return nav.topRoute() != before; }, 5000);
         }},
        {"retail sale screen", true, [](Navigator& nav) { return openHome(nav, "retail_home", 1); }},
        {"retail home", true, [](Navigator& nav) { return openHome(nav, "retail_home", 0); }},
        {"direct pay", true, [](Navigator& nav) { return openHome(nav, "retail_home", 2); }},
        {"cash out", true, [](Navigator& nav) { return openHome(nav, "retail_home", 3); }},
    };
    return rows;
}

// Rows that show a dialog over a screen rather than a screen of its own.
bool overADialog(const char* name)
{
    static const QStringList screensOfTheirOwn = {
        QStringLiteral("restaurant order screen"), QStringLiteral("restaurant order screen with a held cart"),
        QStringLiteral("restaurant order screen with a customer"),
        QStringLiteral("restaurant order screen with a pending bill"), QStringLiteral("table board"),
        QStringLiteral("sales history")};
    return !screensOfTheirOwn.contains(QString::fromLatin1(name));
}

// Colours the design gives on some screens, by screen: the white pills on the
// retail day card's green, the gold, silver and green of the top products'
// ranks, the chosen Direct Pay tile's white on its gradient, and the cash in
// the drawer in green on its green card.
const QHash<QString, QRegularExpression>& givenColours()
{
    static const QHash<QString, QRegularExpression> given = {
        {QStringLiteral("retail home"),
         QRegularExpression(QStringLiteral("^QLabel \"(\\d|\\d+ bills?|Avg ₹[\\d,.]+|\\d+% collected)\": "))},
        {QStringLiteral("direct pay"),
         QRegularExpression(QStringLiteral("^QLabel \"(RECEIVE PAYMENT|Customer pays you|ADD DUE CHARGE|"
                                           "Customer owes more)\": "))},
        {QStringLiteral("cash out"), QRegularExpression(QStringLiteral("^QLabel \"₹[\\d.,]+\": "))},
    };
    return given;
}

// The look in force, as the root view applies it on a change of the setting:
// screens read the brightness, controls the palette.
void applyLook(bool dark)
{
    theme::darkValue().set(dark);
    theme::applyPalette(theme::palette(dark));
}

// Waits until two pictures in a row are the same: what animates on opening
// (a chosen tile's fill, a sliding pill) has come to rest.
void waitForStillPicture(Navigator& nav)
{
    QImage last;
    ui::waitUntil(
        [&] {
            const QImage now = nav.grab().toImage();
            const bool same = now == last;
            last = now;
            return same;
        },
        3000);
}

// --- floating messages and controls -------------------------------------------

// What answers a tap: buttons, fields, and blocks that show the pointing hand.
bool answersTaps(const QWidget* w)
{
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w))
        return true;
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// Controls of the top route that the message bar lies over, enabled or not
// (a button greyed out now is read and aimed at a moment later), and the
// table cards the board paints.
QStringList controlsUnderMessage(Navigator& nav)
{
    QStringList out;
    FloatingMessages* fm = FloatingMessages::of(&nav);
    const QRect bar = fm ? fm->currentArea() : QRect();
    if (bar.isEmpty())
        return {QStringLiteral("no message shown")};
    const auto under = [&](const QString& what, const QRect& r) {
        if (r.intersects(bar))
            out << QStringLiteral("%1 at %2,%3 %4x%5 under the message at %6,%7 %8x%9")
                       .arg(what)
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(bar.x())
                       .arg(bar.y())
                       .arg(bar.width())
                       .arg(bar.height());
    };
    for (QWidget* w : nav.topRoute()->content()->findChildren<QWidget*>()) {
        if (!shownInWindow(w))
            continue;
        const QRect seen = w->visibleRegion().boundingRect();
        if (seen.isEmpty())
            continue;
        if (answersTaps(w))
            under(describe(w), QRect(w->mapTo(&nav, seen.topLeft()), seen.size()));
        if (auto* canvas = qobject_cast<BoardCanvas*>(w))
            for (const BoardCanvas::Card& c : canvas->cards())
                if (const QRect r = c.rect & seen; !r.isEmpty())
                    under(QStringLiteral("table card ") + c.key, QRect(canvas->mapTo(&nav, r.topLeft()), r.size()));
    }
    return out;
}

// The retail sale screen with its catalogue loaded.
PosScreen* saleScreen(Navigator& nav)
{
    if (!openHome(nav, "retail_home", 1))
        return nullptr;
    auto* screen = bodyOf<PosScreen>(nav.top());
    if (!screen || !ui::waitUntil([&] { return !screen->state().loading && !screen->state().products->empty(); }))
        return nullptr;
    return screen;
}

// --- main actions in sight ------------------------------------------------------

// Whole in sight: inside the window and cut by no scroll area or parent.
QString outOfSight(Navigator& nav, const QWidget* w, const QString& name)
{
    if (!w || !w->isVisible())
        return name + QStringLiteral(" is not shown");
    const QRect r(w->mapTo(&nav, QPoint()), w->size());
    const QRect seen = w->visibleRegion().boundingRect();
    if (!nav.rect().contains(r) || seen != w->rect())
        return QStringLiteral("%1 at %2,%3 %4x%5 shows %6x%7 of itself in %8x%9")
            .arg(name)
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(seen.width())
            .arg(seen.height())
            .arg(nav.width())
            .arg(nav.height());
    return {};
}

// The retail checkout over a cart of one line.
CheckoutDialog* retailCheckout(Navigator& nav)
{
    PosScreen* screen = saleScreen(nav);
    if (!screen)
        return nullptr;
    screen->state()._onBarcode(QStringLiteral("8901234500028"));
    screen->_openCheckoutModal();
    CheckoutDialog* dialog = nullptr;
    ui::waitUntil([&] { return (dialog = screen->checkoutDialog()) != nullptr && dialog->isVisible(); });
    return dialog;
}

AddPaymentScreen* directPay(Navigator& nav)
{
    if (!openHome(nav, "retail_home", 2))
        return nullptr;
    auto* screen = bodyOf<AddPaymentScreen>(nav.top());
    if (!screen || !ui::waitUntil([&] { return !screen->isLoading() && !screen->customers().empty(); }))
        return nullptr;
    return screen;
}

// Signs in to the stand-in at `apiUrl` as the skin's demo account and shows an
// empty window of `size` in the look asked, as after a sign-in. An empty text
// when done, else what went wrong.
QString signInAndShow(Shown& shown, const QString& apiUrl, bool retail, bool dark, QSize size)
{
    Deployment::overrideApiBaseUrl(apiUrl);
    ApiService api;
    const Json login =
        QCoro::waitFor(api.login(retail ? QStringLiteral("retail@demo.test") : QStringLiteral("restaurant@demo.test"),
                                 QStringLiteral("demo1234")));
    if (json::member(login, "success") != Json(true))
        return QString::fromStdString(json::dump(login));
    QCoro::waitFor(AppThemeMode::set(dark ? ThemeMode::Dark : ThemeMode::Light));
    applyLook(dark);
    shown.session = std::make_unique<TestSession>();
    shown.nav = std::make_unique<Navigator>();
    shown.nav->resize(size);
    shown.nav->show();
    return QTest::qWaitForWindowExposed(shown.nav.get()) ? QString() : QStringLiteral("the window was not shown");
}

// LAYOUT_SHOTS=DIR keeps each picture checked, to look at by eye.
void keepShot(Navigator& nav)
{
    if (const QString dir = qEnvironmentVariable("LAYOUT_SHOTS"); !dir.isEmpty())
        nav.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('_') +
                        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) +
                        QStringLiteral(".png"));
}

void settleLayouts()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// --- named texts and edges -------------------------------------------------------

// One thing read in the picture: a text (4.5:1 on its ground) or where a
// control is (its edge at 3:1 on the ground around it), at `at` in `on`.
struct Measured {
    QString what;
    QPointer<QWidget> on;
    QRect at;
    bool edge = false;
};
using Measure = std::function<QList<Measured>(Navigator&)>;

// The words a board card paints whose text passes `pick`, scrolled into view.
QList<Measured> boardWords(Navigator& nav, const QString& what,
                           const std::function<bool(const BoardCanvas::Card&, const QString&)>& pick)
{
    if (!openHome(nav, "restaurant_home", 0))
        return {};
    auto* board = bodyOf<ResTableManagementScreen>(nav.top());
    auto* scroll = board ? board->findChild<QScrollArea*>(QStringLiteral("boardScroll")) : nullptr;
    if (!scroll)
        return {};
    settleLayouts();
    BoardCanvas* canvas = board->canvas();
    QList<Measured> out;
    for (const BoardCanvas::Card& c : canvas->cards())
        for (const BoardCanvas::PaintedWord& w : canvas->paintedWords(c))
            if (pick(c, w.text))
                out.push_back({what + QStringLiteral(" \"%1\" on %2").arg(w.text, c.facts.name), canvas, w.rect});
    if (!out.isEmpty())
        scroll->ensureVisible(out.front().at.center().x(), out.front().at.center().y(), 0, out.front().at.height());
    // Only what is in view is read (the first match is brought there).
    settleLayouts();
    const QRect seen = canvas->visibleRegion().boundingRect();
    out.removeIf([&](const Measured& m) { return !seen.contains(m.at); });
    return out;
}

QList<Measured> checkoutParts(Navigator& nav, const std::function<QList<Measured>(CheckoutDialog*)>& pick)
{
    CheckoutDialog* d = retailCheckout(nav);
    if (!d)
        return {};
    settleLayouts();
    return pick(d);
}

// The checkout's status line after choosing who pays (the first customer on
// the books, or a walk-in), the method and a share of the total as received;
// nothing unless the line then starts with `says`.
QList<Measured> checkoutStatus(Navigator& nav, bool customer, const QString& method, double share, const QString& says)
{
    CheckoutDialog* d = retailCheckout(nav);
    auto* screen = nav.findChild<PosScreen*>();
    if (!d || !screen)
        return {};
    PosScreenState& s = screen->state();
    if (customer && (!s.customers.is_array() || s.customers.empty()))
        return {};
    d->setBoth([&] {
        if (customer)
            s.selectedCustomerId = json::textOf(json::member(s.customers.at(0), "id"));
    });
    d->pickMethod(method);
    if (method != QLatin1String("credit"))
        d->pickQuick(std::round((s.cartTotal() - s.billDiscount) * share * 100) / 100);
    settleLayouts();
    if (!d->statusText().startsWith(says))
        return {};
    QLabel* line = d->findChild<QLabel*>(QStringLiteral("statusLine"));
    // The words only (a wrapping label is wider than its text).
    const QRect words = line ? QRect(line->contentsRect().topLeft(),
                                     QSize(std::min(line->contentsRect().width(),
                                                    line->fontMetrics().horizontalAdvance(line->text()) + 2),
                                           line->contentsRect().height()))
                             : QRect();
    return {{QStringLiteral("status \"%1\"").arg(d->statusText()), line, words}};
}

// A board pill's white words: the pill less its rounded ends.
QList<Measured> boardPillWords(Navigator& nav, const QString& what,
                               const std::function<bool(const BoardCanvas::Card&, const QString&)>& pick)
{
    QList<Measured> out = boardWords(nav, what, pick);
    for (Measured& m : out)
        m.at = m.at.adjusted(m.at.height() / 2, 2, -m.at.height() / 2, -2);
    return out;
}

Measured textOf(const QString& what, QWidget* w)
{
    return {what, w, w ? w->contentsRect() : QRect()};
}
Measured edgeOf(const QString& what, QWidget* w) { return {what, w, w ? w->rect() : QRect(), true}; }

struct ElementRow {
    const char* name;
    bool retail;
    Measure measure;
};

// What the cashier must read, or find by its edge, wherever it is drawn:
// as labels, or painted by the board and the menu grid.
const QList<ElementRow>& namedElements()
{
    static const QList<ElementRow> rows = {
        {"board card's Paid", false,
         [](Navigator& nav) {
             return boardWords(nav, QStringLiteral("status"),
                               [](const BoardCanvas::Card&, const QString& t) { return t == QLatin1String("Paid"); });
         }},
        {"board card's Pending", false,
         [](Navigator& nav) {
             return boardWords(nav, QStringLiteral("status"), [](const BoardCanvas::Card& c, const QString& t) {
                 return c.special && t == QLatin1String("Pending");
             });
         }},
        {"table card's Empty", false,
         [](Navigator& nav) {
             return boardWords(nav, QStringLiteral("free table"),
                               [](const BoardCanvas::Card&, const QString& t) { return t == QLatin1String("Empty"); });
         }},
        {"app order's contact line", false,
         [](Navigator& nav) {
             return boardWords(nav, QStringLiteral("contact"), [](const BoardCanvas::Card& c, const QString& t) {
                 return c.special && c.facts.customerLines.contains(t);
             });
         }},
        {"board timers", false,
         [](Navigator& nav) {
             return boardWords(nav, QStringLiteral("waiting time"), [](const BoardCanvas::Card& c, const QString& t) {
                 return !c.badgeText.isEmpty() && t == c.badgeText;
             });
         }},
        {"dish card's category", false,
         [](Navigator& nav) -> QList<Measured> {
             ResPosScreen* s = orderScreen(nav, false);
             auto* grid = s ? s->findChild<ProductGridView*>() : nullptr;
             if (!grid || grid->data().main.isEmpty())
                 return {};
             settleLayouts();
             return {{QStringLiteral("the first dish's category"), grid->viewport(),
                      grid->subtitleRect(0).toAlignedRect()}};
         }},
        {"void passcode field", false,
         [](Navigator& nav) -> QList<Measured> {
             for (const ScreenRow& r : screens())
                 if (qstrcmp(r.name, "void passcode") == 0 && r.open(nav)) {
                     settleLayouts();
                     return {edgeOf(QStringLiteral("Enter Passcode"),
                                    nav.topRoute()->content()->findChild<QLineEdit*>())};
                 }
             return {};
         }},
        {"checkout item count", true,
         [](Navigator& nav) {
             return checkoutParts(nav, [](CheckoutDialog* d) -> QList<Measured> {
                 return {textOf(QStringLiteral("the count"), d->findChild<QLabel*>(QStringLiteral("cartItemsBadge")))};
             });
         }},
        {"checkout PAY IN FULL and NEW", true,
         [](Navigator& nav) {
             return checkoutParts(nav, [](CheckoutDialog* d) -> QList<Measured> {
                 QList<Measured> out{
                     textOf(QStringLiteral("NEW"), d->findChild<QPushButton*>(QStringLiteral("newCustomerButton")))};
                 for (QLabel* l : d->findChildren<QLabel*>())
                     if (l->text() == QLatin1String("PAY IN FULL"))
                         out << textOf(QStringLiteral("PAY IN FULL"), l);
                 return out;
             });
         }},
        {"checkout fields", true,
         [](Navigator& nav) {
             return checkoutParts(nav, [](CheckoutDialog* d) -> QList<Measured> {
                 QList<Measured> out{edgeOf(QStringLiteral("Amount Received"), d->receivedField()),
                                     edgeOf(QStringLiteral("the bill's discount"), d->discountField())};
                 // The lines in the cart's view (a cart kept from an earlier sale scrolls).
                 const auto inView = [](const QWidget* f) { return f->visibleRegion().boundingRect() == f->rect(); };
                 for (QLineEdit* f : d->lineRateFields())
                     if (inView(f))
                         out << edgeOf(QStringLiteral("a line's rate"), f);
                 for (QLineEdit* f : d->lineDiscountFields())
                     if (inView(f))
                         out << edgeOf(QStringLiteral("a line's discount"), f);
                 return out;
             });
         }},
        {"checkout status, settled in full", true,
         [](Navigator& nav) { return checkoutStatus(nav, false, QStringLiteral("cash"), 1, QStringLiteral("Settled in full")); }},
        {"checkout status, change", true,
         [](Navigator& nav) { return checkoutStatus(nav, false, QStringLiteral("cash"), 2, QStringLiteral("CHANGE")); }},
        {"checkout status, walk-in short", true,
         [](Navigator& nav) { return checkoutStatus(nav, false, QStringLiteral("cash"), 0.5, QStringLiteral("Walk-in")); }},
        {"checkout status, on the account", true,
         [](Navigator& nav) { return checkoutStatus(nav, true, QStringLiteral("credit"), 0, QStringLiteral("Whole")); }},
        {"checkout status, due", true,
         [](Navigator& nav) { return checkoutStatus(nav, true, QStringLiteral("cash"), 0.5, QStringLiteral("DUE")); }},
        {"checkout status, advance", true,
         [](Navigator& nav) { return checkoutStatus(nav, true, QStringLiteral("cash"), 2, QStringLiteral("ADVANCE")); }},
        {"board card amounts", false,
         [](Navigator& nav) {
             return boardPillWords(nav, QStringLiteral("amount"), [](const BoardCanvas::Card& c, const QString& t) {
                 return !c.facts.amountText.isEmpty() && t == c.facts.amountText;
             });
         }},
        {"board KOT SENT pill", false,
         [](Navigator& nav) {
             return boardPillWords(nav, QStringLiteral("pill"), [](const BoardCanvas::Card&, const QString& t) {
                 return t.startsWith(QStringLiteral("✓ KOT SENT"));
             });
         }},
        {"sale screen's hint chips", true,
         [](Navigator& nav) -> QList<Measured> {
             PosScreen* screen = saleScreen(nav);
             if (!screen)
                 return {};
             settleLayouts();
             QList<Measured> out;
             for (GlassChip* chip : screen->findChildren<GlassChip*>())
                 if (chip->text() == QLatin1String("Search by name") || chip->text() == QLatin1String("Filter by SKU"))
                     out << Measured{chip->text(), chip,
                                     chip->rect().adjusted(chip->height() / 2, 2, -chip->height() / 2, -2)};
             return out;
         }},
        {"checkout amount chips", true,
         [](Navigator& nav) {
             return checkoutParts(nav, [](CheckoutDialog* d) -> QList<Measured> {
                 QList<Measured> out;
                 for (QWidget* chip : d->quickChips()) {
                     const QString text = static_cast<GlassChip*>(chip)->text();
                     // The label's box: the chip less its rounded ends.
                     out << Measured{text, chip, chip->rect().adjusted(chip->height() / 2, 2, -chip->height() / 2, -2)}
                         << edgeOf(text, chip);
                 }
                 return out;
             });
         }},
    };
    return rows;
}

// Reads each measured thing in the window's picture; what falls short, with its figures.
QStringList readingsBelowTheRule(Navigator& nav, const QList<Measured>& all)
{
    const QImage shot = nav.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = shot.devicePixelRatio();
    QStringList out;
    for (const Measured& m : all) {
        if (!m.on || !m.on->isVisible() || m.at.isEmpty()) {
            out << m.what + QStringLiteral(": not shown");
            continue;
        }
        const QRect r((QPointF(m.on->mapTo(&nav, m.at.topLeft())) * dpr).toPoint(), (QSizeF(m.at.size()) * dpr).toSize());
        const std::optional<Reading> read = m.edge ? readEdge(shot, r) : readText(shot, r & shot.rect());
        const double least = m.edge ? 3.0 : 4.5;
        if (!read)
            out << m.what + QStringLiteral(": nothing drawn at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        else if (read->ratio < least)
            out << QStringLiteral("%1%2: %3 on %4 is %5:1 (%6:1 wanted)")
                       .arg(m.what, m.edge ? QStringLiteral("'s edge") : QString(), QColor(read->ink).name(),
                            QColor(read->ground).name())
                       .arg(read->ratio, 0, 'f', 2)
                       .arg(least, 0, 'f', 1);
    }
    return out;
}

// What must be whole in sight on one screen or dialog, as failures.
using SightCheck = std::function<QStringList(Navigator&)>;

struct SightRow {
    const char* name;
    bool retail;
    SightCheck check;
};

// The order screen's footer at a size: PLACE ORDER, the actions, what PLACE
// ORDER books, and the ticket's first two lines, whole in sight.
QStringList orderFooterInSight(Navigator& nav, bool customer, bool discount = false)
{
    ResPosScreen* s = orderScreen(nav, false);
    if (!s)
        return {QStringLiteral("the order screen did not open")};
    if (customer) {
        s->state().selectedCustomer =
            Json{{"id", 9}, {"name", "Arjun Mehta"}, {"mobile", "9822200011"}, {"ledger_balance", 250}};
        s->state().rebuild();
    }
    if (discount) {
        QLineEdit* field = s->cartFooter()->discountField();
        field->setText(QStringLiteral("10"));
        Q_EMIT field->textEdited(field->text());
    }
    settleLayouts();
    QStringList figures;
    if (discount) {
        // The discount's amount shows beside TOTAL, with the figures PLACE ORDER books.
        QLabel* shown = s->cartFooter()->discountAmountLabel();
        figures << outOfSight(nav, shown, QStringLiteral("the discount's amount"));
        if (shown && !shown->text().contains(QStringLiteral("\u20B9")))
            figures << QStringLiteral("the discount shows \"%1\"").arg(shown->text());
    } else if (s->cartFooter()->discountAmountLabel()->isVisible()) {
        figures << QStringLiteral("a discount amount shows with no discount set");
    }
    QStringList out{outOfSight(nav, s->cartFooter()->placeOrderButton(), QStringLiteral("PLACE ORDER"))};
    for (QPushButton* b : {s->cartFooter()->kotButton(), s->cartFooter()->billButton(),
                           s->cartFooter()->holdButton(), s->cartFooter()->clearButton()})
        out << outOfSight(nav, b, QStringLiteral("footer button ") + ui::shownCaption(b));
    // What PLACE ORDER books: the figures and the pay buttons.
    out << outOfSight(nav, s->cartFooter()->totalLabel(), QStringLiteral("TOTAL"))
        << outOfSight(nav, s->cartFooter()->paidField(), QStringLiteral("PAID"));
    for (const char* method : {"CASH", "UPI", "CARD"})
        out << outOfSight(nav, s->cartFooter()->payButton(QString::fromLatin1(method)),
                          QString::fromLatin1(method));
    auto* panel = static_cast<LiveCartPanel*>(s->liveCartPanel());
    for (int i = 0; i < 2; ++i)
        out << outOfSight(nav, panel->row(i), QStringLiteral("line %1").arg(i + 1));
    return out + figures;
}

const QList<SightRow>& sightRows()
{
    static const QList<SightRow> rows = {
        {"retail checkout", true,
         [](Navigator& nav) -> QStringList {
             CheckoutDialog* d = retailCheckout(nav);
             if (!d)
                 return {QStringLiteral("the checkout did not open")};
             settleLayouts();
             // Who pays, what is received and the button that books it, together.
             return {outOfSight(nav, d->findChild<CustomerPickerField*>(), QStringLiteral("the customer")),
                     outOfSight(nav, d->receivedField(), QStringLiteral("Amount Received")),
                     outOfSight(nav, d->confirmButton(), QStringLiteral("CONFIRM"))};
         }},
        // Whatever changes what is booked, in sight with the button that books it.
        {"direct pay", true,
         [](Navigator& nav) -> QStringList {
             AddPaymentScreen* s = directPay(nav);
             if (!s)
                 return {QStringLiteral("Direct Pay did not open")};
             settleLayouts();
             QStringList out{outOfSight(nav, s->findChild<AsyncActionButton*>(), QStringLiteral("CONFIRM PAYMENT")),
                             outOfSight(nav, s->customerField(), QStringLiteral("the customer")),
                             outOfSight(nav, s->amountField(), QStringLiteral("the amount")),
                             outOfSight(nav, s->remarksField(), QStringLiteral("the remarks"))};
             int methods = 0;
             for (GlassChip* chip : s->findChildren<GlassChip*>())
                 if (const QString m = chip->property("method").toString(); !m.isEmpty()) {
                     ++methods;
                     out << outOfSight(nav, chip, m.toUpper());
                 }
             if (methods != 3)
                 out << QStringLiteral("%1 payment methods shown").arg(methods);
             return out;
         }},
        {"cash out", true,
         [](Navigator& nav) -> QStringList {
             if (!openHome(nav, "retail_home", 3))
                 return {QStringLiteral("Cash Out did not open")};
             auto* s = bodyOf<CashOutScreen>(nav.top());
             if (!s || !ui::waitUntil([&] { return !s->isLoading(); }))
                 return {QStringLiteral("Cash Out did not load")};
             settleLayouts();
             return {outOfSight(nav, s->findChild<AsyncActionButton*>(), QStringLiteral("CONFIRM TRANSFER")),
                     outOfSight(nav, s->amountField(), QStringLiteral("the amount")),
                     outOfSight(nav, s->remarksField(), QStringLiteral("the remarks"))};
         }},
        // Every control of the sign-in card in sight, or brought there by
        // scrolling the card, with the saved-user list open.
        {"sign-in with two PIN users", false,
         [](Navigator& nav) -> QStringList {
             Json profiles = Json::array();
             for (const char* name : {"Ravi Kumar", "Anita Shah"}) {
                 PinProfile p;
                 p.name = QString::fromLatin1(name);
                 p.role = QStringLiteral("salesman");
                 p.salt = QStringLiteral("00");
                 p.hash = QStringLiteral("00");
                 profiles.push_back(p.toJson());
             }
             PrefsStore::instance().setString(QStringLiteral("pin_profiles"), json::toQ(json::dump(profiles)));
             auto* screen = new LoginScreen;
             nav.replaceAll(screen, QStringLiteral("login"));
             if (!ui::waitUntil([&] { return screen->usersLoaded(); }))
                 return {QStringLiteral("the sign-in did not load its users")};
             settleLayouts();
             if (!screen->_userListOpen)
                 return {QStringLiteral("the saved-user list is not open")};
             QWidget* card = screen->skin()->page()->card();
             QScrollArea* scroll = nullptr;
             for (QWidget* w = card; w && !scroll; w = w->parentWidget())
                 scroll = qobject_cast<QScrollArea*>(w);
             if (!scroll)
                 return {QStringLiteral("the card does not scroll")};
             QStringList out;
             // Closed and opened again as a cashier does, with its growing box.
             {
                 Navigator::setAnimationsEnabled(true);
                 auto* header = card->findChild<QWidget*>(QStringLiteral("saved-user-header"));
                 if (!header)
                     return {QStringLiteral("no saved-user header")};
                 QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 20));
                 QTest::qWait(400);
                 header = card->findChild<QWidget*>(QStringLiteral("saved-user-header"));
                 if (!header)
                     return {QStringLiteral("no saved-user header after closing")};
                 QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 20));
                 QTest::qWait(400);
                 Navigator::setAnimationsEnabled(false);
                 settleLayouts();
                 if (!screen->_userListOpen)
                     return {QStringLiteral("the saved-user list did not open again")};
             }
             for (QWidget* w : card->findChildren<QWidget*>()) {
                 if (!w->isVisibleTo(card) || !answersTaps(w))
                     continue;
                 scroll->ensureWidgetVisible(w, 0, 0);
                 const QString name = w->objectName().isEmpty()
                                          ? QString::fromLatin1(w->metaObject()->className())
                                          : w->objectName();
                 if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty())
                     out << outOfSight(nav, w, b->text());
                 else
                     out << outOfSight(nav, w, name);
             }
             return out;
         }},
        {"restaurant order screen", false, [](Navigator& nav) { return orderFooterInSight(nav, false); }},
        {"restaurant order screen with a discount", false,
         [](Navigator& nav) { return orderFooterInSight(nav, false, true); }},
        {"restaurant order screen with a customer", false,
         [](Navigator& nav) { return orderFooterInSight(nav, true); }},
        {"table board", false,
         [](Navigator& nav) -> QStringList {
             if (!openHome(nav, "restaurant_home", 0))
                 return {QStringLiteral("the board did not open")};
             auto* board = bodyOf<ResTableManagementScreen>(nav.top());
             if (!board)
                 return {QStringLiteral("no board")};
             settleLayouts();
             // It opens at the top: the first cards whole, under the heading.
             auto* scroll = board->findChild<QScrollArea*>(QStringLiteral("boardScroll"));
             if (!scroll)
                 return {QStringLiteral("no board scroll")};
             if (const int at = scroll->verticalScrollBar()->value(); at != 0)
                 return {QStringLiteral("the board opened scrolled %1 px down").arg(at)};
             BoardCanvas* canvas = board->canvas();
             const auto& cards = canvas->cards();
             if (cards.empty())
                 return {QStringLiteral("no card")};
             const QRect seen = canvas->visibleRegion().boundingRect();
             if (!seen.contains(cards.front().rect))
                 return {QStringLiteral("the first card is not whole in the board's view")};
             return {};
         }},
    };
    return rows;
}

// Where the controls of a form lie in the window, by control.
QHash<const QWidget*, QRect> controlPlaces(Navigator& nav, const QWidget* form)
{
    QHash<const QWidget*, QRect> out;
    for (const QWidget* w : form->findChildren<QWidget*>())
        if (shownInWindow(w) && answersTaps(w))
            out.insert(w, QRect(w->mapTo(&nav, QPoint()), w->size()));
    return out;
}

// --- dialogs and their window ---------------------------------------------------

// The panel a dialog shows, in the navigator's coordinates: a retail shell's
// box, else the route's content.
QRect dialogPanel(Navigator& nav)
{
    Route* top = nav.topRoute();
    if (!top || !top->content() || top->options().opaque)
        return {};
    QWidget* content = top->content();
    if (auto* shell = qobject_cast<GlassDialogShell*>(content)) {
        const QRect box = shell->boxRect().toAlignedRect();
        return QRect(shell->mapTo(&nav, box.topLeft()), box.size());
    }
    return QRect(content->mapTo(&nav, QPoint()), content->size());
}

// What a vertical scroll area of the top dialog still hides.
int hiddenByScrolling(Navigator& nav)
{
    int hidden = 0;
    for (const QAbstractScrollArea* a : nav.topRoute()->content()->findChildren<QAbstractScrollArea*>())
        if (shownInWindow(a) && a->minimumHeight() != a->maximumHeight())
            hidden = std::max(hidden, a->verticalScrollBar()->maximum());
    return hidden;
}

struct DialogRow {
    const char* name;
    bool retail;
    Opener open;
    std::function<int(const QSize&)> width;  // the panel's width in a window of that size
    double heightFraction;                   // of the window, up to which a scrolling body shows whole (0: none)
};

// The dialogs a cashier sees most, with the width each is given: fixed,
// at most a width, or following the window.
const QList<DialogRow>& cashierDialogs()
{
    const auto screenRow = [](const char* name) {
        for (const ScreenRow& r : screens())
            if (qstrcmp(r.name, name) == 0)
                return r.open;
        return Opener();
    };
    const auto fixed = [](double w) { return [w](const QSize&) { return look::dpi(w); }; };
    static const QList<DialogRow> rows = {
        {"customer sheet", false, screenRow("customer sheet"),
         [](const QSize& s) { return std::min(look::dpi(520), s.width()); }, 0},
        {"select customer account", false, screenRow("select customer account"), fixed(380), 0},
        {"manage tables", false, screenRow("manage tables"),
         [](const QSize& s) { return std::min(look::dpi(620), s.width() - 2 * look::dpi(24)); }, 0.88},
        {"dish customise", false, screenRow("dish customise"), fixed(400), 0},
        {"all tables", false, screenRow("all tables"),
         [](const QSize& s) { return std::min(look::dpi(760), s.width() - look::dpi(48)); }, 0.85},
        {"all categories", false, screenRow("all categories"),
         [](const QSize& s) { return std::min(look::dpi(760), s.width() - look::dpi(48)); }, 0.85},
        {"retail quantity", true,
         [](Navigator& nav) {
             PosScreen* screen = saleScreen(nav);
             if (!screen)
                 return false;
             Route* before = nav.topRoute();
             screen->state()._onBarcode(QStringLiteral("8901234500011"));
             return ui::waitUntil([&] { return nav.topRoute() != before; }, 5000);
         },
         fixed(440), 0},
        {"retail checkout", true, [](Navigator& nav) { return retailCheckout(nav) != nullptr; },
         [](const QSize& s) { return look::dpi(std::clamp(look::logical(s.width()) - 56, 880.0, 1160.0)); }, 0},
    };
    return rows;
}

}  // namespace

class ScreenLayoutTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

private Q_SLOTS:
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
        registerAppRoutes();
    }
    // Each row starts as the application does: the alerts prime on their first
    // poll, so an order that came or turned ready during an earlier row opens
    // no dialog over this row's screen.
    void init()
    {
        appLasting().forget();
        TestSession::lasting().forget();
    }
    void cleanupTestCase()
    {
        QCoro::waitFor(AppThemeMode::set(ThemeMode::Light));
        applyLook(false);
        Navigator::clearRoutesForTest();
        _backoffice.stop();
    }

    void screensFitTheirWindow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        const QList<QSize> sizes = {QSize(1024, 600), QSize(1366, 768), QSize(1920, 1080)};
        for (int i = 0; i < screens().size(); ++i)
            for (bool dark : {false, true})
                for (const QSize& size : sizes)
                    QTest::addRow("%s, %s, %dx%d", screens()[i].name, dark ? "dark" : "light", size.width(),
                                  size.height())
                        << i << dark << size;
    }
    void screensFitTheirWindow()
    {
        QFETCH(int, row);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const ScreenRow& screen = screens()[row];
        Shown shown;
        const QString notShown = signInAndShow(shown, _backoffice.apiUrl(), screen.retail, dark, size);
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown));
        QVERIFY2(screen.open(*shown.nav), "the screen did not open");
        // Rows and pills added to shown parents show, and their layouts
        // settle, over a few turns of the loop: before the picture is awaited,
        // and again after it, for rows a reply added meanwhile (the session
        // chip's clock keeps the picture from standing still for long on a
        // slow build, so the wait may end on its time limit).
        const auto settle = [] {
            for (int i = 0; i < 4; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
        };
        settle();
        waitForStillPicture(*shown.nav);
        settle();
        keepShot(*shown.nav);
        QStringList problems = problemsOf(*shown.nav, screen.wcag);
        if (const auto given = givenColours().constFind(QString::fromLatin1(screen.name));
            given != givenColours().cend())
            problems.removeIf([&](const QString& p) { return given->match(p).hasMatch(); });
        shown.nav.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1String("\n  "))));
    }
    // A change of look while a screen is open: every colour follows it at
    // once, without the screen being built again.
    void coloursFollowALookChange_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("toDark");
        // The restaurant screens, and the dialogs most often open when the
        // look changes with the time of day.
        static const QStringList dialogs = {QStringLiteral("dish customise"), QStringLiteral("passcode dialog"),
                                            QStringLiteral("customer sheet"), QStringLiteral("split payment")};
        for (int i = 0; i < screens().size(); ++i)
            if (!screens()[i].retail && qstrcmp(screens()[i].name, "sign-in") != 0 &&
                (!overADialog(screens()[i].name) || dialogs.contains(QString::fromLatin1(screens()[i].name))))
                for (bool toDark : {true, false})
                    QTest::addRow("%s, to %s", screens()[i].name, toDark ? "dark" : "light") << i << toDark;
    }
    void coloursFollowALookChange()
    {
        QFETCH(int, row);
        QFETCH(bool, toDark);
        const ScreenRow& screen = screens()[row];
        Shown shown;
        const QString notShown = signInAndShow(shown, _backoffice.apiUrl(), screen.retail, !toDark, QSize(1366, 768));
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown));
        QVERIFY2(screen.open(*shown.nav), "the screen did not open");
        settleLayouts();
        waitForStillPicture(*shown.nav);
        QWidget* shownBefore = shown.nav->top();
        QCoro::waitFor(AppThemeMode::set(toDark ? ThemeMode::Dark : ThemeMode::Light));
        applyLook(toDark);
        settleLayouts();
        waitForStillPicture(*shown.nav);
        settleLayouts();
        QCOMPARE(shown.nav->top(), shownBefore);
        QStringList problems = problemsOf(*shown.nav, screen.wcag);
        shown.nav.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1String("\n  "))));
    }

    // The board's status words ("Pending", "Due", "Paid") on their pale pills
    // read at 4.5:1 on every kind of card, in both looks.
    void boardStatusWordsRead_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("special");
        QTest::addColumn<bool>("paidOnline");
        for (bool dark : {false, true})
            for (bool special : {false, true})
                for (bool paid : {false, true})
                    QTest::addRow("%s, %s, %s", dark ? "dark" : "light", special ? "special order" : "table",
                                  paid ? "paid" : "pending")
                        << dark << special << paid;
    }
    void boardStatusWordsRead()
    {
        QFETCH(bool, dark);
        QFETCH(bool, special);
        QFETCH(bool, paidOnline);
        TableCard::Facts f;
        f.occupied = true;
        f.special = special;
        f.paidOnline = paidOnline;
        f.kind = special ? TableCard::Kind::Delivery : TableCard::Kind::Occupied;
        const QColor status(paidOnline ? 0xFF4CAF50 : 0xFFE53935);
        const QColor face = boardCardFace(TableCard::coloursOf(f, dark), dark);
        const QColor pill = QColor::fromRgbF(status.redF() * 0.15 + face.redF() * 0.85,
                                             status.greenF() * 0.15 + face.greenF() * 0.85,
                                             status.blueF() * 0.15 + face.blueF() * 0.85);
        const double ratio =
            contrast(luminance(boardStatusInk(status, face, dark).rgb()), luminance(pill.rgb()));
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // Each text and edge the cashier was found to miss, as drawn in the
    // window (painted or laid out), in both looks: texts at 4.5:1, the edges
    // of fields and tap chips at 3:1.
    void namedTextsAndEdgesRead_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("dark");
        for (int i = 0; i < namedElements().size(); ++i)
            for (bool dark : {false, true})
                QTest::addRow("%s, %s", namedElements()[i].name, dark ? "dark" : "light") << i << dark;
    }
    void namedTextsAndEdgesRead()
    {
        QFETCH(int, row);
        QFETCH(bool, dark);
        const ElementRow& element = namedElements()[row];
        Shown shown;
        const QString notShown = signInAndShow(shown, _backoffice.apiUrl(), element.retail, dark, QSize(1366, 768));
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown));
        const QList<Measured> measured = element.measure(*shown.nav);
        QVERIFY2(!measured.isEmpty(), "nothing of it found in view");
        settleLayouts();
        waitForStillPicture(*shown.nav);
        keepShot(*shown.nav);
        const QStringList faint = readingsBelowTheRule(*shown.nav, measured);
        shown.nav.reset();
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QLatin1String("\n  "))));
    }

    // A scan's message after the cart panel has come in: in the sale screen's
    // free room, never over CHECKOUT, the hold button or a dialog's chips; a
    // tap on CHECKOUT reaches it.
    void scanMessagesLeaveControlsFree_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QSize>("size");
        for (const QSize& size : {QSize(1024, 600), QSize(1366, 768), QSize(1920, 1080)}) {
            QTest::addRow("sale screen, %dx%d", size.width(), size.height())
                << QStringLiteral("8901234500028") << false << size;
            QTest::addRow("quantity dialog, %dx%d", size.width(), size.height())
                << QStringLiteral("8901234500011") << true << size;
        }
    }
    void scanMessagesLeaveControlsFree()
    {
        QFETCH(QString, code);
        QFETCH(bool, dialog);
        QFETCH(QSize, size);
        Shown shown;
        const QString notShown = signInAndShow(shown, _backoffice.apiUrl(), true, false, size);
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown));
        Navigator& nav = *shown.nav;
        PosScreen* screen = saleScreen(nav);
        QVERIFY(screen);
        // The first scan brings the cart panel in; the second is the one looked at.
        screen->state()._onBarcode(QStringLiteral("8901234500028"));
        QVERIFY(ui::waitUntil([&] { return screen->cartPanel() && screen->cartPanel()->isVisible(); }));
        Route* before = nav.topRoute();
        screen->state()._onBarcode(code);
        FloatingMessages* fm = FloatingMessages::of(screen);
        QVERIFY(ui::waitUntil([&] { return fm->currentText().startsWith(QStringLiteral("Scanned · ")); }));
        if (dialog)
            QVERIFY(ui::waitUntil([&] { return nav.topRoute() != before; }));
        // The scan's message lasts 1.4 s: its place is looked at once the
        // layouts have settled, not after the picture comes to rest.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        const QStringList covered = controlsUnderMessage(nav);
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QLatin1String("\n  "))));
        if (!dialog) {
            // The cart's TOTAL stays in sight beside the message.
            QWidget* total = screen->cartPanel()->findChild<QWidget*>(QStringLiteral("cartTotal"));
            QVERIFY(total && total->isVisible());
            const QRect at(total->mapTo(&nav, QPoint()), total->size());
            QVERIFY2(!at.intersects(fm->currentArea()),
                     qPrintable(QStringLiteral("TOTAL at %1,%2 under the message").arg(at.x()).arg(at.y())));
            QPushButton* checkout = screen->cartPanel()->checkoutButton();
            QVERIFY(checkout && checkout->isVisible());
            const QPoint centre = checkout->mapTo(&nav, checkout->rect().center());
            QWidget* hit = nav.childAt(centre);
            QVERIFY2(hit == checkout || checkout->isAncestorOf(hit), qPrintable(hit ? describe(hit) : QString()));
        }
    }
    // Every screen and dialog at every size: a message as the screens raise
    // them (full width asked, no action) rests clear of every control.
    void messagesLeaveControlsFree_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QSize>("size");
        for (int i = 0; i < screens().size(); ++i)
            for (const QSize& size : {QSize(1024, 600), QSize(1366, 768), QSize(1920, 1080)})
                QTest::addRow("%s, %dx%d", screens()[i].name, size.width(), size.height()) << i << size;
    }
    void messagesLeaveControlsFree()
    {
        QFETCH(int, row);
        QFETCH(QSize, size);
        const ScreenRow& screen = screens()[row];
        Shown shown;
        const QString notShown = signInAndShow(shown, _backoffice.apiUrl(), screen.retail, false, size);
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown));
        Navigator& nav = *shown.nav;
        QVERIFY2(screen.open(nav), "the screen did not open");
        settleLayouts();
        FloatingMessage m;
        m.text = QStringLiteral("Transaction Recorded Successfully!");
        m.bold = true;
        FloatingMessages::hideCurrent(nav.topRoute()->content());
        FloatingMessages::show(nav.topRoute()->content(), m);
        FloatingMessages* fm = FloatingMessages::of(&nav);
        QVERIFY(ui::waitUntil([&] { return fm->currentText() == m.text; }));
        settleLayouts();
        keepShot(nav);
        const QStringList covered = controlsUnderMessage(nav);
        shown.nav.reset();
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QLatin1String("\n  "))));
    }
    // From the smallest window up, the main action of each screen and dialog
    // is whole in sight without scrolling (with what unlocks it).
    void mainActionsInSight_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (int i = 0; i < sightRows().size(); ++i)
            for (bool dark : {false, true})
                for (const QSize& size : {QSize(1024, 600), QSize(1366, 768), QSize(1920, 1080)})
                    QTest::addRow("%s, %s, %dx%d", sightRows()[i].name, dark ? "dark" : "light", size.width(),
                                  size.height())
                        << i << dark << size;
    }
    void mainActionsInSight()
    {
        QFETCH(int, row);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const SightRow& sight = sightRows()[row];
        Shown shown;
        const QString notShown = signInAndShow(shown, _backoffice.apiUrl(), sight.retail, dark, size);
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown));
        QStringList problems = sight.check(*shown.nav);
        problems.removeAll(QString());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1String("\n  "))));
    }

    // Each dialog a cashier sees most, as wide and as high as its rule lets it
    // be at each window, and whole inside the smallest one.
    void dialogsFollowTheirWindow_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < cashierDialogs().size(); ++i)
            QTest::addRow("%s", cashierDialogs()[i].name) << i;
    }
    void dialogsFollowTheirWindow()
    {
        QFETCH(int, row);
        const DialogRow& dialog = cashierDialogs()[row];
        QHash<int, QRect> panels;
        for (const QSize& size : {QSize(1024, 600), QSize(1366, 768), QSize(1920, 1080)}) {
            Shown shown;
            const QString notShown = signInAndShow(shown, _backoffice.apiUrl(), dialog.retail, false, size);
            QVERIFY2(notShown.isEmpty(), qPrintable(notShown));
            Navigator& nav = *shown.nav;
            QVERIFY2(dialog.open(nav), "the dialog did not open");
            settleLayouts();
            const QRect panel = dialogPanel(nav);
            const QString where = QStringLiteral("%1x%2 at %3,%4 in %5x%6")
                                      .arg(panel.width())
                                      .arg(panel.height())
                                      .arg(panel.x())
                                      .arg(panel.y())
                                      .arg(size.width())
                                      .arg(size.height());
            QVERIFY2(nav.rect().contains(panel), qPrintable(where + QStringLiteral(": not inside the window")));
            QVERIFY2(std::abs(panel.width() - dialog.width(size)) <= 1,
                     qPrintable(where + QStringLiteral(": %1 wide expected").arg(dialog.width(size))));
            if (dialog.heightFraction > 0) {
                // Whole, or as high as its share of the window allows; never
                // lower in a larger window.
                const int hidden = hiddenByScrolling(nav);
                QVERIFY2(hidden == 0 || panel.height() >= int(size.height() * dialog.heightFraction) - 1,
                         qPrintable(where + QStringLiteral(": scrolls %1 px while the window has room").arg(hidden)));
                for (const QRect& smaller : std::as_const(panels))
                    QVERIFY2(panel.height() >= smaller.height(),
                             qPrintable(where + QStringLiteral(": lower than in a smaller window")));
            }
            panels.insert(size.width(), panel);
        }
    }

    // Picking a customer leaves every control of the form where it was: the
    // next tap lands where the cashier aimed it.
    void formsStayPutAfterAPick_data()
    {
        QTest::addColumn<bool>("checkout");
        QTest::addColumn<QSize>("size");
        for (const QSize& size : {QSize(1024, 600), QSize(1920, 1080)}) {
            QTest::addRow("direct pay, %dx%d", size.width(), size.height()) << false << size;
            QTest::addRow("retail checkout, %dx%d", size.width(), size.height()) << true << size;
        }
    }
    void formsStayPutAfterAPick()
    {
        QFETCH(bool, checkout);
        QFETCH(QSize, size);
        Shown shown;
        const QString notShown = signInAndShow(shown, _backoffice.apiUrl(), true, false, size);
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown));
        Navigator& nav = *shown.nav;
        QWidget* form = checkout ? static_cast<QWidget*>(retailCheckout(nav)) : directPay(nav);
        QVERIFY(form);
        auto* picker = form->findChild<CustomerPickerField*>();
        QVERIFY(picker);
        // The customer who owes the shop: the most the form adds for a pick.
        QString owing;
        for (const Json& c : picker->settings().customers)
            if (json::toDouble(json::textOf(json::member(c, "ledger_balance"))).value_or(0) > 0)
                owing = json::textOf(json::member(c, "id"));
        QVERIFY(!owing.isEmpty());
        settleLayouts();
        const auto before = controlPlaces(nav, form);
        QLineEdit* amount = checkout ? static_cast<CheckoutDialog*>(form)->receivedField()
                                     : static_cast<AddPaymentScreen*>(form)->amountField();
        QVERIFY(before.contains(amount));
        picker->settings().onChanged(owing);
        QVERIFY(ui::waitUntil([&] { return picker->_selected().has_value(); }));
        settleLayouts();
        const auto after = controlPlaces(nav, form);
        QStringList moved;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (after.contains(it.key()) && after.value(it.key()).topLeft() != it.value().topLeft())
                moved << QStringLiteral("%1 moved from %2,%3 to %4,%5")
                             .arg(describe(it.key()))
                             .arg(it.value().x())
                             .arg(it.value().y())
                             .arg(after.value(it.key()).x())
                             .arg(after.value(it.key()).y());
        QVERIFY2(moved.isEmpty(), qPrintable(moved.join(QLatin1String("\n  "))));
    }
};

POS_TEST_CLASS(ScreenLayoutTest)
#include "test_screen_layouts.moc"
