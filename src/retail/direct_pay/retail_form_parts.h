#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <utility>

class QLabel;
class QScrollArea;
class QStackedLayout;
class TextField;

// Pieces shared by the retail money forms (Direct Pay and Cash Out).
namespace retail_form {

inline constexpr quint32 kGreen = 0xFF10B981;
inline constexpr quint32 kDeepGreen = 0xFF059669;
inline constexpr quint32 kRose = 0xFFF43F5E;
inline constexpr quint32 kDeepRose = 0xFFBE123C;
inline constexpr quint32 kRedAccent = 0xFFFF5252;
inline constexpr quint32 kOrangeAccent = 0xFFFFAB40;
inline constexpr quint32 kDoneGreen = 0xFF4CAF50;

QColor primaryText(bool dark);
QColor secondaryText(bool dark);

// A section caption: green, heaviest weight, spaced letters.
QLabel* caption(const QString& text, double size, double spacing, QWidget* parent);
// A plain label in a size, weight and colour.
QLabel* label(const QString& text, double size, int weight, const QColor& colour, QWidget* parent, double spacing = 0);
void recolour(QLabel* label, const QColor& colour);

// A one-line retail text field with an icon before the text.
TextField* field(bool dark, const QString& hint, const QString& icon, QWidget* parent);
// Restyles a field's text and icon.
void styleField(TextField* f, bool dark, double textSize, int weight, const QColor& textColour, double iconSize,
                const QColor& iconColour);

// The frame of a money form: the glass background filling `screen`, and two
// stacked pages, the loader (index 0) and a see-through scroll view (index 1).
struct FormFrame {
    QWidget* background;
    QWidget* host;
    QStackedLayout* pages;
    QScrollArea* scroll;
};
FormFrame buildFrame(QWidget* screen, bool dark);

// The blocks of a money form. Side by side on a wide window, in two
// columns, so that what is booked and the button that books it are in
// sight together; one below the other in the order they were added
// otherwise.
class FormColumns : public QWidget {
public:
    // A window at least this wide (design pixels) shows the two columns.
    static constexpr double kSideBySideFrom = 820;
    static bool sideBySideAt(double logicalWidth) { return logicalWidth >= kSideBySideFrom; }

    // `gap`: between blocks and between the columns, in design pixels.
    FormColumns(double gap, QWidget* parent = nullptr);
    // Adds a block at the foot of a column (0 left, 1 right).
    void add(QWidget* block, int column);
    void setSideBySide(bool on);
    bool sideBySide() const { return _sideBySide; }

private:
    void arrange();

    QList<std::pair<QWidget*, int>> _blocks;
    double _gap;
    bool _sideBySide = false;
};

// A bold floating message over `screen` for 4 s.
void toast(QWidget* screen, const QString& message, const QColor& background, const QColor& text);

}  // namespace retail_form
