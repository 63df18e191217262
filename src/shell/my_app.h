#pragma once
#include "shell/first_screen.h"

#include <QMainWindow>
#include <QPalette>
#include <QPointer>

class Navigator;
class QTimer;
class QVariantAnimation;

// The root view: the window and its title, the light or dark theme (changes
// animated over 200 ms), the fixed text scale, Escape leaving full screen,
// and the display-scale scope around the navigator that shows every screen.
class MyApp : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Quillfern POS";

    explicit MyApp(const FirstScreen& first, QWidget* parent = nullptr);
    Navigator* navigator() const { return _navigator; }
    const FirstScreen& firstScreen() const { return _first; }
    // Shows the window on its screen's available area, at the operator's last
    // place when it still fits, and keeps its place from then on.
    void showPlaced();

protected:
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void applyTheme(bool animate);
    void keepPlacement();
    void showWriteTrouble();

    const FirstScreen _first;
    Navigator* _navigator;
    QPointer<QVariantAnimation> _themeAnim;
    QString _writeTroubleShown;         // the write trouble last put before the cashier
    QTimer* _placementTimer = nullptr;  // set once placed: saves the place a moment after it changes
};
