#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

// Decoding a cached catalogue text: on the UI thread up to 300,000
// characters, on the one background worker above. Nothing for text that is
// not a JSON object.
namespace catalogue_decode {
constexpr qsizetype kWorkerAbove = 300'000;
// UTF-16 characters of a UTF-8 text, without converting it.
qsizetype characterCount(const QByteArray& utf8);
QCoro::Task<std::optional<Json>> decode(QByteArray text);
// Tests: whether the last decode ran on the worker.
bool lastRanOnWorker();
}  // namespace catalogue_decode
