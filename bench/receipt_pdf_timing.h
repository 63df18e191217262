// The receipt benchmarks' shared PDF timing: the first PDF made in the
// process (fonts not yet loaded), then warm ones, printed as one line.
// BENCH_PDF_ONLY=1 stops a benchmark after its PDF figures, at a fixed date (for
// callgrind: BENCH_PDF_ONLY=1 valgrind --tool=callgrind build/bench/bench_restaurant_receipt);
// BENCH_PDF_WARMUP=1 first does the application's idle warm-up (then waits half a second);
// BENCH_PDF_WARM=<n> sets the number of warm runs; BENCH_PDF_OUT=<dir> also keeps each first PDF there as <tag>.pdf, to compare renders.
#pragma once
#include "platform/pdf_bytes.h"
#include "printing/pdf_page_layout.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace benchpdf {

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

struct Timing {
    double firstMs = 0;
    QList<double> warmMs;
    QByteArray pdf;
};

// Times `make` once cold and `warmRuns` times warm; an empty PDF fails (false).
inline bool time(const char* tag, const char* what, const std::function<QByteArray()>& make, int warmRuns = 20,
                 Timing* out = nullptr)
{
    if (const int runs = qEnvironmentVariableIntValue("BENCH_PDF_WARM"); qEnvironmentVariableIsSet("BENCH_PDF_WARM"))
        warmRuns = runs;
    Timing t;
    QElapsedTimer clock;
    if (qEnvironmentVariableIntValue("BENCH_PDF_WARMUP") != 0) {
        static bool warmed = false;
        if (!warmed) {
            clock.start();
            for (const PdfTextStyle& style : PdfPageLayout::receiptStyles())
                PdfPageLayout::warmUp(style);
            PdfPageLayout::warmUpDocument();
            std::printf("start-up font warm-up: %.1f ms\n", clock.nsecsElapsed() / 1e6);
            warmed = true;
            // In the application the first bill comes well after the idle warm-up.
            QThread::msleep(500);
        }
    }
    clock.start();
    t.pdf = make();
    t.firstMs = clock.nsecsElapsed() / 1e6;
    if (t.pdf.isEmpty())
        return false;
    for (int i = 0; i < warmRuns; ++i) {
        clock.restart();
        if (make().isEmpty())
            return false;
        t.warmMs << clock.nsecsElapsed() / 1e6;
    }
    if (t.warmMs.isEmpty())
        t.warmMs << 0;
    std::printf("%s: first %.1f ms; warm median %.1f ms (min %.1f, max %.1f); %d pages, %lld bytes\n", what, t.firstMs,
                median(t.warmMs), *std::min_element(t.warmMs.begin(), t.warmMs.end()),
                *std::max_element(t.warmMs.begin(), t.warmMs.end()), pdfbytes::pageCount(t.pdf), qint64(t.pdf.size()));
    std::fflush(stdout);
    if (const QString dir = qEnvironmentVariable("BENCH_PDF_OUT"); !dir.isEmpty()) {
        QFile f(QDir(dir).filePath(QString::fromLatin1(tag) + QStringLiteral(".pdf")));
        if (!f.open(QIODevice::WriteOnly) || f.write(t.pdf) != t.pdf.size())
            return false;
    }
    if (out)
        *out = t;
    return true;
}

inline bool pdfOnly() { return qEnvironmentVariableIntValue("BENCH_PDF_ONLY") != 0; }

}  // namespace benchpdf
