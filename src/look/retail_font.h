#pragma once
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

// One family the retail operator can choose.
struct RetailFontOption {
    QString family;  // the family handed to fonts, and the value kept in the file
    QString label;   // shown to the operator
    QString note;    // the preview line's description
};

// The font family of the retail screens: a process-wide observable value kept
// across runs in "retail_font.txt" in the app-support folder (the family name
// alone, written in place). Under the test harness the file is neither read
// nor written.
class RetailFont {
public:
    static constexpr const char* kFileName = "retail_font.txt";

    // The ten families, the default first.
    static const QList<RetailFontOption>& options();
    static const RetailFontOption* option(const QString& family);
    // Used wherever the retail family is applied ("Roboto" twice, as chosen).
    static const QStringList& fallbacks();

    static Observable<QString>& family();
    static QString current() { return family().value(); }

    // Reads the file once per process; later calls return at once.
    static QCoro::Task<> ensureLoaded();
    // Applies a family of the table and keeps it; any other text changes nothing.
    static QCoro::Task<> set(QString family);
    // The file, or nothing under the test harness or without a support folder.
    static std::optional<QString> _file();

    // A font of design size `size` in `family` followed by `fallbacks`.
    static QFont fontIn(const QString& family, const QStringList& fallbacks, double size, int weight = 400,
                        double letterSpacing = 0);
    // The same in the chosen family with the retail fallbacks: for text a
    // retail screen paints itself.
    static QFont font(double size, int weight = 400, double letterSpacing = 0);

    // Registers the fetched font files ("fonts/retail" beside or above the
    // executable); families that are missing fall back through the list.
    // A family in use is registered on its own when first asked for.
    static void loadFonts();
    static bool isBundled(const QString& family);

    static void resetForTest();
};

// Draws everything below it in the chosen retail family: widgets whose font is
// the application's text family (or an earlier retail choice) are switched to
// the retail family with its fallbacks, now and whenever the choice changes.
// A widget with the property "retailFontFixed" set keeps its own family.
class RetailTypeScope : public QWidget {
    Q_OBJECT
public:
    explicit RetailTypeScope(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }

    // Restyles `w` when it stands under a scope; answers whether it changed.
    static bool restyle(QWidget* w);
    // Whether `w` stands under a scope.
    static bool isUnder(const QWidget* w);
    // Makes `root` the top of a scope of its own: a dialog opened on the root
    // navigator from a retail screen keeps that screen's family.
    static void adopt(QWidget* root);

private:
    void restyleAll();
    QPointer<QWidget> _child;
};
