#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppLoader;
class CheckoutDialog;
class PosScreenState;
class ProductFinder;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class RetailGlassBackground;
class SaleCartDrawer;
class SideDrawer;
class SaleCartPanel;
class OfflineSync;
class ShopBusiness;
class SignedInShop;
class UserSessionChip;

// The retail sale screen on the retail home's POS tab: a thin view over
// PosScreenState. The app bar (printers, full screen, session, sync and count
// chips), the finder and, on a wide window, the cart panel at the right; on a
// narrower one the cart lives in a drawer and a floating bar shows the total.
class PosScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAppBarHeight = 50;

    // `session`: the signed-in shop; the sync chip follows its drainer.
    // `drainer`: the session's retail drainer, which the queued sales wait for.
    // `business`: the session's business details, on the title and the receipts.
    // Hands the session's drainer, business details, cart store and catalogue cache to its state.
    explicit PosScreen(SignedInShop& session, QWidget* parent = nullptr);
    ~PosScreen() override;

    PosScreenState& state() { return *_state; }
    ProductFinder* finder() const { return _finder; }
    QWidget* appBar() const { return _appBar; }
    AppLoader* loader() const { return _loader; }
    QToolButton* basketButton() const { return _basket; }
    QWidget* floatingBar() const { return _floating; }
    SaleCartPanel* cartPanel() const { return _panel; }
    QWidget* emptyCartStage() const { return _emptyStage; }
    // The cart drawer of a narrow window.
    SideDrawer* drawer() const;
    QPushButton* syncChip() const { return _sync; }
    QLabel* countChip() const { return _count; }
    QWidget* rightColumn() const { return _right; }
    // The window width in design pixels.
    double layoutWidth() const;

    void _showPrinterSettings();
    void openDrawer();
    QCoro::Task<> _removeStep(int index);
    // The PIN-gated cart operations, by line key.
    QCoro::Task<> _removeFromCart(QString lineKey);
    QCoro::Task<bool> _deleteCartLine(QString lineKey);
    QCoro::Task<> _clearCart();
    QCoro::Task<bool> _pinForRemoval(QString action);
    void _holdCart();
    void _playAddFlight(const QString& lineKey, const QString& productName);
    void _openCheckoutModal();
    // The open checkout dialog, if any.
    CheckoutDialog* checkoutDialog() const;
    void _showMessage(const QString& text, int kind);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void refresh();
    void refreshCart();
    void refreshCount();
    void refreshSync();
    void placeFloatingBar();
    void _scanToast(const QString& message, bool ok);
    // The search field takes the keyboard focus (not on a compact window):
    // when the screen shows, when its catalogue is in, after a scan and when
    // a dialog over it closes. A field of the sale the cashier is typing in
    // (a line's price) keeps it.
    void _takeSearchFocus();
    void wirePanel(SaleCartPanel* panel);
    bool _stillShown() const;
    // What the first sale would otherwise build on a tap (the checkout, its
    // first layout and paint, the receipt's fonts), one step per turn once
    // the screen is idle after it first shows; never again after that.
    void _warmUpStep();

    PosScreenState* _state;
    int _layoutKey = -1;
    RetailGlassBackground* _background = nullptr;
    QWidget* _appBar = nullptr;
    QToolButton* _basket = nullptr;
    QLabel* _basketBadge = nullptr;
    QWidget* _storefront = nullptr;
    QLabel* _title = nullptr;
    QPushButton* _sync = nullptr;
    QLabel* _count = nullptr;
    QWidget* _body = nullptr;
    AppLoader* _loader = nullptr;
    QWidget* _content = nullptr;
    QHBoxLayout* _row = nullptr;
    QWidget* _finderHost = nullptr;
    ProductFinder* _finder = nullptr;
    QWidget* _right = nullptr;
    SaleCartPanel* _panel = nullptr;
    QWidget* _emptyStage = nullptr;
    SaleCartDrawer* _drawer = nullptr;
    QWidget* _floating = nullptr;
    QPushButton* _floatingBasket = nullptr;
    QPushButton* _checkout = nullptr;
    QPointer<QWidget> _checkoutDialog;
    QTimer* _warmUp = nullptr;
    bool _loadingShown = true;
    int _warmUpDone = 0;
};
