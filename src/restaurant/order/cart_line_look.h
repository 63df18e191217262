#pragma once
#include "core/json.h"

#include <QColor>
#include <QList>
#include <QString>

// One chip under a cart line's name: its text, colour and glyph.
struct CartLineChip {
    QString text;
    quint32 colour = 0;
    QString glyph;
    bool operator==(const CartLineChip& o) const { return text == o.text && colour == o.colour && glyph == o.glyph; }
};

// The cart lines' colours and chips, shared by the live cart, its rows and the cart sheet.
namespace livecart {
constexpr quint32 kAccent = 0xFFE5303B;
constexpr quint32 kGreen = 0xFF12B76A;
constexpr quint32 kAmber = 0xFFE08700;

QColor ink(bool dark);
QColor muted(bool dark);
QColor darkened(QColor c, double by);

// The variant shown for a line ("variant", else "size"), empty for the
// stand-in values "base", "standalone" and "combo deal".
QString shownVariant(const Json& line);
// The note chips of a notes text: "no …" without, "extra …" extra, else a note.
QList<CartLineChip> _extraChips(const QString& notes);
// A line's chips in order: variant, kitchen, notes.
QList<CartLineChip> chipsOf(const Json& line);
// The header colour of a ticket: its channel's brand colour, else the accent red.
quint32 headerColour(const QString& ticket);
// The header glyph of a ticket: the channel's, else by its name.
QString headerGlyph(const QString& ticket);
}  // namespace livecart
