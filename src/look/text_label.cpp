/*
 * Builds plain-text labels, recolours them through their palette and escapes button captions.
 */
#include "look/text_label.h"

#include "look/metrics.h"

#include <QLabel>

namespace look {

QLabel* textLabel(const QString& text, double size, int weight, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font(size, weight));
    setTextColour(l, colour);
    return l;
}

void setTextColour(QLabel* label, const QColor& colour)
{
    // Starting from the label's own palette leaves its other roles as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

QString caption(const QString& text)
{
    QString out = text;
    // "A & B" becomes "A && B", shown with one ampersand.
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

}  // namespace look
