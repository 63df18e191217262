#pragma once
#include <QImage>

// Separable Gaussian blur of a premultiplied ARGB image. Large radii blur a
// downscaled copy and scale it back up, which looks the same and costs a
// fraction of the time.
namespace blur {
// The sigma of a blur radius as the look's shadows and blurs define it.
double sigmaForRadius(double blurRadius);
QImage gaussian(const QImage& source, double sigma);
// Without downscaling (small images and tests).
QImage gaussianExact(const QImage& source, double sigma);
}  // namespace blur
