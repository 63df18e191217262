/*
 * Blurs images with a Gaussian split into a horizontal and a vertical pass, which costs two short
 * sums per pixel instead of one over a square. gaussianExact() works at full size with integer
 * weights from kernel(); gaussian() shrinks the image first when sigma is 3 or more, blurs the
 * small copy with a sigma reduced to match and stretches it back. Sigma is counted in pixels of
 * the image given, not in logical units.
 */
#include "look/blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace blur {

namespace {
    std::vector<int> kernel(double sigma)
    {
        // Three sigmas on either side hold nearly all the weight: sigma 2 gives r = 6 and 13
        // weights. Sigma must be above 0, which gaussianExact() ensures.
        const int r = std::max(1, int(std::ceil(sigma * 3.0)));
        std::vector<double> k(size_t(2 * r + 1));
        double sum = 0;
        for (int i = -r; i <= r; ++i) {
            const double v = std::exp(-(i * i) / (2.0 * sigma * sigma));
            k[size_t(i + r)] = v;
            sum += v;
        }
        // Fixed point (16 bits) keeps the inner loop in integers.
        std::vector<int> out(k.size());
        for (size_t i = 0; i < k.size(); ++i)
            out[i] = int(std::lround(k[i] / sum * 65536.0));
        return out;
    }

    // One pass along rows (horizontal) of `src` into `dst`; edges repeat the border pixel.
    void pass(const QImage& src, QImage& dst, const std::vector<int>& k, bool horizontal)
    {
        const int w = src.width();
        const int h = src.height();
        const int r = int(k.size() / 2);
        const int lines = horizontal ? h : w;
        const int length = horizontal ? w : h;
        std::vector<quint32> line(static_cast<size_t>(length));
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = horizontal ? reinterpret_cast<const quint32*>(src.constScanLine(l))[i]
                                             : reinterpret_cast<const quint32*>(src.constScanLine(i))[l];
            for (int i = 0; i < length; ++i) {
                qint64 a = 0, rr = 0, g = 0, b = 0;
                for (int j = -r; j <= r; ++j) {
                    const quint32 px = line[size_t(std::clamp(i + j, 0, length - 1))];
                    const qint64 wgt = k[size_t(j + r)];
                    a += wgt * qint64(px >> 24);
                    rr += wgt * qint64((px >> 16) & 0xFF);
                    g += wgt * qint64((px >> 8) & 0xFF);
                    b += wgt * qint64(px & 0xFF);
                }
                // Adding half of 65536 rounds to nearest, so a weighted mean of 100.5 becomes 101.
                // The channels share weights and rounding, so no colour ends above its alpha, as
                // the premultiplied format requires.
                auto ch = [](qint64 v) { return quint32(std::clamp<qint64>((v + 32768) >> 16, 0, 255)); };
                const quint32 out = (ch(a) << 24) | (ch(rr) << 16) | (ch(g) << 8) | ch(b);
                if (horizontal)
                    reinterpret_cast<quint32*>(dst.scanLine(l))[i] = out;
                else
                    reinterpret_cast<quint32*>(dst.scanLine(i))[l] = out;
            }
        }
    }
}  // namespace

double sigmaForRadius(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0; }

QImage gaussianExact(const QImage& source, double sigma)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At sigma 0.2 the neighbour's weight, exp(-12.5), already rounds to 0 in 16 bits, so smaller
    // values would change nothing.
    if (sigma < 0.2 || img.isNull())
        return img;
    const auto k = kernel(sigma);
    QImage tmp(img.size(), QImage::Format_ARGB32_Premultiplied);
    pass(img, tmp, k, true);
    // img may still share its pixels with source; scanLine() detaches it in this pass, so source
    // stays unchanged.
    pass(tmp, img, k, false);
    return img;
}

QImage gaussian(const QImage& source, double sigma)
{
    if (sigma < 3.0 || source.isNull())
        return gaussianExact(source, sigma);
    const int factor = std::clamp(int(sigma / 2.0), 2, 8);
    // Rounded up so that no side becomes 0: 101 pixels at factor 8 give 13.
    const QSize small((source.width() + factor - 1) / factor, (source.height() + factor - 1) / factor);
    const QImage reduced = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out =
        gaussianExact(reduced, sigma / factor).scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

}  // namespace blur
