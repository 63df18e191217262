#pragma once
#include <QImage>
#include <QWidget>

// The retail screens' background: a vertical three-colour gradient with four
// soft colour blobs. It paints from a cached image of its own, so changes of
// the content above do not repaint it. It fills its parent, following its
// size, and lets pointer input pass through.
class RetailGlassBackground : public QWidget {
    Q_OBJECT
public:
    explicit RetailGlassBackground(bool dark, QWidget* parent = nullptr);
    void setDark(bool dark);
    bool isDark() const { return _dark; }
    // The picture of a box of `size` (device pixels).
    static QImage render(const QSize& size, bool dark, qreal dpr = 1.0);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool _dark;
    QImage _cache;
};
