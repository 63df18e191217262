#pragma once
#include "core/json.h"
#include "retail/home/retail_past_sale.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// One sale of the retail home's list: a card with the invoice number, the
// time (or "Waiting to Sync"), the number of lines, the customer, the amount
// and the payment badge ("CREDIT" when it has none). A tap opens the sale;
// a swipe from the end towards the start, released past 40 % of the width or
// flung, asks `confirm` and, on yes, slides the row out, collapses it and
// calls `dismissed`; on no it slides back.
class RetailSaleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDismissFraction = 0.4;
    static constexpr double kFlingPxPerSecond = 700;
    static constexpr int kSlideOutMs = 200;
    static constexpr int kCollapseMs = 300;

    RetailSaleRow(Json sale, bool dark, QWidget* parent = nullptr);

    const Json& sale() const { return _sale; }
    QString key() const;  // the sale's id as text
    bool isPending() const;
    // Texts shown, for tests.
    QString timeLine() const;
    QString amountText() const;
    QString badgeText() const;
    QString customerLine() const;
    double dragOffset() const { return _dx; }
    // Shrinking away after a confirmed delete.
    bool isCollapsing() const { return _collapse01 < 1.0; }

    std::function<QCoro::Task<bool>()> confirm;
    std::function<void()> dismissed;
    std::function<void()> tapped;

    // What a completed swipe does: asks, then slides out or back.
    QCoro::Task<> requestDismiss();
    void _dismissAnswered(bool yes);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void _setOffset(double dx);
    void _animateOffset(double to, int ms);
    void _collapse();

    Json _sale;
    RetailPastSale _record;  // what the row shows, read from _sale once
    bool _dark;
    QWidget* _card;
    double _dx = 0;
    double _collapse01 = 1;  // 1 full height, 0 collapsed
    bool _pressed = false;
    bool _dragging = false;
    bool _busy = false;
    QPointF _pressPos;
    QElapsedTimer _moveClock;
    double _velocity = 0;  // px per second, negative towards the start
    QPointF _lastPos;
};
