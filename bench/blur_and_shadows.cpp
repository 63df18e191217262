// Blur and shadows: the splash tile's wide shadow made from nothing (exact
// Gaussian against the downscaled one), a shadow whose strength is animated
// over 60 frames, and 60 repaints of a pane with a backdrop blur over a page
// that does not change (hovers on the pane).
//   Run: ninja -C build bench_blur_and_shadows && QT_QPA_PLATFORM=offscreen build/bench/bench_blur_and_shadows
#include "look/backdrop_blur.h"
#include "look/blur.h"
#include "look/shadow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Needs at least one value, since it reads the front and the back. For an even count the median is
// the upper of the two middle values: the 31st of 60.
void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-64s min %8.2f  median %8.2f  max %8.2f ms\n", what, v.front(), v[v.size() / 2], v.back());
}

// The picture under the pane. It depends only on the widget's size, so repeated renderings give
// the blur the same input.
class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0xFF0F766E));
        g.setColorAt(1, QColor(0xFFF3F8F6));
        p.fillRect(rect(), g);
        // The remainders scatter the blocks over the page in a fixed pattern. On the 1280 × 800
        // page block 13 lands at x 481, y 689, inside the strip that the pane covers. The hues run
        // from 0 to 351, so no two blocks share one.
        for (int i = 0; i < 40; ++i)
            p.fillRect(QRect(i * 37 % width(), i * 53 % height(), 60, 30), QColor::fromHsv(i * 9 % 360, 160, 220));
    }
};

// Has no paintEvent of its own: the blur is drawn only when paintNow() is called with a painter,
// which lets main() time it alone.
class Pane : public QWidget {
public:
    using QWidget::QWidget;
    void paintNow(QPainter& p)
    {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 20, 20);
        backdrop::paint(p, this, clip, 20);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QImage target(600, 600, QImage::Format_ARGB32_Premultiplied);
    // The 34 is the blur radius, and the exact blur below repeats it in sigmaForRadius(34); both
    // must change together for the two rows to stay comparable.
    const BoxShadow splash{QColor(229, 48, 59, 115), QPointF(0, 12), 34, 0};

    std::vector<double> fresh, exact;
    for (int r = 0; r < 9; ++r) {
        // Cleared in every round, otherwise only the first would build the shadow and the rest
        // would find it in the process-wide cache.
        QPixmapCache::clear();
        target.fill(Qt::transparent);
        QElapsedTimer t;
        t.start();
        {
            // The block ends the painter before the clock is read, so its closing work is counted.
            QPainter p(&target);
            shadow::paint(p, QRectF(200, 200, 200, 200), 40, splash);
        }
        fresh.push_back(t.nsecsElapsed() / 1e6);
        // The former way: the same nine-patch source blurred exactly.
        QImage src(2 * (40 + 2 * 60 + 1) + 2, 2 * (40 + 2 * 60 + 1) + 2, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is filled first.
        src.fill(Qt::transparent);
        // Restarted after the image is made, so only the blur counts. The side is 2 × (40 + 120 +
        // 1) + 2 = 324 pixels.
        t.restart();
        (void)blur::gaussianExact(src, blur::sigmaForRadius(34));
        exact.push_back(t.nsecsElapsed() / 1e6);
    }
    print("splash shadow from an empty cache (downscaled blur)", fresh);
    print("the same shadow's blur made exactly (former)", exact);

    std::vector<double> animated, formerAnimated;
    // Cleared once before the loop, so frame 0 starts with nothing; a later frame finds what the
    // repeat of the frame before it left behind.
    QPixmapCache::clear();
    for (int f = 0; f < 60; ++f) {
        BoxShadow s = splash;
        // The strength climbs evenly from 0.2: frame 30 has 0.45 and frame 59 about 0.69, so no
        // two frames share a colour.
        s.color.setAlphaF(0.2 + 0.5 * f / 60.0);
        QElapsedTimer t;
        t.start();
        {
            QPainter p(&target);
            shadow::paint(p, QRectF(200, 200, 200, 200), 40, s);
        }
        animated.push_back(t.nsecsElapsed() / 1e6);
        // Former: a cache keyed on the colour missed on every frame.
        QPixmapCache::clear();
        t.restart();
        {
            QPainter p(&target);
            shadow::paint(p, QRectF(200, 200, 200, 200), 40, s);
        }
        formerAnimated.push_back(t.nsecsElapsed() / 1e6);
    }
    print("shadow with an animated strength, one frame", animated);
    print("the same frame with a cache miss (as every frame before)", formerAnimated);

    Page page;
    page.resize(1280, 800);
    auto* pane = new Pane(&page);
    // Spans the full width along the bottom edge, as 680 + 120 is the page's height of 800.
    pane->setGeometry(0, 680, 1280, 120);
    page.show();
    QImage out(pane->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> hovers, formerHovers;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        {
            // Paints to an image of the pane's size, so no window update is mixed into the time.
            QPainter p(&out);
            pane->paintNow(p);
        }
        hovers.push_back(t.nsecsElapsed() / 1e6);
        // Straight after the pane's repaint, over the same unchanged page, so both rows measure
        // the same picture.
        t.restart();
        (void)blur::gaussian(backdrop::beneath(pane), 20);
        formerHovers.push_back(t.nsecsElapsed() / 1e6);
    }
    print("backdrop blur under a 1280x120 bar, one repaint", hovers);
    print("former: render beneath at full size and blur, every repaint", formerHovers);
    return 0;
}
