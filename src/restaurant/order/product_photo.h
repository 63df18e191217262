#pragma once
#include "core/json.h"

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

// A product's picture, cropped to fill its box, from the picture folder when
// downloaded, else the placeholder colour. Decoded at the box width (64 to
// 1024 pixels); fades in over 280 ms unless it is ready at once.
class ProductPhoto : public QWidget {
    Q_OBJECT
public:
    ProductPhoto(Json productId, QColor placeholder, double radius = 0, QWidget* parent = nullptr);
    bool hasPicture() const { return !_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void reload();

    Json _productId;
    QColor _placeholder;
    double _radius;
    QPixmap _image;
    double _opacity = 1.0;
    QVariantAnimation* _fade;
};

// The small picture before a cart row: a rounded square with a thin border
// and a soft drop shadow, or nothing at all when the product has no picture.
// The widget keeps room around the square for the visible part of the shadow.
class CartItemThumb : public QWidget {
    Q_OBJECT
public:
    CartItemThumb(Json productId, double size, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The square within the widget, in pixels.
    QRectF box() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    Json _productId;
    double _size;
    bool _dark;
    ProductPhoto* _photo = nullptr;
};
