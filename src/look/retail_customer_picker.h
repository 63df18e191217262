#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class IconView;

// The walk-in choice as it travels between the sheet and the field.
inline constexpr const char* kRetailWalkIn = "__walk_in__";

// What the customer sheet shows.
struct RetailCustomerSheetSettings {
    bool dark = false;
    Json customers = Json::array();
    std::optional<QString> selectedId;
    QString title = QStringLiteral("SELECT CUSTOMER");
    bool allowWalkIn = false;
    QString walkInLabel = QStringLiteral("Walk-in Customer");
    // When given, the sheet offers NEW: it closes the sheet, then calls this.
    std::function<void()> onAddNew;
};

// Opens the customer sheet over the window of `context`. Completes with a
// customer id, with kRetailWalkIn, or with nothing when the sheet is closed
// without a choice (barrier, close icon, NEW).
QCoro::Task<std::optional<QString>> showRetailCustomerPicker(QWidget* context, RetailCustomerSheetSettings settings);

// The tap field of retail forms that book money against a customer's account:
// shows the chosen customer with the balance and opens the customer sheet.
// It keeps no choice of its own: it reports through `onChanged` and shows
// what its owner passes back.
class CustomerPickerField : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        bool dark = false;
        Json customers = Json::array();
        std::optional<QString> selectedId;
        std::function<void(std::optional<QString>)> onChanged;
        QString placeholder;
        bool allowWalkIn = false;
        QString walkInLabel = QStringLiteral("Walk-in Customer");
        QString title = QStringLiteral("SELECT CUSTOMER");
        std::function<void()> onAddNew;
        // Keeps the height of a chosen customer's three lines while it shows
        // one, so that what stands below does not move after a pick.
        bool steadyHeight = false;
    };

    explicit CustomerPickerField(Settings settings, QWidget* parent = nullptr);
    void setSettings(Settings settings);
    const Settings& settings() const { return _s; }

    // The shown customer, or nothing.
    std::optional<Json> _selected() const;
    // Opens the sheet and reports the choice (what a tap does).
    QCoro::Task<> open();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void _rebuild();

    Settings _s;
    IconView* _person;
    QWidget* _middle = nullptr;
    QVBoxLayout* _middleLay;
    bool _pressed = false;
};
