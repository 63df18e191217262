#pragma once
#include <QPixmap>
#include <QWidget>

class QTimer;
class QVariantAnimation;
class AppLoader;

// The first screen without a session: the title over an animated backdrop
// for 3 s, then the sign-in screen (or, should a token be stored, the retail
// home on its Home tab).
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandOverMs = 3000;
    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;

    // Tests shorten the hand-over (0 restores 3 s).
    static void setHandOverMsForTest(int ms);
    bool handOverPending() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _checkLoginStatus();
    void _handOver();
    void layoutLoader();
    double columnTop() const;
    QRect movingArea() const;

    QVariantAnimation* _animationController;
    QVariantAnimation* _logoIn;
    QVariantAnimation* _titleIn;
    QTimer* _handOverTimer = nullptr;
    bool _hadToken = false;
    AppLoader* _loader;
    QPixmap _backdrop;  // grid and glows, per size and brightness
    bool _backdropDark = false;
};
