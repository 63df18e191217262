#pragma once
#include "restaurant/model/catalogue_search.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class ResPosScreenState;

// A category capsule: the diet mark and the code, or the grid icon and
// "All items"; red when selected ("All items": a dark fill).
class CategoryPill : public QAbstractButton {
    Q_OBJECT
public:
    CategoryPill(const QString& code, bool allItems, QWidget* parent = nullptr);
    const QString& code() const { return _code; }
    void setLook(bool selected, bool dark);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _code;
    bool _allItems;
    bool _selected = false, _dark = false;
    DietMark _diet;
};

// Paints the food-type mark (10 × 10 square, dot 4 across) at `topLeft`.
void paintDietMark(class QPainter& p, const QPointF& topLeft, DietMark diet, double side = 10);

// The browse bar: the search box (outlined red with "N found" and a clear
// button while it holds text) over the sideways bar of category pills.
class BrowseBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 38;

    BrowseBar(ResPosScreenState& state, QWidget* parent = nullptr);

    // Pills rebuilt only when the codes change; looks follow the state.
    void refresh(int mainCount);
    QLineEdit* searchBox() const { return _search; }
    QScrollArea* categoryBar() const { return _area; }
    // The search box beside the category bar (short screens) or above it.
    void setOneRow(bool oneRow);
    CategoryPill* pillFor(const QString& code) const;
    // "All": back to the start; a code: its pill centred. 300 ms, ease-out.
    void scrollToCategory(const QString& code);

Q_SIGNALS:
    void allItemsTapped();
    void categoryTapped(const QString& code);
    void queryEdited(const QString& text);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void restyleSearch();
    ResPosScreenState& s;
    QLineEdit* _search;
    QWidget* _badge;
    QLabel* _found;
    QToolButton* _clear;
    QScrollArea* _area;
    QWidget* _strip;
    QHBoxLayout* _row;
    CategoryPill* _all = nullptr;
    QStringList _codes;
    int _styleKey = -1;
    QList<CategoryPill*> _pills;
};
