/*
 * Builds a static panel, an enlarged bold title with an optional wrapped detail line under it,
 * centred vertically by equal stretches above and below.
 */
#include "look/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent), _title(title)
{
    // The title doubles as the object name, so the panel can be looked up by it.
    setObjectName(title);
    auto* lay = new QVBoxLayout(this);
    lay->addStretch();
    auto* t = new QLabel(title, this);
    QFont f = t->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    t->setFont(f);
    t->setAlignment(Qt::AlignCenter);
    lay->addWidget(t);
    if (!detail.isEmpty()) {
        auto* d = new QLabel(detail, this);
        d->setAlignment(Qt::AlignCenter);
        d->setWordWrap(true);
        lay->addWidget(d);
    }
    lay->addStretch();
}
