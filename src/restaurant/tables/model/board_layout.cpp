/*
 * Turns the board's table records into an ordered, grouped layout, and gives the floor editor its
 * rows, order, texts and save check. The dine-in half works on index lists: layoutAllOf makes the
 * positions, layoutInSequence sorts them, layoutGroupsAt splits them by series, and layoutPick
 * copies records only when a caller wants them. The editor half flattens the records once into
 * EditorRow values, and editorFloors and editorGroups then work on those rows. Nothing is kept
 * between calls, and positions hold only for the list they were computed from.
 */
#include "restaurant/tables/model/board_layout.h"

#include "restaurant/model/res_records.h"
#include "restaurant/tables/model/live_table.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace BoardLayout {
namespace {
    QString layoutStatusOf(const Json& record) { return json::textOf(json::member(record, "status")); }

    bool layoutBusyStatus(const QString& s)
    {
        return s == QLatin1String("occupied") || s == QLatin1String("Received") || s == QLatin1String("Pending");
    }

    // Judges only decoded carts: a list by its length, a map by its items list. A cart held as
    // text gives false here, so both busy rules handle strings themselves.
    bool layoutHasItems(const Json& cart)
    {
        if (cart.is_array())
            return !cart.empty();
        if (cart.is_object()) {
            const Json& items = json::member(cart, "items");
            return items.is_array() && !items.empty();
        }
        return false;
    }

    // The first run of digits as a number; a run too long for 64 bits reads as the largest.
    std::optional<quint64> layoutNumberOf(const QString& name)
    {
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        const auto m = digits.match(name);
        if (!m.hasMatch())
            return std::nullopt;
        // The match holds digits only, so a failed conversion means overflow. The largest value
        // then sorts such a table behind the other numbered ones, not among the names without a
        // number.
        bool ok = false;
        const quint64 n = m.captured().toULongLong(&ok);
        return ok ? n : std::numeric_limits<quint64>::max();
    }

    // A missing or blank floor reads as "Main Floor". checkTableSave uses the same default, so
    // saving a blank floor text for such a table counts as no change.
    QString layoutFloorOf(const Json& record)
    {
        const QString f = json::textOf(json::member(record, "floor_name")).trimmed();
        return f.isEmpty() ? QStringLiteral("Main Floor") : f;
    }
}  // namespace

namespace {
    // The board order of the given positions of a list.
    std::vector<int> layoutInSequence(const Json& tables, const std::vector<int>& at)
    {
        struct Keyed {
            std::optional<quint64> number;
            QString lower;
            int index;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(at.size());
        for (int i : at) {
            const QString name = LiveTable::nameOf(tables[size_t(i)]);
            keyed.push_back({layoutNumberOf(name), name.toLower(), i});
        }
        // T2, A10, Patio is in order, since 2 is below 10 and Patio has no number. With equal
        // numbers the lower-case name decides, so A1 comes before T1, while T1 and t1 keep their
        // list order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.number.has_value() != b.number.has_value())
                return a.number.has_value();
            if (a.number && *a.number != *b.number)
                return *a.number < *b.number;
            return a.lower < b.lower;
        });
        std::vector<int> out;
        out.reserve(keyed.size());
        for (const Keyed& k : keyed)
            out.push_back(k.index);
        return out;
    }

    // A value that is not an array yields no positions, so boardTablesInSequence needs no check of
    // its own.
    std::vector<int> layoutAllOf(const Json& tables)
    {
        std::vector<int> at(tables.is_array() ? tables.size() : 0);
        for (size_t i = 0; i < at.size(); ++i)
            at[i] = int(i);
        return at;
    }

    Json layoutPick(const Json& tables, const std::vector<int>& at)
    {
        Json out = Json::array();
        for (int i : at)
            out.push_back(tables[size_t(i)]);
        return out;
    }

    // Skips blank floors instead of using "Main Floor", so tables without a floor add nothing to
    // the label. Floors follow the order of `at`: T1 on Hall, T2 on Roof and T3 on Hall give "Hall
    // · Roof".
    QString layoutLocationAt(const Json& tables, const std::vector<int>& at)
    {
        QStringList floors;
        for (int i : at) {
            const QString f = json::textOf(json::member(tables[size_t(i)], "floor_name")).trimmed();
            if (!f.isEmpty() && !floors.contains(f))
                floors << f;
        }
        return floors.join(QStringLiteral(" · "));
    }
}  // namespace

Json boardTablesInSequence(const Json& tables)
{
    return layoutPick(tables, layoutInSequence(tables, layoutAllOf(tables)));
}

QString _dineInSeriesOf(const Json& record)
{
    // The lazy group leaves the separators and the last digit run outside: "T-3" gives "T", and
    // "A1-2" gives "A1" because the match has to reach the end. "T1A" does not end in digits, so
    // its whole name is the series.
    static const QRegularExpression series(QStringLiteral("^(.*?)[\\s\\-_#.:/]*\\d+\\s*$"));
    QString name = LiveTable::nameOf(record).trimmed();
    const auto m = series.match(name);
    if (m.hasMatch())
        name = m.captured(1);
    name = name.trimmed();
    // Upper case joins "t 2" and "T1" into one series; a name of digits alone leaves nothing and
    // falls under "#".
    return name.isEmpty() ? QStringLiteral("#") : name.toUpper();
}

namespace {
    struct LayoutSeriesAt {
        QString series;
        std::vector<int> tables;  // board order
    };
    std::vector<LayoutSeriesAt> layoutGroupsAt(const Json& tables)
    {
        std::vector<LayoutSeriesAt> groups;
        if (!tables.is_array())
            return groups;
        for (int i = 0; i < int(tables.size()); ++i) {
            const QString s = _dineInSeriesOf(tables[size_t(i)]);
            auto it =
                std::find_if(groups.begin(), groups.end(), [&](const LayoutSeriesAt& g) { return g.series == s; });
            if (it == groups.end()) {
                groups.push_back({s, {}});
                // push_back may move the groups and invalidate `it`, so it is taken again before
                // use.
                it = groups.end() - 1;
            }
            it->tables.push_back(i);
        }
        for (LayoutSeriesAt& g : groups)
            g.tables = layoutInSequence(tables, g.tables);
        return groups;
    }
}  // namespace

std::vector<SeriesGroup> _dineInGroups(const Json& tables)
{
    std::vector<SeriesGroup> out;
    for (const LayoutSeriesAt& g : layoutGroupsAt(tables))
        out.push_back({g.series, layoutPick(tables, g.tables)});
    return out;
}

QString _dineInLocationLabel(const Json& tables)
{
    return tables.is_array() ? layoutLocationAt(tables, layoutAllOf(tables)) : QString();
}

bool isBusyTable(const Json& record)
{
    const Json& cart = json::member(record, "cart");
    if (layoutHasItems(cart))
        return true;
    // Cart text is not decoded here: "[]" and "{}" fail the length test, but {"items":[]} already
    // counts as busy. editorIsBusy decodes the text and would leave that case to the status.
    if (cart.is_string()) {
        const auto& t = cart.get_ref<const std::string&>();
        if (t.size() > 2 && t != "null")
            return true;
    }
    return layoutBusyStatus(layoutStatusOf(record));
}

std::vector<DineInSectionAt> dineInSectionsAt(const Json& dineIn)
{
    const auto groups = layoutGroupsAt(dineIn);
    std::vector<DineInSectionAt> out;
    // A single series needs no series headings, so all tables share one section whose heading
    // carries the floors; count, floorsLabel and anyBusy stay at their defaults. An empty or
    // non-array list also lands here and gives the bare "DINE-IN TABLES" heading with no tables.
    if (groups.size() < 2) {
        DineInSectionAt s;
        s.tables = layoutInSequence(dineIn, layoutAllOf(dineIn));
        const QString label = groups.size() == 1 ? layoutLocationAt(dineIn, s.tables) : QString();
        s.heading = label.isEmpty() ? QStringLiteral("DINE-IN TABLES") : QStringLiteral("DINE-IN TABLES · ") + label;
        out.push_back(std::move(s));
        return out;
    }
    for (const LayoutSeriesAt& g : groups) {
        DineInSectionAt s;
        s.heading = QStringLiteral("DINE-IN · ") + g.series;
        s.floorsLabel = layoutLocationAt(dineIn, g.tables);
        int busy = 0;
        for (int i : g.tables)
            busy += isBusyTable(dineIn[size_t(i)]) ? 1 : 0;
        s.anyBusy = busy > 0;
        s.count = QStringLiteral("%1/%2").arg(busy).arg(g.tables.size());
        s.tables = g.tables;
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<DineInSection> _buildDineInSections(const Json& dineIn)
{
    std::vector<DineInSection> out;
    for (const DineInSectionAt& at : dineInSectionsAt(dineIn))
        out.push_back({at.heading, at.floorsLabel, at.count, at.anyBusy, layoutPick(dineIn, at.tables)});
    return out;
}

bool isNarrow(int width) { return width <= 600; }

int specialColumns(int width)
{
    if (width > 1200)
        return 8;
    if (width > 900)
        return 6;
    if (width > 600)
        return 5;
    return 3;
}

// Rounding up keeps the tiles within their largest width: at 1000 wide, 1000 / 140 is about 7.1,
// so there are 8 columns, each 118 wide with seven gaps of 8.
int dineInColumns(int width)
{
    if (isNarrow(width))
        return 4;
    // Tiles at most 132 wide, 8 apart.
    return std::max(1, int(std::ceil(width / (132.0 + 8.0))));
}

qint64 heldItemCount(const Json& cart) { return ResCartLine::countOf(cart); }

// ---------------------------------------------------------------- editor

int _natural(const QString& a, const QString& b)
{
    static const QRegularExpression runs(QStringLiteral("(\\d+)|(\\D+)"));
    const auto split = [](const QString& s) {
        QStringList out;
        auto it = runs.globalMatch(s.toLower());
        while (it.hasNext())
            out << it.next().captured();
        return out;
    };
    const QStringList x = split(a), y = split(b);
    const auto isDigits = [](const QString& s) { return !s.isEmpty() && s.front().isDigit(); };
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
        const QString &p = x[i], &q = y[i];
        if (isDigits(p) && isDigits(q)) {
            // As numbers without reading them: leading zeros off, then the longer run is larger.
            QString u = p, v = q;
            // For "T2" against "T10", 2 is shorter than 10 and so comes first. Zeros go off only
            // while more than one digit is left, so "00" ends as "0", and "T02" equals "T2".
            while (u.size() > 1 && u.front() == QLatin1Char('0'))
                u.remove(0, 1);
            while (v.size() > 1 && v.front() == QLatin1Char('0'))
                v.remove(0, 1);
            if (u.size() != v.size())
                return u.size() < v.size() ? -1 : 1;
            if (const int c = QString::compare(u, v); c != 0)
                return c < 0 ? -1 : 1;
            continue;
        }
        if (const int c = QString::compare(p, q); c != 0)
            return c < 0 ? -1 : 1;
    }
    // All shared runs were equal, so the name with runs left over is the larger one: "T" comes
    // before "T1".
    if (x.size() == y.size())
        return 0;
    return x.size() < y.size() ? -1 : 1;
}

bool editorIsBusy(const Json& record)
{
    const Json& cart = json::member(record, "cart");
    if (layoutHasItems(cart))
        return true;
    if (cart.is_string()) {
        const auto& t = cart.get_ref<const std::string&>();
        // Only text that decodes to a cart with lines counts; text that fails to parse leaves the
        // decision to the status.
        if (t.size() > 2 && t != "null")
            if (const auto decoded = json::parse(std::string_view(t)); decoded && layoutHasItems(*decoded))
                return true;
    }
    return layoutBusyStatus(layoutStatusOf(record));
}

std::vector<EditorRow> editorRows(const Json& records)
{
    std::vector<EditorRow> rows;
    if (!records.is_array())
        return rows;
    for (const Json& r : records) {
        // Records without an id get no row, so a row index is not an index into `records`. The
        // test also has to come before r["id"], which needs the key to exist on a const record.
        if (!r.is_object() || !r.contains("id"))
            continue;
        rows.push_back({r["id"], json::textOf(json::member(r, "name")), layoutFloorOf(r), editorIsBusy(r)});
    }
    return rows;
}

QStringList editorFloors(const std::vector<EditorRow>& rows)
{
    QStringList floors;
    for (const EditorRow& r : rows)
        if (!floors.contains(r.floorName))
            floors << r.floorName;
    return floors;
}

std::vector<EditorGroup> editorGroups(const std::vector<EditorRow>& rows, const QString& search)
{
    const QString filter = search.toLower().trimmed();
    std::vector<EditorGroup> groups;
    // Every floor gets its group before filtering, so the floors keep the order of their first row
    // whatever the search hides.
    for (const QString& f : editorFloors(rows))
        groups.push_back({f, {}});
    for (int i = 0; i < int(rows.size()); ++i) {
        const EditorRow& r = rows[size_t(i)];
        // A search that matches the floor name keeps all tables of that floor.
        if (!filter.isEmpty() && !r.name.toLower().contains(filter) && !r.floorName.toLower().contains(filter))
            continue;
        for (EditorGroup& g : groups)
            if (g.floor == r.floorName)
                g.rows.push_back(i);
    }
    std::erase_if(groups, [](const EditorGroup& g) { return g.rows.empty(); });
    for (EditorGroup& g : groups)
        std::stable_sort(g.rows.begin(), g.rows.end(),
                         [&](int a, int b) { return _natural(rows[size_t(a)].name, rows[size_t(b)].name) < 0; });
    return groups;
}

QString editorSubtitle(int tables, int floors)
{
    return QStringLiteral("%1 tables · %2 floors — tap a table or floor to edit").arg(tables).arg(floors);
}

QString floorHeaderCount(int shown)
{
    return QStringLiteral("%1 %2").arg(shown).arg(shown == 1 ? QStringLiteral("table") : QStringLiteral("tables"));
}

QString chipTooltip(const EditorRow& row)
{
    return row.busy ? row.name + QStringLiteral(" has an open order — you can change its floor; rename after billing")
                    : QStringLiteral("Edit ") + row.name;
}

QString floorNote(const QString& floor, int count)
{
    // The floor name goes in last: a name holding "%1" or "%2" would otherwise be filled in by the
    // later arg calls.
    return QStringLiteral("All %1 %2 on \"%3\" move to the new name. Open orders are not affected.")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("table") : QStringLiteral("tables"))
        .arg(floor);
}

// `otherLowerNames` has to hold the other tables' names in lower case and not this row's own, or a
// change of floor alone would be refused as a duplicate. The outcome starts as Refused, so the
// returns that set only a message are refusals.
TableSave checkTableSave(const EditorRow& row, const QString& nameText, const QString& floorText,
                         const QStringList& otherLowerNames)
{
    TableSave s;
    s.name = nameText.trimmed();
    s.floor = floorText.trimmed();
    if (s.floor.isEmpty())
        s.floor = QStringLiteral("Main Floor");
    if (s.name.isEmpty()) {
        s.message = QStringLiteral("Table name is required.");
        return s;
    }
    if (s.name == row.name && s.floor == row.floorName) {
        s.outcome = TableSave::Unchanged;
        return s;
    }
    if (otherLowerNames.contains(s.name.toLower())) {
        s.message = QStringLiteral("A table named \"%1\" already exists.").arg(s.name);
        return s;
    }
    s.outcome = TableSave::Send;
    return s;
}

}  // namespace BoardLayout
