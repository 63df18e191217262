#pragma once
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

// Material icons drawn from the bundled icon font by name ("person",
// "point_of_sale"). Without the font an icon is drawn as a faint dot, so a
// missing font never shows a stray word.
namespace icons {
bool available();
QFont font(double pixelSize);
void paint(QPainter& p, const QRectF& box, const QString& name, const QColor& colour);
QPixmap pixmap(const QString& name, int pixelSize, const QColor& colour, qreal dpr = 1.0);
QIcon icon(const QString& name, const QColor& colour, int pixelSize = 24);
}  // namespace icons

// A painted icon of a design size (scaled with the display scale).
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(const QString& name, double size, const QColor& colour, QWidget* parent = nullptr);
    void setIcon(const QString& name);
    void setColour(const QColor& colour);
    QString iconName() const { return _name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _name;
    double _size;
    QColor _colour;
};
