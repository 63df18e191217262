#pragma once
#include "look/control_areas.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QScrollArea;
class QWidget;
class QTimer;


// One floating message at the foot of the window.
struct FloatingMessage {
    QString text;
    QColor background = QColor::fromRgba(0xFF2C322E);
    QColor textColor = QColor::fromRgba(0xFFEDF2EC);
    bool bold = false;
    // The bar's width in logical pixels; 0 spans the window less its margins.
    int width = 0;
    int durationMs = 4000;
    bool persist = false;  // stays until dismissed or its action is tapped
    QString actionLabel;
    QColor actionColor = Qt::white;
    std::function<void()> onAction;
    // The route of the screen that raised it (set by show()): the message
    // leaves with that screen, waiting or shown.
    QPointer<QWidget> owner;
    bool owned = false;

    // Bold white text on the red accent 0xFFFF5252 for 4 s.
    static FloatingMessage error(const QString& text);
};

// The floating messages of one navigator. A new message waits behind the one
// on screen until that one's time is up or it is dismissed; a caller that
// wants its message at once dismisses the current one first. A message leaves
// with the screen that raised it. It rests at the foot of the window where no
// control of the screen or dialog on top lies (enabled or not: a button
// greyed out while its action runs is aimed at again a moment later), else as
// near the foot as such a place is. A message without an action lets taps
// through to what lies beneath, and so does any message where the window has
// no free place.
class FloatingMessages : public QObject {
    Q_OBJECT
public:
    // A widget with this property true that stands at the foot of the window
    // (a home's bottom bar) keeps its taps: messages float above it.
    static constexpr const char* kFloorProperty = "floatingMessageFloor";
    // A widget with this property true (a figure the cashier reads while
    // scanning, such as a cart's TOTAL) is kept clear of messages as a control is.
    static constexpr const char* kKeepClearProperty = controlareas::kKeepClearProperty;

    // The messages of the navigator showing `context` (the root navigator when
    // `context` is in none); nullptr when there is no navigator at all.
    static FloatingMessages* of(const QWidget* context);
    static void show(const QWidget* context, const FloatingMessage& m);
    // White on red for 6 s: something the operator asked for did not happen.
    static void showRefusal(const QWidget* context, const QString& text);
    static void hideCurrent(const QWidget* context);
    // A progress line shown at once in place of the current message, for `durationMs`.
    static void showInstead(const QWidget* context, const QString& text, int durationMs);
    // Keeps what `area` scrolls clear of the messages: while one covers the
    // foot of the area, its content gets that much more room at the bottom (so
    // all of it can be scrolled above the message), and a focused control in
    // it is scrolled into sight above the message. The content's own
    // contents margins are kept; the room is added to their bottom.
    static void keepClear(QScrollArea* area);

    explicit FloatingMessages(QWidget* host);
    void enqueue(const FloatingMessage& m);
    // Dismisses the message on screen; the next waiting one follows.
    void hideCurrent();
    // Drops every waiting message and the one on screen.
    void clear();

    bool isShowing() const;
    QString currentText() const;
    QStringList waitingTexts() const;
    // The bar on screen (for tests and screenshots).
    QWidget* currentBar() const;
    // Where the bar on screen rests in the navigator (its slide in or out
    // aside); empty when no message is shown.
    QRect currentArea() const;

Q_SIGNALS:
    void currentChanged();
    // The bar on screen was placed again (a new message, a resize, a dialog).
    void placed();

private:
    void showNext();
    void place();
    // Places the bar again when a control has come to lie under it.
    void keepOffControls();
    // Drops the messages of routes closed or replaced.
    void dropLeaving();
    static bool isLeaving(const QWidget* route);
    bool eventFilter(QObject* watched, QEvent* e) override;

    QPointer<QWidget> _host;
    QList<FloatingMessage> _queue;
    QPointer<QWidget> _bar;
    std::optional<FloatingMessage> _current;
    QRect _area;
    // The controls the bar was placed over for want of a free place: the
    // watch places it again only when others come to lie under it.
    QList<QRect> _coveredAtPlace;
    QTimer* _timer;
    QTimer* _watch;
    bool _leaving = false;
};
