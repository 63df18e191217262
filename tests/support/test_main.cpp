/*
 * Runs registered QtTest classes, or one child mode, from a single executable. The registration
 * functions fill two maps from static initializers, before main() reads them; main() handles a
 * child call first, then splits its arguments into class names and QtTest options.
 */
#include "support/test_runner.h"

#include "core/test_harness.h"

#include <QApplication>
#include <QTest>
#include <map>
#include <memory>

namespace testsupport {

namespace {
    // Built at the first call, so a registration from another file's static initializer finds the
    // map whatever the initialization order.
    std::map<std::string, Factory>& classes()
    {
        static std::map<std::string, Factory> m;
        return m;
    }
    std::map<std::string, ChildMain>& children()
    {
        static std::map<std::string, ChildMain> m;
        return m;
    }
    QString& self()
    {
        static QString s;
        return s;
    }
}  // namespace

bool registerTestClass(const char* name, Factory f)
{
    classes()[name] = std::move(f);
    return true;
}

bool registerChild(const char* name, ChildMain f)
{
    children()[name] = std::move(f);
    return true;
}

QString selfPath() { return self(); }

}  // namespace testsupport

int main(int argc, char** argv)
{
    using namespace testsupport;
    // Must come before QApplication, which picks the platform plugin as it is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfern-POS"));
    TestHarness::setActive(true);
    self() = QApplication::applicationFilePath();

    QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--child")) {
        auto it = children().find(args[2].toStdString());
        if (it == children().end())
            return 127;
        return it->second(args.mid(3));
    }

    // `<exe> ClassName [QtTest options]` runs one class; no class runs them all.
    QStringList selected;
    // Keeps the program name first, as qExec expects: `exe BackofficeSmokeTest -v2` selects one
    // class and passes on {exe, -v2}.
    QStringList rest{args.value(0)};
    for (int i = 1; i < args.size(); ++i) {
        if (classes().count(args[i].toStdString()))
            selected << args[i];
        else
            rest << args[i];
    }
    if (selected.isEmpty())
        for (const auto& [name, f] : classes())
            selected << QString::fromStdString(name);

    int failures = 0;
    for (const QString& name : selected) {
        std::unique_ptr<QObject> obj(classes()[name.toStdString()]());
        failures += QTest::qExec(obj.get(), rest);
    }
    // Folded to 0 or 1 because a sum of 256 can read as exit status 0.
    return failures == 0 ? 0 : 1;
}
