#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace corocallback {

namespace detail {
    template <typename R, typename F, typename... A> R runOnCopy(F f, A... args)
    {
        if constexpr (std::is_void_v<typename R::value_type>)
            co_await f(std::move(args)...);
        else
            co_return co_await f(std::move(args)...);
    }
}  // namespace detail

// A coroutine lambda's captures live in the lambda object, not in the frame of
// a call: when the stored lambda is destroyed while a call waits, the call
// reads freed memory when it resumes. `owned(f)` answers a callable whose every
// call runs on its own copy of `f`, kept in that call's frame until it ends.
// Store coroutine lambdas that capture anything through it.
template <typename F> auto owned(F f)
{
    return [f = std::move(f)](auto... args) {
        using R = decltype(f(std::move(args)...));
        return detail::runOnCopy<R, F, decltype(args)...>(f, std::move(args)...);
    };
}

// Where an error nobody handles goes: the application's reporter (a log line
// by default). `context` says what was running.
using Reporter = std::function<void(std::exception_ptr error, const QString& context)>;
void setReporter(Reporter r);
void report(std::exception_ptr error, const QString& context);
inline constexpr const char* kWhileAliveContext = "while handing a result back to a screen";

namespace detail {
    template <typename T> struct IsTask : std::false_type {
    };
    template <typename T> struct IsTask<QCoro::Task<T>> : std::true_type {
    };

    template <typename F> struct ArgOf : ArgOf<decltype(&F::operator())> {
    };
    template <typename C, typename R, typename A> struct ArgOf<R (C::*)(A) const> {
        using type = std::decay_t<A>;
    };
    template <typename C, typename R, typename A> struct ArgOf<R (C::*)(A)> {
        using type = std::decay_t<A>;
    };

    // Calls `f` with the context first when it is a member function; a
    // callable that takes nothing is called without the result.
    template <typename Ctx, typename F, typename... A> decltype(auto) call(Ctx* ctx, F& f, A&&... args)
    {
        if constexpr (std::is_member_function_pointer_v<F>) {
            if constexpr (std::is_invocable_v<F&, Ctx*, A...>)
                return std::invoke(f, ctx, std::forward<A>(args)...);
            else
                return std::invoke(f, ctx);
        } else {
            if constexpr (std::is_invocable_v<F&, A...>)
                return std::invoke(f, std::forward<A>(args)...);
            else
                return std::invoke(f);
        }
    }

    template <typename T> struct Result {
        T value;
    };
    template <> struct Result<void> {
    };

    // Calls `f` and awaits what it answers when that is a task (the next step).
    template <typename Ctx, typename F, typename... A> QCoro::Task<> run(Ctx* ctx, F& f, A... args)
    {
        using R = decltype(call(ctx, f, std::move(args)...));
        if constexpr (IsTask<R>::value) {
            R next = call(ctx, f, std::move(args)...);
            co_await std::move(next);
        } else {
            call(ctx, f, std::move(args)...);
        }
    }

    // Hands an error of the work to `onError` when it takes it (by
    // std::exception_ptr or by its own exception type); true when it did.
    template <typename Ctx, typename OnError>
    QCoro::Task<bool> handOver(Ctx* ctx, OnError& onError, std::exception_ptr e)
    {
        if constexpr (std::is_same_v<OnError, std::nullptr_t>) {
            co_return false;
        } else if constexpr (std::is_invocable_v<OnError&, std::exception_ptr>) {
            QCoro::Task<> next = run(ctx, onError, e);
            co_await std::move(next);
            co_return true;
        } else {
            using E = typename ArgOf<OnError>::type;
            // The object itself, not a copy (a handler of a base type sees the
            // whole error); `e` keeps it alive.
            const E* caught = nullptr;
            try {
                std::rethrow_exception(e);
            } catch (const E& error) {
                caught = &error;
            } catch (...) {
                co_return false;
            }
            QCoro::Task<> next = run(ctx, onError, std::cref(*caught));
            co_await std::move(next);
            co_return true;
        }
    }
}  // namespace detail

// A step that is already over: the answer of a step that has nothing to wait for.
inline QCoro::Task<> done() { co_return; }

// How a screen runs a request off its own state: `work` is the request (it
// takes copies of what it needs and never touches `context`); `onResult` is
// the screen's part, called with the work's result only while `context`
// lives. When it answers a task (the next step), that is awaited too, so a
// chain of steps needs no check of its own. An error of the work goes to
// `onError` while the context lives (it takes std::exception_ptr or the
// exception type it handles), otherwise to the reporter; nothing escapes.
// The answer completes when all is done; it may be awaited or dropped.
// `onResult` and `onError` may be member functions of the context.
template <typename Ctx, typename T, typename OnResult, typename OnError = std::nullptr_t>
QCoro::Task<> whileAlive(Ctx* context, QCoro::Task<T> work, OnResult onResult, OnError onError = nullptr)
{
    static_assert(std::is_base_of_v<QObject, Ctx>, "the context is a QObject");
    QPointer<Ctx> ctx(context);
    std::exception_ptr error;
    std::optional<detail::Result<T>> result;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            result.emplace();
        } else {
            T value = co_await std::move(work);
            result.emplace(detail::Result<T>{std::move(value)});
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!ctx) {
        if (error)
            report(error, QString::fromLatin1(kWhileAliveContext));
        co_return;
    }
    try {
        if (!error) {
            // Tasks named first: GCC 12 destroys a temporary inside a co_await expression twice.
            if constexpr (std::is_void_v<T>) {
                QCoro::Task<> next = detail::run(ctx.data(), onResult);
                co_await std::move(next);
            } else {
                QCoro::Task<> next = detail::run(ctx.data(), onResult, std::move(result->value));
                co_await std::move(next);
            }
            co_return;
        }
        QCoro::Task<bool> handing = detail::handOver(ctx.data(), onError, error);
        if (co_await std::move(handing))
            co_return;
    } catch (...) {
        error = std::current_exception();
    }
    report(error, QString::fromLatin1(kWhileAliveContext));
}

namespace detail {
    template <typename A> auto asTask(A a) -> QCoro::Task<std::decay_t<decltype(std::declval<A&>().await_resume())>>
    {
        co_return co_await a;
    }
}  // namespace detail

// The same for an awaitable that is not a task (a route's result).
template <typename Ctx, typename A, typename OnResult, typename OnError = std::nullptr_t>
requires(!detail::IsTask<A>::value) QCoro::Task<> whileAlive(Ctx* context, A work, OnResult onResult,
                                                             OnError onError = nullptr)
{
    return whileAlive(context, detail::asTask(std::move(work)), std::move(onResult), std::move(onError));
}

}  // namespace corocallback
