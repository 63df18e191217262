#pragma once
#include "core/json.h"
#include "look/face_cache.h"

#include <QWidget>

// The dialog for one order the kitchen has marked ready: the table, its
// floor, the items and "COLLECTED", which closes it (nothing is sent).
class KitchenReadyDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kFill = 0xFF111827;
    static constexpr quint32 kGreen = 0xFF22C55E;
    static constexpr quint32 kGreenDeep = 0xFF16A34A;
    static constexpr double kMaxWidth = 420;
    static constexpr double kSideGap = 28;

    explicit KitchenReadyDialog(const Json& order, QWidget* parent = nullptr);

    // "table_name" upper-cased, "ORDER" when missing.
    static QString titleText(const Json& order);
    // "floor_name" upper-cased; "" when missing or empty.
    static QString floorText(const Json& order);
    // The quantity without decimals when whole; 1 when missing or not a number.
    static QString quantityText(const Json& item);
    // "name", or "name · variant" when a variant is given.
    static QString itemText(const Json& item);

    // The alert opens unasked over whatever the waiter is tapping: a press
    // within this time of it showing was begun before it could be seen.
    static constexpr int kArmMs = 350;

    const Json& order() const { return _order; }
    // Whether taps on the alert count (from kArmMs after it showed).
    bool isArmed() const { return _armed; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build();
    void paintFace(QPainter& p) const;

    Json _order;
    look::KeptFace _face;
    bool _armed = false;
    bool _armStarted = false;
};
