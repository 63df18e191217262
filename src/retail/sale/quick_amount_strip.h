#pragma once
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <optional>

class QVariantAnimation;

// The price points under a cart line: a row of 64-wide chips that scrolls
// sideways, the chip of the current price selected and kept in the middle,
// the product's remembered price outlined, and a LAST SOLD chip in front
// when the product was sold before. The chips are painted by one widget.
class QuickAmountStrip : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QList<double> amounts;  // ascending
        double current = 0;
        std::optional<double> remembered;
        std::optional<double> lastSold;
        bool dark = false;
    };
    static constexpr double kChipW = 64, kChipH = 36, kGap = 6, kEdge = 4;
    static constexpr int kLookMs = 240;

    // How a chip is drawn: plain, remembered (outlined) or selected, or on
    // the way from one to another.
    struct ChipLook {
        QColor fillTop, fillBottom, border, text, shadow;
        double borderWidth = 1;
        static ChipLook mix(const ChipLook& a, const ChipLook& b, double t);
        bool operator==(const ChipLook&) const = default;
    };
    // The look chip `index` shows now.
    ChipLook chipLook(int index) const;
    // A change of the chips' looks is still playing.
    bool fading() const { return !_fade.isNull(); }

    QuickAmountStrip(Values v, std::function<void(double)> pick, QWidget* parent = nullptr);
    void setValues(Values v);
    const Values& values() const { return _v; }
    QScrollArea* row() const { return _scroll; }
    QWidget* lastSoldChip() const { return _lastSold; }
    // The index of the chip the row centres on.
    int anchorIndex() const;
    // The row's offset for the anchor (clamped to the scroll range).
    int targetOffset() const;
    void centre(bool animate = true);
    // A tap on the chip of `index`.
    void pickAt(int index);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    class Chips;
    ChipLook restLook(double amount) const;
    ChipLook shownLook(double amount) const;
    // 0 .. 1: how far the LAST SOLD chip shows its "equal" look.
    double lastSoldEqual() const;
    Values _v;
    QHash<qint64, ChipLook> _from;  // chips fading, by amount: where from
    double _lastSoldFrom = 0;
    double _fadeT = 1;
    QPointer<QVariantAnimation> _fade;
    std::function<void(double)> _pick;
    QScrollArea* _scroll;
    Chips* _chips;
    QWidget* _lastSold;
    // Counts every change of what the chips show: the row's picture is kept until it moves on.
    quint64 _shownGeneration = 0;
    bool _valuesSet = false;
    QVariantAnimation* _anim = nullptr;
    bool _centredOnce = false;
    double _dragFrom = 0;
    int _dragStart = 0;
    bool _dragging = false;
};
