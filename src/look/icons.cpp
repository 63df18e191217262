/*
 * Draws an icon by shaping its name as text, which the font's ligatures turn into one glyph.
 * Pixmaps, QIcons and the widget all end in icons::paint, which takes the shaped name from a cache
 * and centres it in the box, or draws a dot when no font could be loaded. The font is registered
 * on first use, and its family and the shaped names live in unlocked statics, so these calls
 * belong on the GUI thread.
 */
#include "look/icons.h"

#include "look/font_file_cache.h"
#include "look/metrics.h"
#include "look/retail_font_files.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace icons {

namespace {
    QString& family()
    {
        static QString f;
        static bool tried = false;
        // Set before loading, so a failed attempt leaves the family empty for the whole run and is
        // not repeated.
        if (!tried) {
            tried = true;
            // Decoded once, then read from the font cache.
            QFile file(QStringLiteral(":/fonts/material-icons-latin-400-normal.woff"));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray sfnt =
                    fontfilecache::sfnt(QStringLiteral("material-icons-400"), file.readAll(),
                                        [](const QByteArray& woff) { return retailfontfiles::sfntFromWoff(woff, {}); });
                // An empty conversion takes -1, the id Qt gives for data it cannot load, so one
                // check covers both failures.
                const int id = sfnt.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(sfnt);
                if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                    f = QFontDatabase::applicationFontFamilies(id).first();
            }
        }
        return f;
    }
}  // namespace

bool available() { return !family().isEmpty(); }

namespace {
    // A name shaped once: the font's ligature tables are long, and shaping the
    // name on every paint cost more than the rest of a small widget's paint.
    struct Shaped {
        QList<QGlyphRun> runs;
        QSizeF box;  // the advance by the line height, as drawText centres it
    };

    const Shaped& shaped(const QString& name, int pixelSize)
    {
        static QHash<QPair<QString, int>, Shaped> cache;
        // Glyph positions depend on the size, so it is in the key; the colour is not, as the pen
        // supplies it at paint time.
        const QPair<QString, int> key{name, pixelSize};
        if (const auto it = cache.constFind(key); it != cache.cend())
            return *it;
        // Clearing or inserting can invalidate references returned earlier, so use each one before
        // the next call.
        if (cache.size() > 2000)
            cache.clear();
        QTextLayout layout(name, font(pixelSize));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        Shaped s;
        s.runs = layout.glyphRuns();
        s.box = QSizeF(line.naturalTextWidth(), line.height());
        return *cache.insert(key, s);
    }
}  // namespace

QFont font(double pixelSize)
{
    QFont f(family());
    // Qt rejects a pixel size of 0 or less: 0.3 rounds to 0 and is raised to 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void paint(QPainter& p, const QRectF& box, const QString& name, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double size = std::min(box.width(), box.height());
    if (available()) {
        // The font's ligatures turn the name into its glyph.
        const Shaped& glyph = shaped(name, std::max(1, int(std::lround(size))));
        p.setPen(colour);
        // The origin is the line's top left: a 24 by 28 glyph box in a 24 by 24 box at 0,0 starts
        // at 0,-2.
        const QPointF origin(box.center().x() - glyph.box.width() / 2, box.center().y() - glyph.box.height() / 2);
        for (const QGlyphRun& run : glyph.runs)
            p.drawGlyphRun(origin, run);
    } else {
        QColor faint = colour;
        faint.setAlphaF(colour.alphaF() * 0.5f);
        p.setPen(Qt::NoPen);
        p.setBrush(faint);
        p.drawEllipse(box.center(), size * 0.18, size * 0.18);
    }
    p.restore();
}

QPixmap pixmap(const QString& name, int pixelSize, const QColor& colour, qreal dpr)
{
    // At dpr 2 a size of 24 allocates 48 by 48 device pixels, while painting still uses 24 by 24
    // coordinates.
    QPixmap pm(QSize(pixelSize, pixelSize) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, QRectF(0, 0, pixelSize, pixelSize), name, colour);
    return pm;
}

QIcon icon(const QString& name, const QColor& colour, int pixelSize)
{
    QIcon i;
    i.addPixmap(pixmap(name, pixelSize, colour, 1.0));
    i.addPixmap(pixmap(name, pixelSize, colour, 2.0));
    return i;
}

}  // namespace icons

IconView::IconView(const QString& name, double size, const QColor& colour, QWidget* parent)
    : QWidget(parent), _name(name), _size(size), _colour(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    // The fixed size is in scaled pixels; _size stays unscaled, so repeated scale changes do not
    // compound.
    look::onLookChanged(this, [this] { setFixedSize(sizeHint()); });
}

void IconView::setIcon(const QString& name)
{
    if (name == _name)
        return;
    _name = name;
    update();
}

void IconView::setColour(const QColor& colour)
{
    if (colour == _colour)
        return;
    _colour = colour;
    update();
}

QSize IconView::sizeHint() const { return look::dpSize(_size, _size); }

void IconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    icons::paint(p, QRectF(rect()), _name, _colour);
}
