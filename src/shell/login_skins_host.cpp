#include "look/metrics.h"
#include "look/theme.h"
#include "look/ui_scale.h"
#include "shell/login_decorations.h"
#include "shell/login_skins.h"

#include <QApplication>
#include <QPointer>

LoginSkinHost::LoginSkinHost(BodyBuilder buildBody, QWidget* parent)
    : QWidget(parent), _buildBody(std::move(buildBody)), _choice(new LoginSkinChoice(this))
{
    setAutoFillBackground(true);
    connect(_choice, &LoginSkinChoice::changed, this, [this] { rebuild(); });
    // Sizes are fixed when built: a new scale builds the page again. A new
    // brightness only restyles it, so its animations carry on.
    connect(UiScale::value().notifier(), &ObservableNotifier::changed, this, [this] { rebuild(); });
    connect(theme::darkValue().notifier(), &ObservableNotifier::changed, this, [this] { restyle(); });
    rebuild();
    _choice->_loadSkin();
}

bool LoginSkinHost::isDark() const { return theme::isDark(); }

void LoginSkinHost::rebuild()
{
    const bool dark = isDark();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, skinPalette(false, dark).page);
    setPalette(pal);
    LoginSkinPage* old = _page;
    if (!_choice->_skinLoaded) {
        if (old)
            old->deleteLater();
        return;
    }
    const bool retail = _choice->_retailSkin;
    // The field being typed in moves into the new page and keeps the focus
    // there (a zoom key pressed while typing, a skin change).
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && !isAncestorOf(focused))
        focused = nullptr;
    QWidget* body = _buildBody ? _buildBody(retail, dark) : nullptr;
    QWidget* card;
    if (retail) {
        card = new logindeco::ScanBorder(new RetailLoginCard(dark, 460, body), dark);
    } else {
        const SkinPalette s = skinPalette(false, dark);
        card = new RestaurantLoginCard(dark, s.title, s.secondary, 440, body);
    }
    QPointer<LoginSkinChoice> choice(_choice);
    auto onSwitch = [choice, retail] {
        if (!choice)
            return;
        if (retail)
            choice->_chooseRestaurantSkin();
        else
            choice->_chooseRetailSkin();
    };
    _page = new LoginSkinPage(retail, dark, !_choice->_skinChosen, onSwitch, card, this);
    _page->setGeometry(rect());
    _page->show();
    // The old page goes later: the switch that asked for the change may still
    // be on the stack, and the screen's fields have moved into the new body.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    if (focused && _page->isAncestorOf(focused) && focused->isVisibleTo(_page))
        focused->setFocus(Qt::OtherFocusReason);
}

void LoginSkinHost::restyle()
{
    const bool dark = isDark();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, skinPalette(false, dark).page);
    setPalette(pal);
    if (!_page)
        return;
    _page->setDark(dark);
    if (_restyleBody)
        _restyleBody(dark);
}

void LoginSkinHost::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (_page)
        _page->setGeometry(rect());
}
