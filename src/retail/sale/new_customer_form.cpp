/*
 * Shows a small dialog that registers a customer during a sale and selects that customer for it.
 * openNewCustomerForm sizes and shows the dialog, the constructor builds the fields and buttons,
 * and SAVE runs _saveCustomer, a coroutine that waits for the server. On success the new record
 * joins the shared PosScreenState and the form closes; on failure the form stays open with its
 * text and the message appears on the screen beneath. Form, state and screen can each disappear
 * during the wait, so the coroutine reaches them through QPointers once it resumes.
 */
#include "retail/sale/new_customer_form.h"

#include "look/async_guard.h"
#include "look/floating_messages.h"
#include "look/glass_dialog_shell.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "retail/sale/model/pos_screen_state.h"
#include "server/api_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

NewCustomerForm::NewCustomerForm(PosScreenState& state, QWidget* screen, DialogUpdate update, bool dark,
                                 QWidget* parent)
    : QWidget(parent), _s(state), _screen(screen), _update(std::move(update)),
      _clientId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setObjectName(QStringLiteral("NewCustomerForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(look::dpMargins(22, 20, 22, 18));
    v->setSpacing(look::dpi(12));
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(QStringLiteral("person_add"), 24, QColor::fromRgba(retail::kEmerald), this));
    auto* title = new QLabel(QStringLiteral("NEW CUSTOMER"), this);
    title->setFont(look::font(17, 900, 0.8));
    title->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(retail::primaryText(dark).name()));
    head->addWidget(title, 1);
    v->addLayout(head);
    auto field = [&](const QString& caption, const QString& icon) {
        RetailFieldOptions o;
        o.label = caption;
        o.prefixIcon = icon;
        auto* f = new TextField(retailFieldDecoration(dark, o), this);
        v->addWidget(f);
        return f;
    };
    _name = field(QStringLiteral("Customer Name"), QStringLiteral("badge"));
    _name->setObjectName(QStringLiteral("customerName"));
    _mobile = field(QStringLiteral("Mobile Number"), QStringLiteral("phone"));
    _mobile->setObjectName(QStringLiteral("customerMobile"));
    _mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _address = field(QStringLiteral("Village / Address"), QStringLiteral("place"));
    _address->setObjectName(QStringLiteral("customerAddress"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(look::dpi(10));
    auto* cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFont(look::font(13, 800));
    cancel->setFixedHeight(look::dpi(52));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;border:1px solid %2;border-radius:14px;background:transparent;}")
            .arg(retail::primaryText(dark).name(), retailBorderColor(dark).name(QColor::HexArgb)));
    connect(cancel, &QPushButton::clicked, this, [this] { popOnce(this); });
    buttons->addWidget(cancel, 1);
    AsyncActionButton::Options so;
    // The action holds a QPointer instead of `this`, so running it after the form is gone does
    // nothing.
    QPointer<NewCustomerForm> self(this);
    so.action = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->_saveCustomer();
    };
    so.label = QStringLiteral("SAVE");
    so.busyLabel = QStringLiteral("SAVING…");
    so.icon = QStringLiteral("check");
    _save = new AsyncActionButton(so, this);
    _save->setObjectName(QStringLiteral("saveButton"));
    // Stretch 2 against CANCEL's 1 gives SAVE about two thirds of the row.
    buttons->addWidget(_save, 2);
    v->addLayout(buttons);
}

QCoro::Task<> NewCustomerForm::_saveCustomer()
{
    // Taken before the wait, because `this`, _s and _screen may dangle after it. Code below the
    // co_await must use these three and no member directly. The field texts are copied out for the
    // same reason.
    QPointer<NewCustomerForm> self(this);
    QPointer<PosScreenState> st(&_s);
    QPointer<QWidget> screen(_screen);
    const QString name = _name->text().trimmed();
    const QString mobile = _mobile->text().trimmed();
    const QString address = _address->text();
    // A name of blanks only ends here, without a request or a message. Mobile and address may be
    // empty.
    if (name.isEmpty())
        co_return;
    // A second SAVE after a failed one sends the same _clientId, which lets the server recognise
    // the repeat.
    const Json reply = co_await ApiService().createCustomer(name, mobile, address, _clientId);
    // Only the JSON boolean true counts as success; a missing flag or the string "true" takes the
    // failure path.
    if (json::member(reply, "success") == Json(true)) {
        const Json customer = json::member(reply, "customer");
        if (st && st->mounted && customer.is_object()) {
            // The customer enters the list before being selected, so the selected id already has
            // its record. Listeners of changed() still see the previous selection at this point.
            st->customers.push_back(customer);
            Q_EMIT st->changed();
            const QString id = json::textOf(json::member(customer, "id"));
            // The form is tested again because a changed() listener may have closed it. With the
            // form and its callback alive, the selection runs inside _update so the opener can
            // refresh around it; otherwise it is set directly, so cancelling during the wait still
            // selects the customer.
            if (self && self->_update)
                self->_update([st, id] {
                    if (st)
                        st->selectedCustomerId = id;
                });
            else if (st)
                st->selectedCustomerId = id;
        }
        // Reached after any success, even when the reply held no customer object and nothing was
        // added.
        if (self)
            popOnce(self);
        co_return;
    }
    // Needs the sale screen but not the form, so a failure is still reported if the form was
    // closed meanwhile.
    if (!st || !st->mounted || !screen)
        co_return;
    const QString message = json::textOr(json::member(reply, "message"), QString());
    FloatingMessage m;
    m.text = message.isEmpty() ? QStringLiteral("Could not save customer.") : message;
    m.background = QColor::fromRgba(0xFFFF5252);
    m.textColor = Qt::white;
    m.durationMs = 4000;
    FloatingMessages::show(screen, m);
}

NewCustomerForm* openNewCustomerForm(QWidget* context, QWidget* screen, PosScreenState& state,
                                     NewCustomerForm::DialogUpdate update)
{
    Navigator* nav = Navigator::root();
    if (!nav)
        nav = Navigator::of(context);
    // Without a navigator the width counts as 1000, which selects the wide layout: a 420-wide
    // panel. At 600 or less the panel fills the width inside narrower margins.
    const double w = nav ? look::logical(nav->width()) : 1000;
    const bool dark = theme::isDark();
    if (!screen)
        screen = context;
    auto* content = new NewCustomerForm(state, screen, std::move(update), dark);
    auto* shell = new GlassDialogShell(content, dark, w <= 600 ? GlassDialogShell::kFill : 420.0,
                                       w <= 600 ? QMarginsF(16, 24, 16, 24) : QMarginsF(24, 40, 24, 40));
    RetailDialogOptions o;
    o.barrierColor = QColor(0, 0, 0, 115);
    // A click outside the panel must not close it and lose what was typed.
    o.barrierDismissible = false;
    o.fromRight = false;
    showRetailDialog(context, shell, o);
    return content;
}
