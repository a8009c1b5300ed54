#pragma once
// The small previews a JPEG carries in its metadata: the EXIF thumbnail (IFD1) and the JFIF extension's
// (JFXX). Cameras write one into every photo; drawn small, it shows the picture without decoding it.

#include "platform/pictures/bytes.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace platform::pictures {

struct EmbeddedPreview {
    enum class Kind { Jpeg, Rgb, Palette };
    Kind kind = Kind::Jpeg;
    qint64 offset = 0; // its bytes in the file, from the file's start
    qint64 length = 0;
    QSize size; // as stored, unturned like the picture; unknown (empty) for a JPEG until its frame is read
};

// The previews that `head` (a JPEG file's bytes up to its first scan) declares. Each lies within the
// segment that holds it; a segment whose offsets or lengths point elsewhere declares none. Never throws.
std::vector<EmbeddedPreview> findEmbeddedPreviews(const Bytes& head);

// Within a preview of `preview` pixels, the part that shows a picture of `picture` pixels: all of it
// when their aspect ratios agree within 1 %, otherwise the band that padding bars of a detectable width
// (two pixels or more on each side) would leave; none when the aspects differ too little for bars.
std::optional<QRect> previewContent(QSize preview, QSize picture);

// The preview's pixels that show the picture: `image` cropped to its content when the parts outside it
// are bars of one colour each; a null image when it is not padded so (squeezed, cut, or of another
// picture) and so can't be drawn without distorting the picture.
QImage fitPreview(const QImage& image, QSize picture);

// The uncompressed previews of a JFIF extension (kinds Rgb and Palette) from their own bytes; null
// when they don't hold the pixels they declare.
QImage decodeRawPreview(const Bytes& bytes, const EmbeddedPreview& preview);

} // namespace platform::pictures
