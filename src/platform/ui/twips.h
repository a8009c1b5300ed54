#pragma once
// Geometry outside the platform layer is in twips: 1/1440 inch, 15 per logical pixel at 96 per inch.
// Qt's device pixel ratio takes care of high-density screens.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cmath>

namespace platform {

inline constexpr int TwipsPerPixel = 15;

inline int twipsToPixels(double twips)
{
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}
inline double pixelsToTwips(int pixels)
{
    return static_cast<double>(pixels) * TwipsPerPixel;
}
inline QSize twipsToPixels(double width, double height)
{
    return {twipsToPixels(width), twipsToPixels(height)};
}

} // namespace platform
