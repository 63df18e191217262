#pragma once
// The process's one worker thread for what the interface thread hands off:
// freeing large values, reading and caching a day's history, reading a
// catalogue, writing the catalogue cache and the vault's mirror. It runs below
// the interface thread's priority. The jobs take turns, and what they build
// comes from this thread's own heap, not the interface's. Qt's pool is
// left to Qt: its painting hands large fills to the pool's threads and waits
// for them, so a job there holds up a frame. (The preference store writes its
// file on a thread of its own.)
#include <QThreadPool>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace background {

QThreadPool* worker();

// Runs `job` on the worker a moment later, once the frame that follows has
// been painted: the worker's frees would otherwise contend with the painting
// for the heap.
void afterTheFrame(std::function<void()> job);
// Whether a job handed over is still waiting or running (for benches).
bool busy();

enum class When { Now, AfterTheFrame };

// Lets go of a shared value on the worker when this is its last owner
// (freeing 50,000 products takes tens of milliseconds); a value still shared
// is just let go here.
void release(std::shared_ptr<const void> value, When when = When::Now);

template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

// Lets go of `value` (handed over with std::move) on the worker.
template <class T>
    requires(!std::is_lvalue_reference_v<T> && !IsShared<std::decay_t<T>>::value)
void release(T&& value, When when = When::Now)
{
    release(std::make_shared<const std::decay_t<T>>(std::forward<T>(value)), when);
}

}  // namespace background
