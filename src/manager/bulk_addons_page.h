/*
 * Declares a console page widget whose edits live in one BulkAddonsModel held by value. Two
 * coroutines do the loading and the applying, and separate flags, with an optional error text,
 * tell a caller what state the page is in. After a change to the model, refresh() brings the
 * widgets back in line with it.
 */
#pragma once
#include "manager/manager_api.h"
#include "manager/model/bulk_addons_model.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class ManagerApiException;
class MgrButton;
class QLabel;
class QVBoxLayout;
class TextField;

// "Bulk Add-ons": a console page that sets one set of add-ons, each with a
// price per size, on many products in one request.
class BulkAddonsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWideFrom = 768;

    explicit BulkAddonsPage(ManagerApi::Session session, QWidget* parent = nullptr);

    // Returns the page's own model, not a copy, so a change made through it skips the page's
    // setters and the widgets stay as they were until refresh() runs.
    BulkAddonsModel& model() { return _m; }
    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    MgrButton* applyButton() const { return _applyBtn; }
    TextField* searchField() const { return _search; }
    TextField* pasteField() const { return _paste; }

    QCoro::Task<> _load();
    QCoro::Task<> _apply();
    void _loadFailed(const ManagerApiException& e);
    void _applied(const Json& reply);
    void toggleSize(const QString& key);
    void addRow();
    void removeRow(int index);
    void setRowName(int index, const QString& name);
    void setRowSame(int index, const QString& text);
    void setRowPrice(int index, const QString& key, const QString& text);
    void selectSkus();
    void toggleProduct(qint64 id);
    // Rebuilds what depends on the data (sizes, rows, products, footer).
    void refresh();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void _showState();
    void _buildSizes();
    void _buildTable();
    void _buildProducts();
    void _refreshFooter();

    ManagerApi::Session _session;
    BulkAddonsModel _m;
    // Defaults to true, so that a new page counts as loading before any reply has come.
    bool _loading = true;
    bool _busy = false;
    bool _wide = true;
    std::optional<QString> _error;
    // This and the widget pointers below have no initialiser here, so the constructor has to set
    // each one before anything reads it.
    QWidget* _state;
    QVBoxLayout* _stateLayout;
    QWidget* _content;
    QWidget* _sizes;
    QWidget* _table;
    QVBoxLayout* _tableLayout;
    QLabel* _selectedCount;
    QWidget* _pickRow;
    TextField* _search;
    TextField* _paste;
    QWidget* _onlyAll;
    QWidget* _productHead;
    QWidget* _products;
    QVBoxLayout* _productsLayout;
    MgrButton* _applyBtn;
};
