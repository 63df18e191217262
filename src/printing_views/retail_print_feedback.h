#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QVariantAnimation;

// The result of a bill print as the retail skin shows it: an animated tick
// over everything that lets taps through, or a "Print failed" dialog.
class RetailPrintFeedback {
public:
    // Shows the tick over the root view (replacing one still shown); returns at once.
    // `where` is a second line such as "on Counter".
    static void success(QWidget* context, std::optional<QString> where = std::nullopt);
    // Removes a tick still shown, then the failure dialog; completes when it is closed.
    static QCoro::Task<> error(QWidget* context, QString message);

    // The tick on screen, if any.
    static QWidget* shownTick();
};

// The tick: a card that pops in, draws its check and a spreading ring, and
// fades out after 1 s, then calls `done`. It ignores the mouse.
class PrintedTick : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1000;

    PrintedTick(std::optional<QString> where, std::function<void()> done, QWidget* parent);
    const std::optional<QString>& where() const { return _where; }

    // v in 0..1: what the card shows at that point of the run.
    struct Frame {
        double opacity, scale, check, ring;
    };
    static Frame frameAt(double v);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QString> _where;
    std::function<void()> _done;
    QVariantAnimation* _c;
};
