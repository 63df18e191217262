#pragma once
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A staggered entrance: the child fades in while rising `distance` design
// pixels into place, item `index` of a list starting min(index, 8) × 45 ms
// after the first. It plays once, when first shown (a snapshot moves; the
// live child shows when it ends).
class RetailRiseIn : public QWidget {
    Q_OBJECT
public:
    RetailRiseIn(int index, QWidget* child, double distance = 12, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    bool isPlaying() const;

    static int delayMs(int index);
    static int totalMs(int index);
    // The entrance value (0..1) `elapsedMs` after it started.
    static double valueAt(int index, double elapsedMs);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void start();
    int _index;
    double _distance;
    QPointer<QWidget> _child;
    bool _played = false;
    QPixmap _snapshot;
    double _value = 1.0;
    QVariantAnimation* _anim = nullptr;
};
