#pragma once
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "shell/login_decorations.h"

// The sign-in screen's two looks: the restaurant skin (reds on a fine grid)
// and the retail skin (emerald on a moving aurora). The skin only restyles
// the sign-in screen; it never decides which home opens.

// The stored choice (`login_skin`: "retail" or absent) and its switches. The
// sign-in screen owns one and rebuilds its look whenever changed() fires.
class LoginSkinChoice : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kRetailMessage = "Retail terminal enabled — this is now your permanent login.";

    // `screen` is the sign-in screen: messages show over it, and nothing
    // changes once it is gone.
    explicit LoginSkinChoice(QWidget* screen);

    bool _skinLoaded = false;  // the preference has been read
    bool _retailSkin = false;  // show the retail skin
    bool _skinChosen = false;  // a choice is stored (the restaurant switch hides)

    void _loadSkin();
    QCoro::Task<> _chooseRetailSkin();
    QCoro::Task<> _undoSkinChoice();
    QCoro::Task<> _chooseRestaurantSkin();

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> _screen;
};

// Colours of the two cards.
struct SkinPalette {
    QColor page, title, secondary, accent, pinButton;
};
SkinPalette skinPalette(bool retail, bool dark);

// The restaurant card: a frosted frame with the heading over `body` (the
// controls of the sign-in card, which stay owned by the screen's state).
class RestaurantLoginCard : public QWidget {
    Q_OBJECT
public:
    RestaurantLoginCard(bool dark, const QColor& title, const QColor& secondary, double maxWidth, QWidget* body,
                        QWidget* parent = nullptr);
    bool isDark() const { return _dark; }
    // Restyles the frame and the heading in place (the body restyles itself).
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void drawFrame(QPainter& p);
    bool _dark;
    QWidget* _title;
    logindeco::PaintCache _cache;  // the frame over the blurred page, once per place, size and brightness
};

// The retail card: a glassy gradient over the blurred aurora, with its
// heading, the live dot, the footer and the running scan border.
class RetailLoginCard : public QWidget {
    Q_OBJECT
public:
    // How often the frosted backdrop follows the slow aurora: on every fourth
    // step of its lights, on the same beat, so that it adds no frames of its
    // own. Blurred under the card's wash, a step shows as a few levels at
    // most, and each one draws the card again, fields and all.
    // The card is drawn again only when its glass has changed by more than
    // kBackdropStep levels of a colour channel somewhere since it was last drawn.
    static constexpr int kBackdropMs =
        4 * logindeco::RetailAuroraBackdrop::kFrameMs * logindeco::RetailAuroraBackdrop::kLightsEvery;
    static constexpr int kBackdropStep = 2;
    // The glass is compared and drawn again in blocks of this many of its
    // (small) pixels square.
    static constexpr int kBackdropBlock = 6;
    // How many times the glass was drawn again (for tests and benches).
    int backdropRepaints() const { return _backdropRepaints; }

    RetailLoginCard(bool dark, double maxWidth, QWidget* body, QWidget* parent = nullptr);
    bool isDark() const { return _dark; }
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    // `force`: draw it again even when the glass has hardly changed.
    void refreshBackdrop(bool force = false);
    void drawFrame(QPainter& p);
    void styleTexts();
    bool _dark;
    QWidget* _title;
    QWidget* _status;
    QWidget* _footer;
    QImage _frosted;  // the blurred aurora behind with the card's fill over it, small
    int _backdropRepaints = 0;
    logindeco::PaintCache _cache;
};

// The whole page of a skin around a card. Lays itself out again when the
// window crosses the skin's breakpoint; the card is moved, never rebuilt.
class LoginSkinPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRestaurantWide = 800;
    static constexpr double kRetailWide = 900;
    static constexpr double kRetailTall = 720;

    // `card` is the framed card; `onSwitch` the switch's action; the
    // restaurant page shows its switch only when `showSwitch`.
    LoginSkinPage(bool retail, bool dark, bool showSwitch, std::function<void()> onSwitch, QWidget* card,
                  QWidget* parent = nullptr);

    bool isRetail() const { return _retail; }
    bool isDark() const { return _dark; }
    // Restyles every piece of the page in place: the decorations' drivers,
    // timers and the typewriter go on where they were.
    void setDark(bool dark);
    bool isWide() const { return _wide; }
    // The height of the showcase band above the card in a narrow window (0 when wide).
    int bandHeight() const { return _bandHeight; }
    QWidget* switchWidget() const { return _switch; }
    QWidget* showcase() const { return _showcase; }
    QWidget* card() const { return _card; }
    // Takes the card out (before the page is thrown away on a skin change).
    QWidget* takeCard();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutContent();

    bool _retail;
    bool _dark;
    bool _wide = false;
    bool _laidOut = false;
    int _bandHeight = 0;
    QPointer<QWidget> _card;
    QWidget* _backdrop;
    QWidget* _content = nullptr;
    QWidget* _switch = nullptr;
    QPointer<QWidget> _showcase;
    QPointer<QWidget> _rule;
    QPointer<QWidget> _stage;
};

// The sign-in screen's look around its card: reads the stored choice on
// creation, and builds the page of the chosen skin, again on every change of
// the choice or of the display scale. `buildBody(retail, dark)` gives the
// card's controls for a skin; the screen keeps its fields and moves them into
// each new body, so typed text, the mode and the selection survive a change.
// A change of the theme's brightness restyles the page in place and hands the
// new flag to `restyleBody`, so the decorations' animations carry on.
// Until the choice has been read the host shows an empty page.
class LoginSkinHost : public QWidget {
    Q_OBJECT
public:
    using BodyBuilder = std::function<QWidget*(bool retail, bool dark)>;
    using BodyRestyler = std::function<void(bool dark)>;
    LoginSkinHost(BodyBuilder buildBody, QWidget* parent);
    void setBodyRestyler(BodyRestyler restyle) { _restyleBody = std::move(restyle); }

    LoginSkinChoice* choice() const { return _choice; }
    LoginSkinPage* page() const { return _page; }
    bool isDark() const;
    void rebuild();
    void restyle();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    BodyBuilder _buildBody;
    BodyRestyler _restyleBody;
    LoginSkinChoice* _choice;
    QPointer<LoginSkinPage> _page;
};
