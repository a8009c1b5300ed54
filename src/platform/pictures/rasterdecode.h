#pragma once
// Decoding GIF, JPEG, BMP and ICO through Qt's own readers, at the size the picture is drawn.

#include "platform/pictures/header.h"

#include <QImage>

namespace platform::pictures {

// Qt refuses decodes above 128 MB by default; a 12000 x 12000 photo decoded whole needs 550 MB.
// Sizes that the file can't hold are refused by the header check long before this.
inline constexpr int AllocationLimitMegabytes = 1024;

// The upright picture, decoded at or above `target` where the format allows (JPEG), otherwise whole and
// scaled down when much larger than the target. A null image when the content can't be decoded.
QImage decodeRaster(const QByteArray& bytes, const Header& header, QSize target);

// The size at or above `target` in both directions that keeps the aspect of `source`; never above `source`.
QSize coveringSize(QSize source, QSize target);

} // namespace platform::pictures
