/*
 * Hands printer-bound text to the shared cleaner and adds no rule of its own.
 */
#include "printing/printable_text.h"

#include "core/shown_text.h"

QString printableField(const QString& text) { return shown_text::clean(text); }
