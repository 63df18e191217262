#pragma once
#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>

// A linear gradient placed by alignments of its box: (-1, -1) is the top-left
// corner, (1, 1) the bottom-right; the colours spread evenly unless stops are given.
struct LinearGradient {
    QPointF begin{-1, -1};
    QPointF end{1, 1};
    QList<QColor> colors;
    QList<double> stops;

    static LinearGradient diagonal(const QList<QColor>& colors) { return {{-1, -1}, {1, 1}, colors, {}}; }
    static LinearGradient vertical(const QList<QColor>& colors) { return {{0, -1}, {0, 1}, colors, {}}; }
    static LinearGradient horizontal(const QList<QColor>& colors) { return {{-1, 0}, {1, 0}, colors, {}}; }

    QLinearGradient toQt(const QRectF& box) const;
};
