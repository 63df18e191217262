#pragma once
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class BarcodeStatusTab;
class GlassChip;
class PosScreenState;
class ProductGrid;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVariantAnimation;
class QHBoxLayout;
class RetailSearchDropdown;
class TextField;

// The product side of the sale screen: the header, the search field with the
// scanner's status, the SKU filter, the held carts and a body that shows the
// welcome panel, the results (bar and grid) or the no-results panel. Typing
// refreshes only the body (from the state's search results).
class ProductFinder : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool dark = false;
        bool compact = false;
        bool wide = true;
        double priceSize = 18.5;
        double minTileWidth = 182;
        double nameSize = 14;
        QColor muted;
        QColor strong;
    };
    ProductFinder(PosScreenState& state, QWidget* parent = nullptr);

    // The screen's rebuild: new parameters and the state's current fields.
    void rebuild(const Params& p);
    // Only the body follows a new search result.
    void showResults();
    // The cart changed: tiles repaint their badges.
    void refreshTiles();

    TextField* searchField() const { return _search; }
    ProductGrid* grid() const { return _grid; }
    BarcodeStatusTab* statusTab() const { return _tab; }
    RetailSearchDropdown* skuDropdown() const { return _sku; }
    QWidget* header() const { return _header; }
    QWidget* searchBlock() const { return _searchBlock; }
    QColor glowColour() const { return _glow; }
    // 0 welcome, 1 results, 2 no results.
    int bodyView() const;
    QWidget* resultsBar() const { return _bar; }
    QStringList resultChips() const { return _chipTexts; }
    QString resultCountText() const;

Q_SIGNALS:
    // A held bill was taken back by a tap on its tile.
    void cartRecalled();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* _buildHero();
    QWidget* _buildNoResults();
    void _refreshBar();
    void _refreshSearchLook();
    void _refreshHeld();
    void _showBody(QWidget* view);
    // Drops the grid's result when it shows an older list than the screen's.
    void _letGoOfAnOldList();
    // The welcome panel's picture for its fade-out: taken while the screen is
    // idle and kept while its size, look and texts stay, so the first key
    // typed does not render the panel.
    QPixmap _heroPicture();
    QString _heroKey() const;
    void _warmHeroPicture();
    void _setHeaderShown(bool shown);
    void _refreshGlow();

    PosScreenState& _s;
    Params _p;
    QWidget* _header = nullptr;
    QWidget* _searchBlock = nullptr;
    bool _entered = false;
    bool _headerShown = true;
    bool _heldShown = false;
    QPointer<QVariantAnimation> _headerMotion, _glowMotion, _heldMotion;
    QColor _glow = QColor(Qt::transparent), _glowTarget = QColor(Qt::transparent);
    QLabel* _title = nullptr;
    BarcodeStatusTab* _tab = nullptr;
    TextField* _search = nullptr;
    QPushButton* _clear = nullptr;
    RetailSearchDropdown* _sku = nullptr;
    QWidget* _held = nullptr;
    QHBoxLayout* _heldRow = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _hero = nullptr;
    QPushButton* _browse = nullptr;
    QWidget* _results = nullptr;
    QWidget* _bar = nullptr;
    QLabel* _count = nullptr;
    QHBoxLayout* _chips = nullptr;
    QStringList _chipTexts;
    QStringList _chipKinds;
    QList<GlassChip*> _chipWidgets;
    ProductGrid* _grid = nullptr;
    QWidget* _none = nullptr;
    QList<QLabel*> _strongLabels, _mutedLabels;
    QPixmap _heroShot;
    QString _heroShotKey;
    QTimer* _heroWarm = nullptr;
};
