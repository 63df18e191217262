#pragma once
#include "manager/model/combo_builder.h"
#include "manager/model/manager_catalog.h"
#include "manager/model/product_create.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class MgrButton;
class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QVBoxLayout;
class StockTab;
class TextField;
class UnitPicker;
namespace stockui {
class CheckRow;
class DropMenu;
class DropTrigger;
}  // namespace stockui

// "Manage Stock": the mode tabs (Add Stock, New Product, Combo), the form of
// the current mode and its submit button. Typed texts survive mode switches
// and reloads; only a successful submit empties its own fields.
class StockFormCard : public QWidget {
    Q_OBJECT
public:
    enum class Mode { existing, newProduct, combo };

    explicit StockFormCard(StockTab* view, QWidget* parent = nullptr);

    Mode mode() const { return _mode; }
    void _setMode(Mode mode);
    // Sets the mode without remembering it (the restored view).
    void restoreMode(const QString& stored);
    static QString modeKey(Mode mode);

    // After a load: the selection follows the fresh row, the SKU memory, the
    // combo tab and the combo rows follow the catalogue.
    void catalogueApplied(const QString& rememberedSku);

    QCoro::Task<> _submit();
    bool saving() const { return _saving; }

    // Add stock.
    void _select(const ManagerProduct& product);
    const std::optional<ManagerProduct>& selected() const { return _selectedProduct; }
    void setProductMenuOpen(bool open);
    bool productMenuOpen() const { return _productMenuOpen; }
    stockui::DropMenu* productMenu() const { return _productMenu; }
    TextField* quantityField() const { return _qty; }
    TextField* costField() const { return _cost; }
    TextField* sellField() const { return _sell; }
    TextField* looseField() const { return _loose; }
    TextField* sizeField(int i) const { return _sizes[i]; }
    stockui::CheckRow* portionToggle() const { return _portion; }

    // SKU picker.
    QString skuChoice() const { return _skuChoice; }
    void setSkuOpen(bool open);
    bool skuOpen() const { return _skuOpen; }
    stockui::DropMenu* skuMenu() const { return _skuMenu; }
    stockui::DropTrigger* skuTrigger() const { return _skuTrigger; }
    void pickSku(const QString& code);
    void addSku();
    void clearSku();

    // New product.
    QCoro::Task<> _submitNew();
    void _newProductSaved(const Json& reply);
    NewProductInputs newInputs() const;
    TextField* nameField() const { return _name; }
    TextField* barcodeField() const { return _barcode; }
    UnitPicker* unitPicker() const { return _unitPicker; }
    const UnitChoice& unitChoice() const { return _unitChoice; }
    TextField* newField(int i) const { return _newFields[i]; }  // qty, cost, sell, loose, S, M, L, XL
    stockui::CheckRow* allowLooseToggle() const { return _allowLoose; }
    stockui::CheckRow* newPortionToggle() const { return _newPortion; }
    QString barcodeNoteText() const;
    QStringList barcodeChipTexts() const;
    void useNextBarcode();
    const UploadAttempt& createAttempt() const { return _createAttempt; }

    // Combo builder.
    ComboBuilder& combo() { return _combo; }
    void _editCombo(const ManagerProduct& product);
    void _resetCombo();
    std::optional<qint64> editingComboId() const { return _combo.editingId; }
    void refreshCombo();  // after a change to the builder's rows
    QString comboSummaryText() const;
    QString kotPreviewText() const;
    TextField* comboName() const { return _comboName; }
    TextField* comboPrice() const { return _comboPrice; }
    TextField* comboCost() const { return _comboCost; }
    TextField* comboSku() const { return _comboSku; }

private:
    QWidget* _tabStrip();
    QWidget* _existingPanel();
    QWidget* _newPanel();
    QWidget* _comboPanel();
    void _refreshTabs();
    void _refreshExisting();
    void _refreshProductMenu();
    // One row of the product menu.
    QWidget* _productRow(const ManagerProduct& p);
    void _refreshSku();
    void _buildPickerModel();
    void _refreshComboSummary();
    QCoro::Task<> _submitExisting();
    QCoro::Task<> _submitCombo();
    QWidget* _nameBlock(QWidget* panel);
    void _newProductFields(QWidget* panel, QVBoxLayout* col);
    QWidget* _barcodeField(QWidget* panel);
    void _refreshBarcode();
    void _refreshNew();
    void _syncUnitPicker();
    void _newProductCatalogueApplied();

    StockTab* _view;
    QStandardItemModel* _pickerModel;
    const void* _pickerFor = nullptr;
    Mode _mode = Mode::existing;
    bool _saving = false;

    QLabel* _subtitle;
    QWidget* _tabs;
    QStackedWidget* _stack;
    MgrButton* _button;

    std::optional<ManagerProduct> _selectedProduct;
    bool _productMenuOpen = false;
    QString _productQuery;
    stockui::DropTrigger* _productTrigger;
    stockui::DropMenu* _productMenu;
    stockui::CheckRow* _portion;
    QWidget* _portionBox;
    TextField *_qty, *_cost, *_sell, *_loose;
    TextField* _sizes[4];

    QString _skuChoice;
    bool _skuOpen = false;
    QString _skuQuery;
    stockui::DropTrigger* _skuTrigger;
    stockui::DropMenu* _skuMenu;

    TextField* _name = nullptr;
    TextField* _barcode = nullptr;
    QWidget* _barcodeBox = nullptr;
    QWidget* _barcodeMissing = nullptr;
    QLabel* _barcodeCaption = nullptr;
    QWidget* _barcodeChips = nullptr;
    std::optional<QString> _shownNext;
    QVBoxLayout* _unitSlot = nullptr;
    UnitPicker* _unitPicker = nullptr;
    UnitChoice _unitChoice{QStringLiteral("bag"), QStringLiteral("50")};
    TextField* _newFields[8] = {};
    QLabel* _qtyCaption = nullptr;
    QLabel* _sellCaption = nullptr;
    QLabel* _looseCaption = nullptr;
    stockui::CheckRow* _newPortion = nullptr;
    QWidget* _newPortionBox = nullptr;
    stockui::CheckRow* _allowLoose = nullptr;
    UploadAttempt _createAttempt;
    // Adding stock and saving a combo add to what the server holds: a retry
    // of the same form carries the same client id.
    UploadAttempt _stockAttempt;
    UploadAttempt _comboAttempt;

    ComboBuilder _combo;
    QLabel* _comboPill;
    QWidget* _startNew;
    TextField *_comboName, *_comboSku, *_comboPrice, *_comboCost;
    QLabel* _itemsCaption;
    QVBoxLayout* _rowsBox;
    QWidget* _summary;
    QVBoxLayout* _summaryBox;
    QStringList _summaryTexts;
    QWidget* _preview;
    QLabel* _previewText;
};
