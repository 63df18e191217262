#include "shell/my_app.h"

#include "core/files.h"
#include "look/app_theme_mode.h"
#include "look/floating_messages.h"
#include "look/fullscreen.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "look/theme.h"
#include "look/ui_scale_scope.h"
#include "shell/window_placement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVariantAnimation>

namespace {
// What a shop calls the first screen, shown when its route is not there.
QString placeholderTitle(const FirstScreen& first)
{
    switch (first.kind) {
    case FirstScreen::RestaurantHome:
        return QStringLiteral("Restaurant counter");
    case FirstScreen::RetailHome:
        return QStringLiteral("Shop counter");
    case FirstScreen::Splash:
        break;
    }
    return QStringLiteral("Welcome");
}
}  // namespace

MyApp::MyApp(const FirstScreen& first, QWidget* parent) : QMainWindow(parent), _first(first), _navigator(new Navigator)
{
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(QString::fromLatin1(kTitle));
    // The platform's palette tells whether the system is dark; read it before ours replaces it.
    AppThemeMode::capturePlatformPalette();
    applyTheme(false);
    setCentralWidget(new UiScaleScope(_navigator, this));
    resize(WindowPlacement::kDefaultWidth, WindowPlacement::kDefaultHeight);

    connect(AppThemeMode::value().notifier(), &ObservableNotifier::changed, this, [this] { applyTheme(true); });
    connect(AppThemeMode::systemSettingRead().notifier(), &ObservableNotifier::changed, this, [this] {
        if (AppThemeMode::value().value() == ThemeMode::System && AppThemeMode::isDark() != theme::isDark())
            applyTheme(true);
    });

    // The cashier sees at once that what is done now cannot be recorded (a full disk, a read-only folder).
    connect(files::writeTrouble().notifier(), &ObservableNotifier::changed, this, &MyApp::showWriteTrouble);
    QTimer::singleShot(0, this, &MyApp::showWriteTrouble);

    // The window's first frame shows the screen's frame; what it holds is built after.
    QVariantMap args{{QStringLiteral("initialTab"), first.initialTab}, {QStringLiteral("bodyAfterFirstFrame"), true}};
    QWidget* screen = Navigator::build(first.route(), args);
    if (!screen)
        screen = new PlaceholderScreen(placeholderTitle(first), QStringLiteral("Coming soon"));
    _navigator->replaceAll(screen, first.route());
}

void MyApp::applyTheme(bool animate)
{
    const bool dark = AppThemeMode::isDark();
    const QPalette from = QApplication::palette();
    const QPalette to = theme::palette(dark);
    if (_themeAnim)
        _themeAnim->stop();
    theme::applyFont();
    // Screens rebuild with the new brightness at once; the palette blends.
    theme::darkValue().set(dark);
    if (!animate || !Navigator::animationsEnabled()) {
        theme::applyPalette(to);
        return;
    }
    auto* a = new QVariantAnimation(this);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(theme::kSwitchMs);
    a->setEasingCurve(QEasingCurve::Linear);
    connect(a, &QVariantAnimation::valueChanged, this,
            [from, to](const QVariant& v) { theme::applyPalette(theme::lerp(from, to, v.toDouble())); });
    connect(a, &QVariantAnimation::finished, this, [to] { theme::applyPalette(to); });
    _themeAnim = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void MyApp::showWriteTrouble()
{
    const QString why = files::writeTrouble().value();
    if (why == _writeTroubleShown)
        return;
    _writeTroubleShown = why;
    if (why.isEmpty())
        return;
    FloatingMessage m = FloatingMessage::error(
        QStringLiteral("This till cannot write its files (%1): what is done now is not recorded.").arg(why));
    m.persist = true;
    m.actionLabel = QStringLiteral("OK");
    m.onAction = [] {};
    FloatingMessages::show(_navigator, m);
}

void MyApp::showPlaced()
{
    WindowPlacement::showPlaced(this);
    if (!_placementTimer) {
        _placementTimer = new QTimer(this);
        _placementTimer->setSingleShot(true);
        _placementTimer->setInterval(1000);
        connect(_placementTimer, &QTimer::timeout, this, &MyApp::keepPlacement);
    }
}

void MyApp::keepPlacement()
{
    if (_placementTimer && isVisible() && !isMinimized())
        WindowPlacement::save(WindowPlacement::of(this));
}

void MyApp::moveEvent(QMoveEvent* e)
{
    if (_placementTimer)
        _placementTimer->start();
    QMainWindow::moveEvent(e);
}

void MyApp::resizeEvent(QResizeEvent* e)
{
    if (_placementTimer)
        _placementTimer->start();
    QMainWindow::resizeEvent(e);
}

void MyApp::closeEvent(QCloseEvent* e)
{
    keepPlacement();
    QMainWindow::closeEvent(e);
}

void MyApp::keyPressEvent(QKeyEvent* e)
{
    // Reached by every key that no control took, so a focused control that
    // uses Escape itself (a drop-down, a dialog) still gets it first.
    if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Fullscreen::exitIfOn();
        e->accept();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void MyApp::changeEvent(QEvent* e)
{
    // The operating system switched between light and dark.
    if (e->type() == QEvent::ThemeChange)
        AppThemeMode::forgetSystemSetting();
    if (e->type() == QEvent::ThemeChange && AppThemeMode::value().value() == ThemeMode::System &&
        AppThemeMode::isDark() != theme::isDark())
        applyTheme(true);
    QMainWindow::changeEvent(e);
}
