#pragma once

#include <QString>

// Text from outside (names, notes, addresses) on its way into printer output:
// control characters (ESC, GS, CR, NUL, C1 codes, …) could switch a printer's
// mode, cut the paper or open the drawer, so each becomes a plain space and
// runs of them fold into one; directional overrides and isolates are
// dropped (shown_text::clean). Printable Unicode passes as it is.
QString printableField(const QString& text);
