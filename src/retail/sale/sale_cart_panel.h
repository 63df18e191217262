#pragma once
#include "look/face_cache.h"

#include <QList>
#include <QWidget>

class PosScreenState;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QPushButton;
class QLineEdit;
class QuickAmountStrip;
class QVariantAnimation;
class SaleCartLineCard;
class CartTitle;
class CartLineColumn;
class CrossFadeText;

// The cart beside the finder (or in the drawer on a narrow window): the
// header with the count and quantity, the line cards with their steppers,
// price fields, ±₹50 nudges and price points, the total, and HOLD and
// CHECKOUT. What needs the manager PIN or opens a dialog is asked of the
// screen through the signals.
class SaleCartPanel : public QWidget {
    Q_OBJECT
public:
    SaleCartPanel(PosScreenState& state, bool dark, QWidget* parent = nullptr, bool inDrawer = false);
    void refresh();
    int lineCount() const;
    QString totalText() const;
    QString summaryText() const;
    QWidget* titleRow() const;
    CartTitle* title() const { return _title; }
    CrossFadeText* summary() const { return _summary; }
    QScrollArea* scroll() const { return _scroll; }
    QPushButton* holdButton() const { return _hold; }
    QPushButton* checkoutButton() const { return _checkout; }
    QToolButton* clearButton() const { return _clear; }
    QList<SaleCartLineCard*> cards() const { return _cards; }
    bool inDrawer() const { return _inDrawer; }
    // The title pops (the cart bump).
    void bump();

Q_SIGNALS:
    void reduceWanted(const QString& lineKey);
    void deleteWanted(const QString& lineKey);
    void clearWanted();
    void holdWanted();
    void checkoutWanted();
    void closeWanted();

public:
    CartLineColumn* column() const { return _column; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void rebuildCards(const QStringList& keys);
    void scrollToEnd();
    SaleCartLineCard* newCard(const QString& key, int index);

    PosScreenState& _s;
    bool _dark;
    bool _inDrawer;
    // The card's face (a large antialiased box): drawn once per size, then
    // copied, as the panel is drawn again on every frame of its switch.
    look::KeptFace _face;
    CartTitle* _title;
    CrossFadeText* _summary;
    QToolButton* _clear;
    QScrollArea* _scroll;
    CartLineColumn* _column;
    QWidget* _emptyHint;
    QLabel* _linesLabel;
    QLabel* _total;
    QPushButton* _hold;
    QPushButton* _checkout;
    QList<SaleCartLineCard*> _cards;
    QStringList _keys;
    double _shownTotal = 0;
    QVariantAnimation* _count = nullptr;
    int _bumpSeen = -1;
    bool _scrollPending = false;
    QVariantAnimation* _scrollAnim = nullptr;
};

// One line of the cart panel.
class SaleCartLineCard : public QWidget {
    Q_OBJECT
public:
    // `index`: where the line stands in the cart now.
    SaleCartLineCard(PosScreenState& state, SaleCartPanel* panel, const QString& key, int index, bool dark,
                     QWidget* parent = nullptr);
    const QString& key() const { return _key; }
    // Shows line `index` of the cart, this card's line, as it now stands (the
    // price field keeps what is typed). Only what changed is set again.
    void update_(int index);
    // How many times the card set its texts and strip again (tests).
    int redraws() const { return _redraws; }
    QLineEdit* priceField() const { return _price; }
    QToolButton* minusNudge() const { return _minus50; }
    QToolButton* plusNudge() const { return _plus50; }
    QuickAmountStrip* strip() const { return _strip; }
    QString quantityText() const;
    bool highlighted() const { return _flash; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int index() const;
    void animateFlash();
    PosScreenState& _s;
    QString _key;
    bool _dark;
    bool _flash = false;
    double _flashT = 0;  // 0 plain .. 1 highlighted
    QVariantAnimation* _flashAnim = nullptr;
    QString _productId;
    // What the card shows now: a refresh that finds the same sets nothing.
    struct Shown {
        double price = 0, quantity = 0, discount = 0, remembered = 0, lastSold = 0;
        bool flash = false;
        QString priceText;
        QList<double> recent;
        bool valid = false;
        bool operator==(const Shown&) const = default;
    } _shown;
    int _redraws = 0;
    QLabel* _name;
    QLabel* _sub;
    QLabel* _qty;
    QLabel* _lineTotal;
    QLineEdit* _price;
    QToolButton* _minus50;
    QToolButton* _plus50;
    QuickAmountStrip* _strip;
};
