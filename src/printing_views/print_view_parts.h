#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

class Spinner;

// Small pieces the printing dialogs share, all in the retail look.
namespace printviews {

QColor text(bool dark);
QColor muted(bool dark);
QColor cardFill(bool dark);
QColor dialogFill(bool dark);

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent, bool wrap = false);
// A small caption in capitals, with an icon before it when given.
QWidget* caption(const QString& text, const QString& icon, bool dark, QWidget* parent);
// A rounded card (fill and border of the retail look) holding `content`'s layout.
QWidget* card(bool dark, QWidget* parent, const QString& objectName = QString());
// An icon button; its tooltip and accessible name are `tip`.
QToolButton* iconButton(const QString& icon, const QColor& colour, const QString& tip, QWidget* parent,
                        double size = 22);
// A flat text button in `colour`.
QPushButton* textButton(const QString& text, const QColor& colour, QWidget* parent);
// A bordered button with an icon; a filled one when `filled`.
QPushButton* actionButton(const QString& text, const QString& icon, const QColor& colour, bool filled, bool dark,
                          QWidget* parent);

// An on/off switch in the accent colour.
class ToggleSwitch : public QAbstractButton {
public:
    ToggleSwitch(const QColor& accent, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _accent;
};

}  // namespace printviews
