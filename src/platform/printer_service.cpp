/*
 * Turns the paper of a print job into Qt's page layout and cleans names for jobs and files. The
 * functions keep no state, so any printing service can call them in any order.
 */
#include "platform/printer_service.h"


#include <QGuiApplication>
#include <QPageSize>

QPageLayout PdfPageFormat::pageLayout() const
{
    // Millimetres keep fractions of a point that whole-point page sizes would lose
    // (a PDF writer still writes its page boxes in whole points: see PdfPageLayout).
    constexpr double mm = 25.4 / 72.0;
    // 226.77 points times 25.4 / 72 gives 80.0 mm. ExactMatch keeps Qt from swapping in a standard
    // size that is merely close.
    const QPageSize size(QSizeF(width * mm, height * mm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // Portrait leaves width and height as given, even for paper wider than it is tall; Landscape
    // would swap them.
    return QPageLayout(size, QPageLayout::Portrait,
                       QMarginsF(marginLeft * mm, marginTop * mm, marginRight * mm, marginBottom * mm),
                       QPageLayout::Millimeter);
}

QString PrinterService::defaultJobName() { return QStringLiteral("Document"); }

QString PrinterService::safeFileName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        out += safe ? c : QLatin1Char('_');
    }
    // Runs after the replacement: "../a" has become ".._a" and leaves here as "_a".
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    constexpr int kMax = 120;
    if (out.size() > kMax) {
        // Keep the extension when cutting.
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        // A 130-character name ending in ".pdf" keeps its first 116 characters plus the 4 of the
        // extension. An ending over 8 characters, dot included, is cut like the rest.
        const QString ext = dot > 0 && out.size() - dot <= 8 ? out.mid(dot) : QString();
        out = out.left(kMax - ext.size()) + ext;
    }
    bool onlyPunct = true;
    for (const QChar c : out)
        if (c.isLetterOrNumber())
            onlyPunct = false;
    return onlyPunct ? QStringLiteral("document.pdf") : out;
}
