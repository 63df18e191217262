#pragma once
#include <QPointer>
#include <QWidget>

class QKeyEvent;

// Sits around the whole navigator: applies the display scale (through the
// metrics every screen uses; the application font follows it) and listens for
// the zoom keys before any control sees them: Control or Meta with "=" or "+"
// zooms in, with "-" zooms out, with "0" resets. Key repeats do nothing.
class UiScaleScope : public QWidget {
    Q_OBJECT
public:
    explicit UiScaleScope(QWidget* child, QWidget* parent = nullptr);
    ~UiScaleScope() override;
    QWidget* child() const { return _child; }
    // The zoom-key rule: whether `e` is a zoom key this scope handles (and handles it).
    static bool handleKey(const QKeyEvent* e);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> _child;
};
