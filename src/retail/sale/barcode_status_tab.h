#pragma once
#include "look/text_field.h"

#include <QWidget>

class QVariantAnimation;

// Whether a barcode scanner has delivered a code in this run: a small browser
// tab (green "Connected", red "Disconnected") that cross-fades on a change.
class BarcodeStatusTab : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    static constexpr quint32 kGreen = 0xFF16A34A;
    static constexpr quint32 kRed = 0xFFDC2626;

    explicit BarcodeStatusTab(bool connected, QWidget* parent = nullptr);
    void setConnected(bool connected);
    bool isConnected() const { return _connected; }
    QString text() const;
    QSize sizeHint() const override;
    // The tab's outline for a box w × h.
    static QPainterPath _chromeTabPath(double w, double h);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _connected;
    double _mix = 1.0;  // 0: the previous look, 1: the current
    QVariantAnimation* _fade;
};

// The decoration with its outlines in the tab's green (connected) or red,
// radius 16, 1.6 wide at rest and 2.2 when focused.
FieldDecoration withScannerOutline(FieldDecoration d, bool connected);
