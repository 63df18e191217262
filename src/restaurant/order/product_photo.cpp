/*
 * Shows product pictures that may arrive after the widget does. The map of picture urls is the
 * shared source: both widgets listen to its changes, ProductPhoto to find and decode its file
 * again, CartItemThumb to create or delete the ProductPhoto inside it. The thumb's size follows
 * from whether that child exists, so refresh() settles the child first and the size after. A url
 * alone is enough for the thumb to appear; until the file can be read, its photo paints the
 * placeholder.
 */
#include "restaurant/order/product_photo.h"

#include "look/metrics.h"
#include "look/shadow.h"
#include "restaurant/model/product_images.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
// Black at 35 % (dark) or 10 % (light), 2 down, blur 6.
BoxShadow thumbShadow(bool dark)
{
    return BoxShadow{QColor(0, 0, 0, dark ? 89 : 26), QPointF(0, look::dp(2)), look::dp(6), 0};
}

// Room kept for the shadow: about two sigmas of its blur, where it has faded
// to a few per cent, so its edge never shows; the gap on the right covers that side.
struct ThumbRoom {
    int left, top, bottom;
};
// The shadow falls 2 lower than the square, so that much room moves from the top to the bottom: at
// a scale of 1 this gives left 7, top 5, bottom 9.
ThumbRoom thumbRoom()
{
    const int m = look::dpi(7);
    const int dy = look::dpi(2);
    return {m, m - dy, m + dy};
}

// The map is keyed by the id's text. A null id and an id without an entry both give nullopt, which
// callers take as having no picture.
std::optional<QString> urlOf(const Json& id)
{
    if (id.is_null())
        return std::nullopt;
    const auto& map = ProductImages::urls().value();
    const auto it = map.constFind(json::textOf(id));
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}
}  // namespace

ProductPhoto::ProductPhoto(Json productId, QColor placeholder, double radius, QWidget* parent)
    : QWidget(parent), _productId(std::move(productId)), _placeholder(placeholder), _radius(radius),
      _fade(new QVariantAnimation(this))
{
    _fade->setDuration(280);
    _fade->setEasingCurve(QEasingCurve::OutCubic);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _opacity = v.toDouble();
        update();
    });
    connect(ProductImages::urls().notifier(), &ObservableNotifier::changed, this, &ProductPhoto::reload);
}

// The decode width follows the widget's width, so a new size reads the file again. The constructor
// reads nothing; the first picture comes with a resize or a change of the url map.
void ProductPhoto::resizeEvent(QResizeEvent*) { reload(); }

void ProductPhoto::reload()
{
    const auto url = urlOf(_productId);
    const auto file = url ? ProductImages::localFile(*url) : std::nullopt;
    // Dropping the picture here also makes the next one count as a first one, so it can fade in
    // again.
    if (!file) {
        _image = QPixmap();
        update();
        return;
    }
    QImageReader reader(*file);
    const int w = ProductImages::decodeWidth(width(), devicePixelRatioF());
    const QSize own = reader.size();
    // Scaling while decoding keeps the proportions: 800 x 600 at w = 200 becomes 200 x 150. The
    // floor of 1 matters for very flat pictures, where the whole-number division would give a
    // height of 0.
    if (own.isValid() && own.width() > 0)
        reader.setScaledSize(QSize(w, qMax(1, own.height() * w / own.width())));
    const QImage img = reader.read();
    // Taken before _image is replaced: a picture that takes the place of another changes without a
    // fade.
    const bool first = _image.isNull();
    _image = img.isNull() ? QPixmap() : QPixmap::fromImage(img);
    if (first && !_image.isNull() && !isVisible())
        _opacity = 1.0;  // ready at once: no fade
    else if (first && !_image.isNull())
        _fade->start();
    update();
}

void ProductPhoto::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(rect(), _radius, _radius);
        p.setClipPath(clip);
    }
    p.fillRect(rect(), _placeholder);
    if (_image.isNull())
        return;
    // Cover: scale to fill, centred, cropped.
    const QSizeF img = _image.size();
    // The larger ratio fills both directions. A 200 x 150 picture in a 100 x 100 box gives k =
    // 0.667, so a 150 x 150 part is shown, starting 25 from the left and 0 from the top.
    const double k = qMax(width() / img.width(), height() / img.height());
    const QSizeF shown(width() / k, height() / k);
    const QRectF source(QPointF((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2), shown);
    // Set after the placeholder is filled, so the fade goes from that colour to the picture.
    p.setOpacity(_opacity);
    p.drawPixmap(QRectF(rect()), _image, source);
}

CartItemThumb::CartItemThumb(Json productId, double size, bool dark, QWidget* parent)
    : QWidget(parent), _productId(std::move(productId)), _size(size), _dark(dark)
{
    connect(ProductImages::urls().notifier(), &ObservableNotifier::changed, this, &CartItemThumb::refresh);
    refresh();
}

void CartItemThumb::refresh()
{
    const bool has = urlOf(_productId).has_value();
    if (has && !_photo) {
        const QColor placeholder = _dark ? QColor(255, 255, 255, 15) : QColor::fromRgba(0xFFF1F2F5);
        // The photo sits one pixel inside the square, leaving the border painted by the thumb
        // uncovered, and its radius is one less so that both curves run alike: 10.2 within 11.2
        // for a size of 40.
        _photo = new ProductPhoto(_productId, placeholder, look::dp(0.28 * _size - 1), this);
        const QRect b = box().toRect();
        _photo->setGeometry(b.adjusted(1, 1, -1, -1));
        // A child added to a parent already on screen stays hidden until it is shown.
        _photo->show();
    } else if (!has && _photo) {
        delete _photo;
        _photo = nullptr;
    }
    updateGeometry();
    // Without a photo this is 0 x 0, so the thumb takes no width in its row.
    setFixedSize(sizeHint());
    update();
}

QSize CartItemThumb::sizeHint() const
{
    if (!_photo)
        return QSize(0, 0);
    const ThumbRoom room = thumbRoom();
    return QSize(room.left + look::dpi(_size) + look::dpi(8), room.top + look::dpi(_size) + room.bottom);
}

QRectF CartItemThumb::box() const
{
    const ThumbRoom room = thumbRoom();
    const int side = look::dpi(_size);
    return QRectF(room.left, room.top, side, side);
}

void CartItemThumb::paintEvent(QPaintEvent*)
{
    if (!_photo)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square = box();
    const double r = 0.28 * square.width();
    shadow::paint(p, square, r, thumbShadow(_dark));
    p.setPen(QPen(_dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 15), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel inset puts the one pixel pen on whole pixels instead of across two.
    p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}
