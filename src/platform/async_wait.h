#pragma once
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

// A one-shot signal a coroutine can wait on.
class Latch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void fire() { Q_EMIT fired(); }
Q_SIGNALS:
    void fired();
};

namespace asyncwait {

namespace detail {
    template <typename T> struct Outcome {
        std::optional<T> value;
        QPointer<Latch> latch;
    };

    template <typename T> QCoro::Task<> feed(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
    {
        T v = co_await std::move(task);
        out->value = std::move(v);
        if (out->latch)
            out->latch->fire();
    }
}  // namespace detail

// Awaits `task` for at most `timeout`; nothing when the time is up. A late
// result is dropped: the task itself runs on to its end.
template <typename T> QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, std::chrono::milliseconds timeout)
{
    auto out = std::make_shared<detail::Outcome<T>>();
    Latch latch;
    out->latch = &latch;
    detail::feed(std::move(task), out);  // runs detached
    if (!out->value)
        co_await qCoro(&latch, &Latch::fired, timeout);
    co_return out->value;
}

}  // namespace asyncwait
