#pragma once
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class PasscodeRequest;
class QLineEdit;
class QPushButton;
class ResPosScreenState;
class Spinner;
class TableSwap;
class TicketRail;

// The passcode dialog of a guarded change: "Enter Passcode", the message, a
// masked field of four characters at most, "CANCEL" and the red confirm
// button (a spinner while the server checks). A tap outside does not close it.
class PasscodeDialog : public QWidget {
    Q_OBJECT
public:
    PasscodeDialog(PasscodeRequest* request, bool dark, QWidget* parent = nullptr);
    QLineEdit* field() const { return _field; }
    QPushButton* confirmButton() const { return _confirm; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setVerifying(bool on);
    QPointer<PasscodeRequest> _request;
    bool _dark;
    QLineEdit* _field;
    QPushButton* _cancel;
    QPushButton* _confirm;
    Spinner* _spinner;
};

class QLabel;
class RouteFuture;

// The order screen's dialogs, opened above it on its navigator.
namespace orderdialogs {
// The pieces every dialog of the order screen is made of.
QWidget* dialogCard(bool dark);
// Paints that card's face over the whole of `w` (for dialogs that are their own card).
void paintDialogCard(QWidget* w, bool dark);
QLabel* dialogText(const QString& text, double size, int weight, const QColor& colour, QWidget* parent);
QPushButton* dialogButton(const QString& text, quint32 fill, bool filled, QWidget* parent);
QColor dialogTextColour(bool dark);
// The secondary text of a dialog (a message, CANCEL): 4.5:1 on the card in either look.
quint32 dialogMutedArgb(bool dark);
// Pushes `content` as a dialog route over `context`'s navigator (deleted when there is none).
RouteFuture pushDialog(QWidget* context, QWidget* content, bool dismissible, const QString& name);

void showPasscode(QWidget* context, PasscodeRequest* request);
// "Error", the message and "CLOSE"; a tap outside closes it too. Another
// title (red when `redTitle`) and button text where a screen names its own.
QCoro::Task<> showError(QWidget* context, QString message, QString title = QStringLiteral("Error"),
                        QString buttonText = QStringLiteral("CLOSE"), bool redTitle = false);
// "All Tables": open orders and tables in sections; a tile selects its ticket.
QCoro::Task<> showAllTablesPicker(QWidget* context, ResPosScreenState& state, TicketRail& rail);
// "Select Table to Swap": every other ticket, occupied or not.
QCoro::Task<> showSwap(QWidget* context, ResPosScreenState& state, TableSwap& swap);
// One row of "Select Table to Swap": its icon (a glyph of the icon font), the
// ticket name, and the orange "Occupied" chip or a forward arrow.
struct SwapRow {
    QString name;
    QString icon;
    QColor iconColour;
    bool occupied = false;
    bool paidOnline = false;  // an order already paid online: merging into it is asked first
};
// The icon of a ticket name: its channel's, else a motorcycle, a bag or a table.
QString ticketIcon(const QString& name);
// The same list over given rows; a tap closes it and passes the row's index on.
QCoro::Task<> showSwapRows(QWidget* context, QList<SwapRow> rows, std::function<void(int)> pick);
}  // namespace orderdialogs
