#pragma once
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <vector>

// The table board's layout rules, without widgets: the board order of
// dine-in tables, their series and sections, the special-order columns, the
// held-order counts and the floor editor's order and texts.
namespace BoardLayout {

// The board's order of dine-in tables: the first digit run of the name as a
// number (tables without one last), then the lower-case name. Not the order
// screen's rail order, which has a rule of its own. The given list is unchanged.
Json boardTablesInSequence(const Json& tables);
// "T" for T1, t 2 and T-3; "TABLE" for Table 12; "#" for 12; "PATIO" for Patio.
QString _dineInSeriesOf(const Json& record);
struct SeriesGroup {
    QString series;
    Json tables = Json::array();  // board order
};
// Groups in the order their series first occurs; each group in board order.
std::vector<SeriesGroup> _dineInGroups(const Json& tables);
// Distinct trimmed floor names in order, joined with " · " ("" when none).
QString _dineInLocationLabel(const Json& tables);
// A dine-in table with a cart, a cart text longer than 2 other than "null", or a busy status.
bool isBusyTable(const Json& record);

// One heading of the dine-in area with its grid.
struct DineInSection {
    QString heading;      // "DINE-IN TABLES · Main Floor", "DINE-IN · T"
    QString floorsLabel;  // the pill under a series heading ("" for none)
    QString count;        // "<busy>/<total>" under a series heading ("" for the single heading)
    bool anyBusy = false;
    Json tables = Json::array();
};
// One section for fewer than two series (tables may be empty), else one per series.
std::vector<DineInSection> _buildDineInSections(const Json& dineIn);
// The same sections holding the positions of their tables in `dineIn` instead
// of copies (the board lays out 300 cards from these on every poll).
struct DineInSectionAt {
    QString heading, floorsLabel, count;
    bool anyBusy = false;
    std::vector<int> tables;  // indexes into dineIn, board order
};
std::vector<DineInSectionAt> dineInSectionsAt(const Json& dineIn);

bool isNarrow(int width);
// 8 above 1200, 6 above 900, 5 above 600, else 3.
int specialColumns(int width);
// Narrow: 4; otherwise as many tiles at most 132 wide (8 apart) as fit.
int dineInColumns(int width);

// Sum of the lines' qty read as whole numbers; a missing or non-whole qty counts 1.
qint64 heldItemCount(const Json& cart);

// ---- floor and table editor

// Natural order of table names: digit runs compare as numbers (long runs by
// length, then text, so none overflows), other runs by character code.
int _natural(const QString& a, const QString& b);
// The editor's busy rule: a cart (list, map with items, or JSON text of one)
// or a busy status.
bool editorIsBusy(const Json& record);

struct EditorRow {
    Json id;
    QString name;
    QString floorName;
    bool busy = false;
};
std::vector<EditorRow> editorRows(const Json& records);
// Distinct floors in the order of their first row.
QStringList editorFloors(const std::vector<EditorRow>& rows);
struct EditorGroup {
    QString floor;
    std::vector<int> rows;  // indexes into the rows, in natural order of names
};
std::vector<EditorGroup> editorGroups(const std::vector<EditorRow>& rows, const QString& search);
QString editorSubtitle(int tables, int floors);
QString floorHeaderCount(int shown);
QString chipTooltip(const EditorRow& row);
QString floorNote(const QString& floor, int count);

// What the table form does with its texts.
struct TableSave {
    enum Outcome { Refused, Unchanged, Send } outcome = Refused;
    QString name, floor, message;
};
TableSave checkTableSave(const EditorRow& row, const QString& nameText, const QString& floorText,
                         const QStringList& otherLowerNames);

}  // namespace BoardLayout
