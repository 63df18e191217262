#pragma once
#include <QPushButton>

class QVariantAnimation;

// The footer's ticket action: the icon above the label (one line, shrunk to
// fit), tinted with its accent while enabled, grey and inert when not.
class CartActionButton : public QPushButton {
    Q_OBJECT
public:
    CartActionButton(const QString& label, const QString& icon, quint32 accent, QWidget* parent = nullptr);
    QString iconName() const { return _icon; }
    // Five share the row: the label shrinks rather than widen the footer.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Short screens: the icon beside the label, in a lower button.
    void setCompact(bool compact);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icon;
    quint32 _accent;
    bool _compact = false;
};

// One segment of the pay bar: its icon and label, filled in the accent while
// it is the chosen method; the fill slides in and out over 180 ms.
class PaySegment : public QPushButton {
    Q_OBJECT
public:
    enum class Edge { First, Middle, Last };
    PaySegment(const QString& label, const QString& icon, Edge edge, QWidget* parent = nullptr);
    void setChosen(bool chosen);
    bool isChosen() const { return _chosen; }
    // 0 (plain) to 1 (filled), moving while the change is shown.
    double highlight() const { return _t; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setCompact(bool compact);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icon;
    Edge _edge;
    bool _chosen = false;
    bool _set = false;
    bool _compact = false;
    double _t = 0;
    QVariantAnimation* _slide = nullptr;
};

// PLACE ORDER: a check mark and the caption with the bill's amount in a pill,
// or nothing but the spinner (a child) while busy.
class PlaceOrderButton : public QPushButton {
    Q_OBJECT
public:
    explicit PlaceOrderButton(QWidget* parent = nullptr);
    // The pill's text ("₹450"); empty shows no pill.
    void setAmount(const QString& amount);
    QString amount() const { return _amount; }
    void setBusy(bool busy);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setCompact(bool compact);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _amount;
    bool _busy = false;
    bool _compact = false;
};
