#pragma once
// JPEGs as cameras write them: an EXIF segment with the orientation and, in IFD1, a preview of the
// picture; each part can be made to lie, as damaged files do.

#include <QByteArray>
#include <QImage>
#include <QMetaType>

namespace testing {

// `image` as a JPEG of quality 90.
QByteArray jpegOf(const QImage& image, int quality = 90);

struct CameraJpeg {
    QImage picture;
    int orientation = 1;
    QByteArray preview; // the thumbnail's bytes (a JPEG); none when empty
    qint64 previewOffset = -1; // where IFD1 says it lies, from the TIFF header; -1: where it does
    qint64 previewLength = -1; // its length as IFD1 says it; -1: its own
    qint64 ifd1Offset = -1; // where IFD0 says IFD1 lies; -1: where it does
    bool jfif = false; // in the JFIF extension (APP0 "JFXX") instead of EXIF's IFD1
    QImage rgbPreview; // an uncompressed preview in the JFIF extension (3 bytes a pixel); none when null

    QByteArray bytes() const;
};

} // namespace testing

Q_DECLARE_METATYPE(testing::CameraJpeg)
