#pragma once
#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace look {

// A label of plain text (never read as markup: names and notes come from
// outside) in the app font at `size` and `weight`, in `colour`.
QLabel* textLabel(const QString& text, double size, int weight, const QColor& colour, QWidget* parent = nullptr);
// A label's text colour.
void setTextColour(QLabel* label, const QColor& colour);

// The text to give a push or tool button so that it shows as written: Qt
// reads a single "&" there as a shortcut marker (hidden, the next letter
// underlined, and an Alt shortcut made of it).
QString caption(const QString& text);

}  // namespace look
