#pragma once
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A panel that slides in from the left over a scrim and covers its host.
// Subclasses build the panel each time the drawer opens; it is dropped once
// the drawer has closed, so what it holds lives only while shown.
class SideDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 304;
    static constexpr int kSlideMs = 250;

    explicit SideDrawer(QWidget* host);

    void close();
    bool isOpen() const { return _open; }
    QWidget* panel() const { return _panel; }

protected:
    // Replaces the panel (a child of this drawer) with a freshly built one.
    void setPanel(QWidget* panel);
    // Covers the host and slides the panel in.
    void slideIn();

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place(double t);
    void slideTo(double end);

    QPointer<QWidget> _panel;
    QVariantAnimation* _slide;
    double _t = 0;  // 0 closed, 1 open
    bool _open = false;
};
