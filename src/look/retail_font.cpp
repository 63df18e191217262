/*
 * Keeps the chosen retail font family, registers its font files on demand and pushes it onto
 * widgets. One process-wide state object holds the choice, the files still to be registered and
 * the family names already registered. A choice goes through set(), which changes the observable
 * and then writes the file; scopes and adopted roots listen to that observable and restyle their
 * trees. Widgets that are polished or change font later are caught by an application-wide event
 * filter that calls the same restyle(). Registration uses the font database, so a QGuiApplication
 * must exist by then.
 */
#include "look/retail_font.h"

#include "core/test_harness.h"
#include "look/font_file_cache.h"
#include "look/look_log.h"
#include "look/metrics.h"
#include "look/retail_font_files.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace {
struct RetailFontState {
    Observable<QString> family{QStringLiteral("Inter")};
    // True once the kept choice has been looked for, found or not, or has been replaced through
    // set().
    bool loaded = false;
    bool folderRead = false;
    QHash<QString, QStringList> filesOf;  // family -> its font files, until loaded
    // Family names as the font database reported them, without repeats; isBundled() answers from
    // this list.
    QStringList bundled;
};
RetailFontState& retailFontState()
{
    static RetailFontState s;
    return s;
}

// Looks in the executable's folder and then in up to three folders above it, nearest first. An
// empty string means none of them holds the fonts.
QString fontFolder()
{
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 4; ++up) {
        if (dir.exists(QStringLiteral("fonts/retail")))
            return dir.filePath(QStringLiteral("fonts/retail"));
        if (!dir.cdUp())
            break;
    }
    return {};
}

// Sees every widget polished or given a new font, and restyles those under a scope.
class ScopeWatcher : public QObject {
public:
    static void ensure()
    {
        // The application object owns the watcher. The QPointer turns null when that object
        // deletes it, so a later application in the same process gets a new watcher.
        static QPointer<ScopeWatcher> watcher;
        if (!watcher) {
            watcher = new ScopeWatcher(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watcher);
        }
    }

protected:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // restyle() sets a font itself and so raises another FontChange for the same widget; that
        // nested call ends at its already-styled check. The widget-type test is what makes the
        // cast valid.
        if ((event->type() == QEvent::Polish || event->type() == QEvent::FontChange) && watched->isWidgetType())
            RetailTypeScope::restyle(static_cast<QWidget*>(watched));
        return false;
    }
};
}  // namespace

const QList<RetailFontOption>& RetailFont::options()
{
    static const QList<RetailFontOption> rows = {
        {QStringLiteral("Inter"), QStringLiteral("Inter"), QStringLiteral("Sharp & clear — default")},
        {QStringLiteral("Roboto"), QStringLiteral("Roboto"), QStringLiteral("Android classic, compact")},
        {QStringLiteral("Open Sans"), QStringLiteral("Open Sans"), QStringLiteral("Friendly, very readable")},
        {QStringLiteral("Poppins"), QStringLiteral("Poppins"), QStringLiteral("Modern, rounded geometric")},
        {QStringLiteral("Lato"), QStringLiteral("Lato"), QStringLiteral("Warm and light")},
        {QStringLiteral("Montserrat"), QStringLiteral("Montserrat"), QStringLiteral("Bold, wide letters")},
        {QStringLiteral("Nunito"), QStringLiteral("Nunito"), QStringLiteral("Soft rounded ends")},
        {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Neutral, wide language support")},
        {QStringLiteral("Mukta"), QStringLiteral("Mukta"), QStringLiteral("Indian-made, crisp numbers")},
        {QStringLiteral("Source Sans 3"), QStringLiteral("Source Sans"), QStringLiteral("Tall and narrow, fits more")},
    };
    return rows;
}

// Exact, case-sensitive match. The pointer leads into the static table and so stays valid for the
// whole run; null is how callers recognise a family that is not on offer.
const RetailFontOption* RetailFont::option(const QString& family)
{
    for (const RetailFontOption& o : options())
        if (o.family == family)
            return &o;
    return nullptr;
}

const QStringList& RetailFont::fallbacks()
{
    static const QStringList list = {QStringLiteral("Roboto"),    QStringLiteral("Segoe UI"),
                                     QStringLiteral("Roboto"),    QStringLiteral("Helvetica Neue"),
                                     QStringLiteral("Arial"),     QStringLiteral("Noto Sans"),
                                     QStringLiteral("sans-serif")};
    return list;
}

Observable<QString>& RetailFont::family() { return retailFontState().family; }

std::optional<QString> RetailFont::_file()
{
    if (TestHarness::isActive())
        return std::nullopt;
    const QString dir = AppPaths::supportDir();
    if (dir.isEmpty())
        return std::nullopt;
    return QDir(dir).filePath(QString::fromLatin1(kFileName));
}

// The body never awaits, and a QCoro task starts running when called, so the choice is in place
// when the call returns. That is why constructors can call this without awaiting it.
QCoro::Task<> RetailFont::ensureLoaded()
{
    RetailFontState& s = retailFontState();
    if (s.loaded)
        co_return;
    // Set before the file is read, so a missing or unreadable file is not tried again and a nested
    // call during the change below returns at once.
    s.loaded = true;
    const std::optional<QString> path = _file();
    if (!path)
        co_return;
    QFile f(*path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        co_return;
    const QString text = QString::fromUtf8(f.readAll()).trimmed();
    // Text that is not a family of the table leaves the present value, at first "Inter",
    // untouched.
    if (option(text))
        s.family.set(text);
}

QCoro::Task<> RetailFont::set(QString family)
{
    if (!option(family))
        co_return;
    RetailFontState& s = retailFontState();
    // Marks the state as loaded so that a later ensureLoaded() cannot put the older choice from
    // the file over this one.
    s.loaded = true;
    // Listeners hear of the change before the write, so the choice holds for this run even when
    // the file cannot be opened.
    s.family.set(family);
    const std::optional<QString> path = _file();
    if (!path)
        co_return;
    QDir().mkpath(QFileInfo(*path).absolutePath());
    QFile f(*path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCInfo(lcLook) << "retail font choice not kept:" << f.errorString();
        co_return;
    }
    f.write(family.toUtf8());
}

namespace {
// Lists the fetched files by family, once; nothing is decoded yet.
void readFolder(RetailFontState& s)
{
    if (s.folderRead)
        return;
    // Set before the search, so a missing folder is looked for and logged once only.
    s.folderRead = true;
    const QString folder = fontFolder();
    if (folder.isEmpty()) {
        qCInfo(lcLook) << "retail fonts are not bundled; system fonts stand in";
        return;
    }
    QHash<QString, QString> familyOf;  // package name → family
    // Package names are the family in lower case with hyphens for spaces: "Source Sans 3" becomes
    // "source-sans-3". Files whose package is not in this map are left out below.
    for (const RetailFontOption& o : RetailFont::options())
        familyOf.insert(o.family.toLower().replace(QLatin1Char(' '), QLatin1Char('-')), o.family);
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.woff")}, QDir::Files);
    for (const QString& file : files) {
        const QString family = familyOf.value(retailfontfiles::packageOf(file));
        if (!family.isEmpty())
            s.filesOf[family] << QDir(folder).filePath(file);
    }
}

// Registers one family's fetched files (decoded once, then from the font cache).
void loadFamily(RetailFontState& s, const QString& family)
{
    readFolder(s);
    // take() removes the entry, so a second call for the same family finds no files and registers
    // nothing twice. A file that fails below is therefore not tried again either.
    const QStringList files = s.filesOf.take(family);
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString file = QFileInfo(path).fileName();
        const int weight = retailfontfiles::weightOf(file);
        const QByteArray sfnt =
            fontfilecache::sfnt(QFileInfo(file).completeBaseName(), f.readAll(), [&](const QByteArray& woff) {
                return retailfontfiles::sfntFromWoff(woff, family, weight);
            });
        // The database answers -1 when it refuses the data; an empty conversion is given the same
        // value, so both are skipped while the family's other weights go on loading.
        const int id = sfnt.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(sfnt);
        if (id < 0)
            continue;
        for (const QString& fam : QFontDatabase::applicationFontFamilies(id))
            if (!s.bundled.contains(fam))
                s.bundled << fam;
    }
}

// The family and those of the fallbacks that are retail families: the ones a text in it may be drawn in.
void loadFamilyWithFallbacks(const QString& family, const QStringList& fallbacks)
{
    RetailFontState& s = retailFontState();
    loadFamily(s, family);
    for (const QString& f : fallbacks)
        loadFamily(s, f);
}
}  // namespace

void RetailFont::loadFonts()
{
    RetailFontState& s = retailFontState();
    readFolder(s);
    // keys() is a copy of the key list, which lets loadFamily() remove entries from the hash
    // during the loop.
    for (const QString& family : s.filesOf.keys())
        loadFamily(s, family);
}

bool RetailFont::isBundled(const QString& family)
{
    // Asking registers the family first, so the answer does not depend on whether a widget has
    // used it yet.
    loadFamily(retailFontState(), family);
    return retailFontState().bundled.contains(family);
}

QFont RetailFont::fontIn(const QString& family, const QStringList& fallbacks, double size, int weight,
                         double letterSpacing)
{
    loadFamilyWithFallbacks(family, fallbacks);
    QFont f = look::font(size, weight, letterSpacing);
    // Replaces only the family list; size, weight and spacing stay as look::font() set them. The
    // chosen family must come first, because restyle() reads the first entry to tell what a widget
    // uses.
    f.setFamilies(QStringList{family} + fallbacks);
    return f;
}

QFont RetailFont::font(double size, int weight, double letterSpacing)
{
    return fontIn(current(), fallbacks(), size, weight, letterSpacing);
}

void RetailFont::resetForTest()
{
    // Leaves the file list and the registered names alone: those fonts stay registered in the
    // process, and reading the folder again would register them twice.
    RetailFontState& s = retailFontState();
    s.loaded = false;
    s.family.set(QStringLiteral("Inter"));
}

RetailTypeScope::RetailTypeScope(QWidget* child, QWidget* parent) : QWidget(parent), _child(child)
{
    ScopeWatcher::ensure();
    // Must come before the first restyleAll(), or the tree would be styled with the default and
    // then again with the kept choice.
    RetailFont::ensureLoaded();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);
    connect(RetailFont::family().notifier(), &ObservableNotifier::changed, this, [this] { restyleAll(); });
    restyleAll();
}

bool RetailTypeScope::restyle(QWidget* w)
{
    if (w->property("retailFontFixed").toBool())
        return false;
    if (!isUnder(w))
        return false;
    const QString chosen = RetailFont::current();
    const QStringList families = w->font().families();
    const QString first = families.isEmpty() ? w->font().family() : families.first();
    // Already styled. The size test lets a font that names the chosen family alone through, so
    // that it still receives the fallbacks. Without this return, setFont() and the event filter
    // would call each other endlessly.
    if (first == chosen && families.size() > 1)
        return false;
    // Only the text family is replaced; icon fonts and chosen families stay.
    if (first != chosen && first != look::fontFamily() && first != QGuiApplication::font().family() &&
        !RetailFont::option(first))
        return false;
    // Starts from a copy of the widget's own font so that its size, weight and style survive. With
    // "Poppins" chosen, a label in "Inter" gets here because "Inter" is in the table, while an
    // icon font has already been turned away above.
    QFont f = w->font();
    loadFamilyWithFallbacks(chosen, RetailFont::fallbacks());
    f.setFamilies(QStringList{chosen} + RetailFont::fallbacks());
    w->setFont(f);
    return true;
}

namespace {
const char* const kAdoptedRoot = "retailTypeScopeRoot";
}

bool RetailTypeScope::isUnder(const QWidget* w)
{
    // Starts at `w` itself, so a scope or an adopted root counts as being under its own scope.
    // parentWidget() also crosses window borders, so a dialog parented inside a scope is included.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const RetailTypeScope*>(p) || p->property(kAdoptedRoot).toBool())
            return true;
    return false;
}

void RetailTypeScope::adopt(QWidget* root)
{
    // The property doubles as a guard: adopting the same root again adds no second connection.
    if (!root || root->property(kAdoptedRoot).toBool())
        return;
    ScopeWatcher::ensure();
    // Must be set before restyleTree() runs, since restyle() skips widgets for which isUnder()
    // finds no scope.
    root->setProperty(kAdoptedRoot, true);
    auto restyleTree = [r = QPointer<QWidget>(root)] {
        if (!r)
            return;
        restyle(r);
        for (QWidget* w : r->findChildren<QWidget*>())
            restyle(w);
    };
    QObject::connect(RetailFont::family().notifier(), &ObservableNotifier::changed, root, restyleTree);
    restyleTree();
}

void RetailTypeScope::restyleAll()
{
    // findChildren() lists descendants only, so the scope's own font is handled separately.
    restyle(this);
    for (QWidget* w : findChildren<QWidget*>())
        restyle(w);
}
