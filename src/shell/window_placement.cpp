/*
 * Turns a stored window rectangle into one that suits the screens present now, and reads and
 * writes that rectangle as a small JSON file. Showing a window runs load, then a screen choice,
 * then initial, which passes the rectangle through fit. In the other direction, of reads a live
 * window and save writes the result. A file that is absent or fails a check counts as no stored
 * place.
 */
#include "shell/window_placement.h"

#include "core/files.h"
#include "core/json.h"
#include "platform/app_paths.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect WindowPlacement::fit(const QRect& wanted, const QRect& available)
{
    // With an empty area the upper bounds below would fall under the lower ones, which std::clamp
    // does not allow.
    if (available.isEmpty())
        return wanted;
    const int w = std::clamp(wanted.width(), 1, available.width());
    const int h = std::clamp(wanted.height(), 1, available.height());
    // The size is already cut down, so the upper bound cannot fall below the left edge. In an area
    // 1920 wide starting at 0, a 1280 wide window wanted at x 1500 lands at 640.
    const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - w);
    const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - h);
    return QRect(x, y, w, h);
}

WindowPlacement WindowPlacement::initial(const QRect& available, const std::optional<WindowPlacement>& kept)
{
    if (kept && kept->normal.isValid())
        return WindowPlacement{fit(kept->normal, available), kept->maximized};
    QRect normal(0, 0, kDefaultWidth, kDefaultHeight);
    if (!available.isEmpty())
        normal.moveCenter(available.center());
    return WindowPlacement{fit(normal, available), true};
}

std::optional<WindowPlacement> WindowPlacement::load()
{
    const auto bytes = files::readAll(AppPaths::supportFile(QString::fromLatin1(kFileName)));
    if (!bytes)
        return std::nullopt;
    const auto j = json::parse(*bytes);
    if (!j || !j->is_object())
        return std::nullopt;
    const auto x = json::toInt(json::member(*j, "x"));
    const auto y = json::toInt(json::member(*j, "y"));
    const auto w = json::toInt(json::member(*j, "width"));
    const auto h = json::toInt(json::member(*j, "height"));
    constexpr qint64 kLimit = 100'000;
    // Checked as 64-bit values, before the casts to int below could cut them short.
    for (const auto& v : {x, y, w, h})
        if (!v || *v < -kLimit || *v > kLimit)
            return std::nullopt;
    if (*w <= 0 || *h <= 0)
        return std::nullopt;
    return WindowPlacement{QRect(int(*x), int(*y), int(*w), int(*h)), json::flagOf(json::member(*j, "maximized"))};
}

bool WindowPlacement::save(const WindowPlacement& p)
{
    if (!p.normal.isValid())
        return false;
    Json j = Json::object();
    j["x"] = p.normal.x();
    j["y"] = p.normal.y();
    j["width"] = p.normal.width();
    j["height"] = p.normal.height();
    j["maximized"] = p.maximized;
    return files::writeAtomic(AppPaths::supportFile(QString::fromLatin1(kFileName)), json::dumpBytes(j));
}

WindowPlacement WindowPlacement::of(const QWidget* window)
{
    const bool plain = !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const QRect normal = plain ? window->geometry() : window->normalGeometry();
    return WindowPlacement{normal, bool(window->windowState() & Qt::WindowMaximized)};
}

void WindowPlacement::showPlaced(QWidget* window)
{
    const auto kept = load();
    QScreen* screen = nullptr;
    // Null when the stored centre lies on no present screen, for instance after a monitor is
    // unplugged.
    if (kept)
        screen = QGuiApplication::screenAt(kept->normal.center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const WindowPlacement p = initial(available, kept);
    // Set before maximizing too, so that the window has a normal size to return to.
    window->setGeometry(p.normal);
    if (p.maximized) {
        window->showMaximized();
        return;
    }
    window->show();
    // The frame the window manager adds is known only now: keep it on the screen as well.
    const QRect frame = window->frameGeometry();
    if (!available.isEmpty() && !available.contains(frame)) {
        // setGeometry excludes the frame, so the outer rectangle is fitted and the borders are
        // then taken off. With a 30 pixel title bar and no other border, a 1920x1040 window
        // filling its area becomes 1920x1010 at y 30.
        const QMargins extra(window->geometry().left() - frame.left(), window->geometry().top() - frame.top(),
                             frame.right() - window->geometry().right(), frame.bottom() - window->geometry().bottom());
        window->setGeometry(fit(frame, available).marginsRemoved(extra));
    }
}
