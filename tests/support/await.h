#pragma once
#include <QCoro/QCoroTask>

// Runs a task to its end on the test's event loop.
template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }
