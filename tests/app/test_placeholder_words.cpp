#include "app/app_routes.h"
#include "core/deployment.h"
#include "look/navigator.h"
#include "platform/connectivity.h"
#include "retail/home/retail_home_drawer.h"
#include "shell/first_screen.h"
#include "shell/my_app.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

// A visible text that reads like a name from the code: a CamelCase type of
// the screen kind ("ResTableManagementScreen", "ManagerDrawerSection") or a
// route key ("restaurant_home").
QStringList codeNamesIn(const QStringList& texts)
{
    static const QRegularExpression typeName(QStringLiteral(
        "\\b(?:[A-Z][a-z0-9]+)+(?:Screen|Page|Widget|View|Section|Dialog|Tile|Panel|Sheet|State|Card)\\b"));
    static const QRegularExpression routeKey(QStringLiteral("\\b[a-z]+(?:_[a-z]+)+\\b"));
    QStringList out;
    for (const QString& t : texts)
        if (typeName.match(t).hasMatch() || routeKey.match(t).hasMatch())
            out << t;
    return out;
}

}  // namespace

// Every panel that stands in for a screen still to come names it in a shop's
// words, never by a type or route name.
class PlaceholderWordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        _server = std::make_unique<ScriptedServer>();
        Deployment::overrideApiBaseUrl(_server->url(QStringLiteral("/api")));
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
        Navigator::setAnimationsEnabled(false);
    }
    void cleanup()
    {
        Navigator::clearRoutesForTest();
        Connectivity::resetForTest();
        _server.reset();
        _dir.reset();
    }

    void placeholderShowsShopWords_data()
    {
        QTest::addColumn<QString>("opened");   // a route, "root" (the root view) or "drawer" (the retail drawer);
                                               // these two open with no routes at all
        QTest::addColumn<int>("tab");          // the home's tab, or the root view's first screen
        QTest::addColumn<QString>("missing");  // a route whose screen is not there yet
        QTest::addColumn<QString>("tap");      // a navigation entry tapped once open
        QTest::addColumn<QString>("shopWord");
        QTest::newRow("sales history") << routes::kRestaurantHome << 0 << QString() << "Sales History"
                                       << "SALES HISTORY";
        QTest::newRow("direct pay") << routes::kRetailHome << 2 << "retail_direct_pay" << QString() << "Direct Pay";
        QTest::newRow("cash out") << routes::kRetailHome << 3 << "retail_cash_out" << QString() << "Cash Out";
        QTest::newRow("manager tools in the drawer") << "drawer" << 0 << QString() << QString() << "Manager tools";
        QTest::newRow("restaurant first screen")
            << "root" << int(FirstScreen::RestaurantHome) << QString() << QString() << "Restaurant counter";
        QTest::newRow("retail first screen")
            << "root" << int(FirstScreen::RetailHome) << QString() << QString() << "Shop counter";
        QTest::newRow("splash first screen")
            << "root" << int(FirstScreen::Splash) << QString() << QString() << "Welcome";
    }
    void placeholderShowsShopWords()
    {
        QFETCH(QString, opened);
        QFETCH(int, tab);
        QFETCH(QString, missing);
        QFETCH(QString, tap);
        QFETCH(QString, shopWord);

        // The homes open with the application's routes, less the one whose screen is still to come.
        if (opened != QLatin1String("root") && opened != QLatin1String("drawer"))
            registerAppRoutes();
        if (!missing.isEmpty())
            Navigator::registerRoute(missing, [](const QVariantMap&) -> QWidget* { return nullptr; });

        std::unique_ptr<QWidget> window;
        if (opened == QLatin1String("root")) {
            auto* app = new MyApp(FirstScreen{FirstScreen::Kind(tab), 0});
            window.reset(app);
        } else if (opened == QLatin1String("drawer")) {
            window = std::make_unique<QWidget>();
            window->resize(1000, 800);
            auto* drawer = new RetailHomeDrawer(window.get());
            window->show();
            drawer->open(QStringLiteral("Asha"), false);
        } else {
            auto* nav = new Navigator;
            window.reset(nav);
            nav->resize(1280, 900);
            nav->replaceAllNamed(opened, {{QStringLiteral("initialTab"), tab}});
        }
        window->show();
        if (!tap.isEmpty())
            QVERIFY(ui::waitUntil([&] { return ui::click(window.get(), tap); }, 5000));
        QVERIFY2(ui::waitUntil([&] { return ui::showsTextContaining(window.get(), shopWord); }, 5000),
                 qPrintable(ui::texts(window.get()).join(QStringLiteral(" | "))));
        const QStringList texts = ui::texts(window.get());
        QVERIFY2(codeNamesIn(texts).isEmpty(), qPrintable(codeNamesIn(texts).join(QStringLiteral(" | "))));
    }

private:
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<ScriptedServer> _server;
};

POS_TEST_CLASS(PlaceholderWordsTest)
#include "test_placeholder_words.moc"
