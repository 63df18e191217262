#include "printing/printable_text.h"

QString printableField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool lastWasBreak = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        if (control) {
            if (!lastWasBreak && !out.isEmpty())
                out.append(u' ');
            lastWasBreak = true;
            continue;
        }
        lastWasBreak = false;
        out.append(c);
    }
    if (lastWasBreak && out.endsWith(u' '))
        out.chop(1);
    return out;
}
