#pragma once
#include "restaurant/history/model/products_sold.h"

#include <QPointer>
#include <QWidget>

class LazyRows;
class QLabel;
class QLineEdit;
class ResSalesHistoryState;

// The day sheets of the sales history, opened over its navigator and computed
// once when they open: "Account Dues — Today", "Cash & Expenses — Today",
// "Products Sold — Today" and a product's stock detail. Their lists make only
// the rows in view. Each returns its sheet (nothing without a navigator).
namespace historysheets {
QWidget* showDuesSheet(QWidget* context, const ResSalesHistoryState& s);
QWidget* showCashSheet(QWidget* context, const ResSalesHistoryState& s);
QWidget* showProductsSold(QWidget* context, const ResSalesHistoryState& s);
}  // namespace historysheets

// The products window: the search, the totals of the rows shown and the rows.
class ProductsSoldSheet : public QWidget {
    Q_OBJECT
public:
    ProductsSoldSheet(const ResSalesHistoryState& s, bool dark, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return _search; }
    LazyRows* list() const { return _list; }
    QLabel* totals() const { return _totals; }
    QLabel* amount() const { return _amount; }
    QLabel* emptyLine() const { return _empty; }
    const QList<int>& shown() const { return _shown; }
    const QList<history::ProductSalesRow>& rows() const { return _rows; }
    // Sets the search (trimmed, lower-cased) and redraws, as a keystroke does.
    void setSearch(const QString& text);
    void openDetail(int shownRow);

private:
    void redraw();

    // What the window was opened over: the history's state at that moment.
    history::HistoryDay _day;
    QList<int> _filtered;
    Json _aggregates;
    bool _unlocked = false;
    bool _dark = false;
    QList<history::ProductSalesRow> _rows;
    QList<int> _shown;
    QString _searchLower;
    QLineEdit* _search = nullptr;
    QLabel* _totals = nullptr;
    QLabel* _amount = nullptr;
    QLabel* _empty = nullptr;
    LazyRows* _list = nullptr;
};
