#include "retail/sale/model/catalogue_decode.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

namespace catalogue_decode {
namespace {
    std::atomic<bool> onWorker{false};

    std::optional<Json> parseObject(const QByteArray& text)
    {
        auto v = json::parse(text);
        if (!v || !v->is_object())
            return std::nullopt;
        return v;
    }
}  // namespace

qsizetype characterCount(const QByteArray& utf8)
{
    qsizetype n = 0;
    for (const char ch : utf8) {
        const auto b = uchar(ch);
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;  // four-byte sequences are two UTF-16 units
    }
    return n;
}

QCoro::Task<std::optional<Json>> decode(QByteArray text)
{
    if (characterCount(text) <= kWorkerAbove) {
        onWorker = false;
        co_return parseObject(text);
    }
    auto future = QtConcurrent::run([text] {
        onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        return parseObject(text);
    });
    co_return co_await future;
}

bool lastRanOnWorker() { return onWorker; }

}  // namespace catalogue_decode
