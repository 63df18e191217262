#pragma once
#include <QObject>

class QTimer;

// A text caret blinks while someone works the till and rests, shown and
// still, once no key, press or touch came for `quietMs`: an idle till then
// repaints no caret at all. The next key, press or touch brings the blink back.
class CaretRest : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuietMs = 10000;

    // Watches the application's input while it lives.
    explicit CaretRest(QObject* parent, int quietMs = kQuietMs);
    ~CaretRest() override;

    bool resting() const { return _resting; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _rest();
    void _wake();

    QTimer* _quiet;
    int _flashTime;  // the platform's, restored on input
    bool _resting = false;
};
