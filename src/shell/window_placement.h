#pragma once
#include <QRect>
#include <optional>

class QWidget;

// Where the main window opens: within the available area of its screen,
// never larger; maximized on first start, as a counter PC expects; later at
// the operator's last size and place (and maximized state) when it still fits.
// Kept in "window.json" in the application-support folder, apart from the
// preference store so that a sign-out does not forget it.
struct WindowPlacement {
    QRect normal;  // the geometry when not maximized
    bool maximized = true;

    // `wanted` made no larger than `available` and moved inside it.
    static QRect fit(const QRect& wanted, const QRect& available);
    // The placement to open with on `available`, from the kept one if any.
    static WindowPlacement initial(const QRect& available, const std::optional<WindowPlacement>& kept);

    static std::optional<WindowPlacement> load();
    static bool save(const WindowPlacement& p);
    // The placement of a shown window, to keep (its normal geometry when maximized or full screen).
    static WindowPlacement of(const QWidget* window);
    // Places `window` on its screen and shows it (maximized or not).
    static void showPlaced(QWidget* window);

    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 800;
    static constexpr const char* kFileName = "window.json";
};
