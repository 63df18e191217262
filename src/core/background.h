#pragma once
// The process's one worker thread for what the interface thread hands off:
// freeing large values, reading and caching a day's history. The jobs take
// turns, and what they build comes from one heap arena, not one per thread of
// Qt's pool.
#include <QThreadPool>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace background {

QThreadPool* worker();

// Lets go of `value` on the worker: thousands of maps take a while to free.
template <class T>
void release(T&& value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    worker()->start([held = std::move(held)]() mutable { held.reset(); });
}

// The same a moment later, once the frame that follows has been painted: the
// worker's frees would otherwise contend with the painting for the heap.
void afterTheFrame(std::function<void()> job);
template <class T>
void releaseAfterTheFrame(T&& value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    afterTheFrame([held = std::move(held)]() mutable { held.reset(); });
}
// Whether a job handed over is still waiting or running (for tests and benches).
bool busy();

}  // namespace background
