#pragma once
#include <QCoro/QCoroTask>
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

}  // namespace corocallback
