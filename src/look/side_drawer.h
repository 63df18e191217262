#pragma once
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A panel that slides in from the left over a scrim and covers its host.
// Subclasses build the panel each time the drawer opens; it is dropped once
// the drawer has closed, so what it holds lives only while shown. An open
// drawer whose theme or display scale changes (often through a tile inside
// it) is built again in the new look, keeping where its list was scrolled to.
class SideDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 304;
    static constexpr int kSlideMs = 250;

    explicit SideDrawer(QWidget* host);

    void close();
    bool isOpen() const { return _open; }
    QWidget* panel() const { return _panel; }
    // The panel's width in design pixels (kWidth unless a drawer says otherwise).
    virtual double panelWidth() const { return kWidth; }
    // Whether the panel on show was built for the dark theme.
    bool shownDark() const { return _builtDark; }

protected:
    // Replaces the panel (a child of this drawer) with a freshly built one,
    // built for the dark theme or not and the current display scale.
    void setPanel(QWidget* panel, bool dark);
    // Builds the panel again, in the current look, with what it showed.
    virtual void rebuildPanel() = 0;
    // Covers the host and slides the panel in.
    void slideIn();

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place(double t);
    void slideTo(double end);
    void followLook();

    QPointer<QWidget> _panel;
    QVariantAnimation* _slide;
    double _t = 0;  // 0 closed, 1 open
    bool _open = false;
    bool _builtDark = false;
    double _builtScale = 0;
};
