#pragma once
#include "core/json.h"
#include "look/face_cache.h"
#include "restaurant/model/catalogue_search.h"
#include "restaurant/order/order_screen_view.h"
#include "restaurant/order/product_grid_view.h"

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AppLoader;
class BrowseBar;
class BumpPill;
class CartFooterView;
class CartLineSteps;
class DiscoveryView;
class NoResultsView;
class ProductGridView;
class QScrollArea;
class QStackedWidget;
class QTimer;
class HeldRailView;
class KotTickOverlay;
class QPushButton;
class TicketRailView;
class QVariantAnimation;
class MasterCarts;
class ResMenuCache;
class PendingPaymentsPanel;
class QBoxLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QToolButton;
class QVBoxLayout;
class ResPosScreenModel;
class ResPosScreenState;

// The restaurant order screen: a thin view over ResPosScreenModel. It builds
// the top bar and the body regions (ticket rail, browse bar, held carts,
// product area, live cart panel in the wide layout) and refreshes them from
// the state's signals. The restaurant home builds it once and keeps it.
class ResPosScreen : public OrderScreenView {
    Q_OBJECT
public:
    static constexpr double kTopBarHeight = 62;
    // Below this height (logical) the panels drop their headings and the
    // browse bar stands in one row, so the menu keeps a row of whole cards.
    static constexpr double kShortHeight = 720;

    explicit ResPosScreen(MasterCarts* store, ResMenuCache* menu = nullptr, QWidget* parent = nullptr);
    ~ResPosScreen() override;

    ResPosScreenModel& model() override { return *_model; }
    ResPosScreenState& state() override;

    // The keyboard handler: Enter opens the cart sheet when nothing above the
    // screen and no text field of it has the focus.
    bool _handleGlobalEnter(QKeyEvent* e);
    // The dish search takes the typing when the screen shows, when what
    // covered it closes and after a bill (not on a narrow window, where the
    // keyboard would cover the menu).
    void _takeSearchFocus();

    // The layout width in design pixels.
    int layoutWidth() const override;
    QWidget* topBar() const override { return _topBar; }
    QWidget* titleBlock() const override { return _titleBlock; }
    // The menu's area under the rails and the browse bar.
    QWidget* productArea() const override { return _productArea; }
    QLabel* subtitle() const { return _subtitle; }
    class MobileQuickBar* quickBar() const { return _quickBar; }
    // The narrow layout's bar of tables and categories is open.
    bool showQuickBar() const { return _showQuickBar; }
    QWidget* offlineBadge() const { return _offline; }
    QWidget* liveCartPanel() const;
    QWidget* productLoader() const;
    TicketRailView* ticketRail() const { return _railView; }
    HeldRailView* heldRail() const { return _heldView; }
    QWidget* heldRailPanel() const { return _heldRail; }
    BrowseBar* browseBar() const { return _browse; }
    ProductGridView* productGrid() const { return _grid; }
    DiscoveryView* discoveryView() const { return _discovery; }
    NoResultsView* noResultsView() const { return _noResults; }
    QStackedWidget* catalogueArea() const { return _catalogue; }
    // The cart icon the added items fly to: the live cart's count pill beside
    // the menu, else the app bar's "Open cart" button.
    QWidget* cartIcon() const;
    QScrollArea* cartScroll() const { return _cartScroll; }
    // The live cart's row of a line (by index), for its editors.
    QWidget* cartRow(int index) const;

    // The dialogs of the ticket choice, the swap and the screen's errors.
    QCoro::Task<> _showAllTablesPicker();
    QCoro::Task<> _showSwapModal() override;
    QCoro::Task<> _showErrorModal(QString message);
    // "Printer Settings" (the top bar's "Printers" button).
    QCoro::Task<> _showPrinterSettings();
    QPushButton* kotButton() const { return _kotButton; }
    CartFooterView* cartFooter() const { return _footer; }
    PendingPaymentsPanel* pendingPanel() const { return _pendingPanel; }
    CartLineSteps& lineSteps() override { return *_steps; }
    QPushButton* deviceButton() const { return _deviceButton; }
    QWidget* kotTickOverlay() const;
    // The catalogue's dialogs and the line editors.
    QCoro::Task<> _showAllCategoriesPicker();
    void _selectCategoryFromPicker(const QString& code);
    QCoro::Task<> _showVariantModal(Json product);
    QCoro::Task<> _editCartLinePrice(int index) override;
    QCoro::Task<> _editCartItemNotes(int index) override;
    // After each add: the chip flies from the tapped card to the cart icon,
    // which bumps as it lands, and the line flashes.
    void _playAddToCartFlight(bool newLine, const QString& name, const QString& flashKey);
    void _flashCartLine(const QString& key) override;
    const std::optional<QString>& flashLineKey() const override { return _flashLineKey; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // Out of sight (another tab, a page over the home) the screen is paused:
    // its model's poll, push debounce and socket, and its key handler; what
    // changes meanwhile is drawn once it shows again.
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void build();
    void refresh();
    void refreshAfterCartChange();
    void refreshTopBar();
    void refreshRails();
    void refreshProducts();
    void refreshCart();
    // What the grid shows for a browse result, in the screen's size and look.
    ProductGridView::Data gridData(const CatalogueIndex::Result& r) const;
    void bumpCart();
    // The held-carts rail grows in and shrinks away over 300 ms.
    void showHeldRail(bool show);

    ResPosScreenModel* _model;
    bool _staleWhileAway = false;  // a refresh skipped while paused
    static constexpr int kPrepareGridMs = 400;
    static constexpr int kPreparedCards = 40;
    int _gridPreparedFor = -1;  // the menu version the grid was drawn ahead for
    int _lastWidthClass = -1;
    int _lastHeightClass = -1;
    void applyHeightClass(bool isShort);
    look::KeptFace _backdrop;  // the screen's background at its size and theme
    // The grid's lists and what they were filtered by: a cart edit refreshes
    // the grid without filtering the menu again.
    QString _browseMemoKey;
    CatalogueIndex::Result _browseMemo;
    QList<QWidget*> _panels;  // the glass cards, restyled on a change of look
    // Labels of the body in the theme's text (false) or muted (true) colour.
    QList<QPair<QLabel*, bool>> _themedLabels;

    QWidget* _topBar = nullptr;
    QLabel* _subtitle = nullptr;
    QWidget* _titleBlock = nullptr;
    class MobileQuickBar* _quickBar = nullptr;
    QWidget* _offline = nullptr;
    QToolButton* _quickToggle = nullptr;
    QToolButton* _allTables = nullptr;
    QToolButton* _allCategories = nullptr;
    QToolButton* _customer = nullptr;
    QToolButton* _printersButton = nullptr;
    QToolButton* _cartButton = nullptr;
    BumpPill* _cartBadge = nullptr;
    QWidget* _trailing = nullptr;

    QWidget* _banner = nullptr;
    QLabel* _bannerText = nullptr;
    QWidget* _ticketRail = nullptr;
    TicketRailView* _railView = nullptr;
    QWidget* _browseBar = nullptr;
    BrowseBar* _browse = nullptr;
    QString _lastBrowseKey;
    QWidget* _heldRail = nullptr;
    HeldRailView* _heldView = nullptr;
    QVariantAnimation* _heldAnim = nullptr;
    bool _heldShown = false;
    QWidget* _productArea = nullptr;
    AppLoader* _loader = nullptr;
    QWidget* _menuPanel = nullptr;
    QStackedWidget* _catalogue = nullptr;
    DiscoveryView* _discovery = nullptr;
    ProductGridView* _grid = nullptr;
    NoResultsView* _noResults = nullptr;
    class LiveCartPanel* _cartPanel = nullptr;
    BumpPill* _cartCount = nullptr;
    QScrollArea* _cartScroll = nullptr;
    QPushButton* _holdButton = nullptr;
    QPushButton* _clearButton = nullptr;
    QPushButton* _kotButton = nullptr;
    QPushButton* _deviceButton = nullptr;
    KotTickOverlay* _tick = nullptr;
    CartFooterView* _footer = nullptr;
    CartLineSteps* _steps = nullptr;
    bool _tickShown = false;
    bool _showQuickBar = false;
    std::optional<QString> _flashLineKey;
    QTimer* _flashTimer = nullptr;
    PendingPaymentsPanel* _pendingPanel = nullptr;
};
