#include "platform/process_heap.h"
#include "support/test_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
#if defined(__GLIBC__)
// How many heaps (arenas) the allocator has made so far.
int processHeapCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const std::string xml(text, size);
    std::free(text);
    int count = 0;
    for (size_t at = xml.find("<heap nr="); at != std::string::npos; at = xml.find("<heap nr=", at + 1))
        ++count;
    return count;
}
#endif
}  // namespace

class ProcessHeapTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each thread allocates from a heap of its own, so the background worker's
    // catalogue never holds the lock the interface thread needs. That must
    // not make memory grow: a thread that ends hands its heap to the next one
    // made, and a thread that makes and frees a catalogue's worth of small
    // blocks again and again reuses the same memory.
    void heapsAreReusedAcrossThreadsAndReloads()
    {
#if !defined(__GLIBC__)
        QSKIP("glibc's allocator only");
#else
        processheap::keepLargeBuffers();
        const auto reload = [] {
            std::vector<std::string*> blocks;
            blocks.reserve(200'000);
            for (int i = 0; i < 200'000; ++i)
                blocks.push_back(new std::string(40 + i % 24, 'x'));
            for (std::string* b : blocks)
                delete b;
        };
        std::thread(reload).join();
        const int heaps = processHeapCount();
        QVERIFY(heaps >= 1);
        for (int i = 0; i < 4; ++i)
            std::thread(reload).join();
        QCOMPARE(processHeapCount(), heaps);

        size_t firstArena = 0, lastArena = 0;
        std::thread([&] {
            reload();
            firstArena = mallinfo2().arena;
            for (int i = 0; i < 4; ++i)
                reload();
            lastArena = mallinfo2().arena;
        }).join();
        QVERIFY2(lastArena <= firstArena + 4u * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 -> %2 bytes").arg(firstArena).arg(lastArena)));
#endif
    }

    // Giving pages back locks every heap, the interface thread's too: it
    // waits while a cashier is at the keys and the worker has work.
    void freePagesGoBackOnlyWhenTheTillIsQuiet()
    {
#if !defined(__GLIBC__)
        QSKIP("glibc's allocator only");
#else
        QThreadPool worker;
        worker.setMaxThreadCount(1);
        std::atomic_int releases{0};
        QElapsedTimer sinceKey;
        std::atomic<qint64> releasedAfterKeyMs{-1};
        processheap::ReleaseTiming timing;
        timing.checkMs = 10;
        timing.quietMs = 300;
        timing.slackBytes = 0;
        timing.released = [&] {
            releasedAfterKeyMs = sinceKey.elapsed();
            ++releases;
        };
        processheap::releaseFreePagesFromTimeToTime(&worker, timing);
        // Free pages to give back, so only the gate decides.
        std::vector<std::string*> blocks;
        for (int i = 0; i < 100'000; ++i)
            blocks.push_back(new std::string(100, 'x'));
        for (std::string* b : blocks)
            delete b;

        QObject target;
        QElapsedTimer typing;
        typing.start();
        sinceKey.start();
        while (typing.elapsed() < 900) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
            QCoreApplication::sendEvent(&target, &key);
            sinceKey.restart();
            QTest::qWait(40);
        }
        // Nothing while typing, nor while the worker is busy after it.
        std::atomic_bool hold{true};
        worker.start([&] {
            while (hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        QTest::qWait(500);
        const int whileBusy = releases;
        hold = false;
        QTRY_VERIFY_WITH_TIMEOUT(releases > 0, 5000);
        worker.waitForDone();
        QCOMPARE(whileBusy, 0);
        QVERIFY2(releasedAfterKeyMs >= timing.quietMs, qPrintable(QString::number(releasedAfterKeyMs)));
#endif
    }

    // What a sale frees is taken again by the next: given back during every
    // quiet spell, the next sale faulted it all in again. After the first
    // release only a heap that has since doubled is given back.
    void freePagesGoBackAgainOnlyOnceTheHeapsDoubled()
    {
#if !defined(__GLIBC__)
        QSKIP("glibc's allocator only");
#else
        if (mallinfo2().arena == 0)
            QSKIP("the allocator reports no heap (a sanitizer's)");
        QThreadPool worker;
        worker.setMaxThreadCount(1);
        std::atomic_int releases{0};
        processheap::ReleaseTiming timing;
        timing.checkMs = 10;
        timing.quietMs = 0;
        timing.slackBytes = 0;
        timing.released = [&] { ++releases; };
        processheap::releaseFreePagesFromTimeToTime(&worker, timing);
        QTRY_COMPARE_WITH_TIMEOUT(releases.load(), 1, 5000);

        // Makes `bytes` in small blocks and frees them; with `pinned`, a block
        // made after them stays in use, so what is freed lies beneath it rather
        // than at the heap's top (which the allocator hands back by itself).
        const auto churn = [](size_t bytes, bool pinned) {
            std::vector<std::string*> blocks;
            for (size_t made = 0; made < bytes; made += 4096)
                blocks.push_back(new std::string(4000, 'x'));
            auto pin = pinned ? std::make_unique<std::string>(4000, 'x') : nullptr;
            for (std::string* b : blocks)
                delete b;
            return pin;
        };
        // A sale's worth made and freed again and again, well under what the heaps hold.
        const size_t heaps = mallinfo2().arena;
        for (int i = 0; i < 20; ++i) {
            churn(heaps / 8, false);
            QTest::qWait(15);
        }
        QCOMPARE(releases.load(), 1);

        // Three times what the heaps held, freed: given back once more.
        const auto pin = churn(3 * heaps, true);
        QTRY_COMPARE_WITH_TIMEOUT(releases.load(), 2, 5000);
        QTest::qWait(200);
        QCOMPARE(releases.load(), 2);
        worker.waitForDone();
#endif
    }
};

POS_TEST_CLASS(ProcessHeapTest)
#include "test_process_heap.moc"
