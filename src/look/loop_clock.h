#pragma once
#include <QElapsedTimer>
#include <QObject>

// The clock of a looping decoration (a breathing dot, a turning ring, a
// drifting backdrop). Every running clock ticks from one process-wide beat,
// so the loops on screen repaint in the same frame and the process sleeps
// between beats; a clock ticks on every `everyBeats`-th beat, all of them on
// the same beats, and the process wakes only on beats some running clock
// ticks on. Elapsed time counts only while the clock runs.
class LoopClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kBeatMs = 50;  // 20 frames a second: smooth enough for slow loops
    // Slow or small loops (a breath, a turning ring, a drifting light): 10 frames a second.
    static constexpr int kSlowFrameMs = 100;

    explicit LoopClock(QObject* parent = nullptr, int everyBeats = 1);
    ~LoopClock() override;

    // Runs on from where it stood; a second call does nothing.
    void start();
    // Stops; the elapsed time stays where it is.
    void pause();
    // Back to 0, stopped.
    void reset();
    // Jumps to `ms`, running on from there if it ran.
    void setElapsedMs(qint64 ms);
    bool isRunning() const { return _running; }
    qint64 elapsedMs() const;
    // The place in a loop of `periodMs`, 0..1.
    double phase(int periodMs) const;
    int everyBeats() const { return _every; }
    // How many beats the common beat has given so far (while a clock ticks, the number of this beat).
    static quint64 beats();

Q_SIGNALS:
    void ticked();

private:
    int _every;
    bool _running = false;
    qint64 _before = 0;  // elapsed before the last start
    QElapsedTimer _since;
};
