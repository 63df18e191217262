#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

// A tap-outside group: calls `onOutside` when a mouse press lands outside
// every widget of the group (through an application event filter). It lives
// as long as its owner.
class TapOutside : public QObject {
    Q_OBJECT
public:
    static TapOutside* watch(QObject* owner, const QList<QWidget*>& group, std::function<void()> onOutside);
    void add(QWidget* w);
    bool contains(const QWidget* w) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TapOutside(QObject* owner, std::function<void()> onOutside);
    QList<QPointer<QWidget>> _group;
    std::function<void()> _onOutside;
    quint64 _lastTimestamp = 0;
    QPointF _lastGlobal;
};
