#pragma once
#include <QString>

// Text fit to show or print: names and notes typed at the till or arriving
// from the server or a peer pass here before the cart, the board, the
// receipt or the KOT show them.
namespace shown_text {

// The longest note and name shown or printed; a longer one is cut ("…").
constexpr qsizetype kMaxNoteChars = 200;
constexpr qsizetype kMaxNameChars = 120;

// Control characters (ESC, CR, NUL, C1 codes, line and paragraph separators)
// become one space, runs of them folded and none at the ends; directional
// formatting (embeddings, overrides, isolates, marks: U+061C, U+200E/F,
// U+202A–U+202E, U+2066–U+2069) is dropped, so "EVIL" never reads as
// "LIVE". Every other character, Devanagari with its signs included, stays.
QString clean(const QString& text);
// clean, then at most `maxChars` characters: a longer text is cut at a
// character boundary (never inside a conjunct or a surrogate pair) and ends in "…".
QString fit(const QString& text, qsizetype maxChars);
inline QString note(const QString& text) { return fit(text, kMaxNoteChars); }
inline QString name(const QString& text) { return fit(text, kMaxNameChars); }

}  // namespace shown_text
