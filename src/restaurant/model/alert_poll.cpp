/*
 * Calls a tick on a timer and keeps the work it starts from overlapping. begin gives out a Turn
 * that holds _busy until it is destroyed, and gives none meanwhile. stop raises _stops, so a Turn
 * from before it is no longer current, even after a restart.
 */
#include "restaurant/model/alert_poll.h"

#include <QTimer>

AlertPoll::AlertPoll(QObject* owner, int intervalMs, std::function<void()> tick)
    : _owner(owner), _tick(std::move(tick)), _defaultMs(intervalMs), _intervalMs(intervalMs)
{
}

bool AlertPoll::start()
{
    if (_running)
        return false;
    _running = true;
    _timer = new QTimer(_owner);
    _timer->setInterval(_intervalMs);
    QObject::connect(_timer.data(), &QTimer::timeout, _owner, [this] { _tick(); });
    _timer->start();
    _tick();
    return true;
}

void AlertPoll::stop()
{
    delete _timer.data();
    _running = false;
    ++_stops;
}

void AlertPoll::setIntervalForTest(int ms)
{
    _intervalMs = ms > 0 ? ms : _defaultMs;
    if (_timer)
        _timer->setInterval(_intervalMs);
}

std::optional<AlertPoll::Turn> AlertPoll::begin()
{
    if (_busy)
        return std::nullopt;
    return Turn(*this);
}

AlertPoll::Turn::Turn(AlertPoll& poll) : _owner(poll._owner), _poll(&poll), _stops(poll._stops) { poll._busy = true; }

AlertPoll::Turn::Turn(Turn&& other) noexcept : _owner(other._owner), _poll(other._poll), _stops(other._stops)
{
    // The moved-from turn lets go of the poll; otherwise its destructor would clear _busy while
    // the new turn still runs.
    other._poll = nullptr;
}

AlertPoll::Turn::~Turn()
{
    // The service may be gone with its poll by the time a reply lands.
    if (_poll && _owner)
        _poll->_busy = false;
}

bool AlertPoll::Turn::current() const { return _owner && _poll && _poll->_stops == _stops; }
