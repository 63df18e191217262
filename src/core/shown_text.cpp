/*
 * Strips control and directional characters from text in one pass and, in fit, shortens the result
 * at a grapheme boundary.
 */
#include "core/shown_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace shown_text {

namespace {
    bool shownTextIsControl(char16_t u)
    {
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    }
    bool shownTextIsDirectional(char16_t u)
    {
        return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
            (u >= 0x2066 && u <= 0x2069);
    }
}  // namespace

QString clean(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool lastWasBreak = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Skipping leaves lastWasBreak alone, so control characters on both sides of a dropped
        // mark still fold into one space.
        if (shownTextIsDirectional(u))
            continue;
        if (shownTextIsControl(u)) {
            if (!lastWasBreak && !out.isEmpty())
                out.append(u' ');
            lastWasBreak = true;
            continue;
        }
        lastWasBreak = false;
        out.append(c);
    }
    // Removes just the space written for a closing control run; spaces of the text itself stay.
    if (lastWasBreak && out.endsWith(u' '))
        out.chop(1);
    return out;
}

QString fit(const QString& text, qsizetype maxChars)
{
    QString out = clean(text);
    if (out.size() <= maxChars)
        return out;
    const QChar ellipsis(0x2026);
    // One place is kept for the ellipsis: a limit of 200 leaves 199.
    const qsizetype room = std::max<qsizetype>(0, maxChars - 1);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, out);
    graphemes.setPosition(room);
    qsizetype cut = room;
    if (!graphemes.isAtBoundary())
        cut = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
    out.truncate(cut);
    // Spaces before the cut go, so the ellipsis joins the last word.
    while (out.endsWith(u' '))
        out.chop(1);
    return out + ellipsis;
}

}  // namespace shown_text
