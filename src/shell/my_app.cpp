#include "shell/my_app.h"

#include "look/app_theme_mode.h"
#include "look/fullscreen.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "look/theme.h"

#include <QShortcut>

MyApp::MyApp(const FirstScreen& first, QWidget* parent)
    : QMainWindow(parent), _first(first), _navigator(new Navigator(this))
{
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setCentralWidget(_navigator);
    resize(1280, 800);

    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::ApplicationShortcut);
    esc->setAutoRepeat(true);
    connect(esc, &QShortcut::activated, this, [] { Fullscreen::exitIfOn(); });

    connect(AppThemeMode::value().notifier(), &ObservableNotifier::changed, this, [this] { applyTheme(); });
    applyTheme();

    QVariantMap args{{QStringLiteral("initialTab"), first.initialTab}};
    QWidget* screen = Navigator::build(first.route(), args);
    if (!screen)
        screen = new PlaceholderScreen(first.route());
    _navigator->replaceAll(screen, first.route());
}

void MyApp::applyTheme() { theme::apply(AppThemeMode::isDark()); }
