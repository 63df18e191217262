#pragma once
#include <QWidget>

// The narrow layout's quick bar, shown in the top bar in place of the title:
// two chips of equal width, "Tables" and "Categories". A chip narrower than
// 96 shows its glyph only.
class MobileQuickBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChipHeight = 42;
    static constexpr int kLabelMinWidth = 96;

    explicit MobileQuickBar(QWidget* parent = nullptr);

    // The chip rectangles: 0 "Tables", 1 "Categories".
    QRectF chipRect(int index) const;
    bool showsLabels() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tablesRequested();
    void categoriesRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int _pressed = -1;
};
