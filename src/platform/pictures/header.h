#pragma once
// What a picture file's header says, read and checked without decoding any pixels.

#include "platform/pictures/exifpreview.h"

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <vector>

namespace platform::pictures {

enum class Format { Gif, Jpeg, Bmp, Ico, Wmf, Emf };

inline bool isMetafile(Format format)
{
    return format == Format::Wmf || format == Format::Emf;
}

// Why a file's content can't be shown; the loader puts the file's name in front of it.
struct BadPicture {
    QString reason;
};

struct Header {
    Format format = Format::Bmp;
    QSize storedPixels; // raster: as stored, before any EXIF turn
    bool quarterTurn = false; // JPEG: EXIF turns it by 90 or 270 degrees
    int transformation = 0; // JPEG: the EXIF turn and mirroring, as QImageIOHandler::Transformations
    // JPEG: a decoder must hold every coefficient of the picture (progressive or several scans), this many bytes.
    qint64 wholeCoefficientBytes = 0;
    // JPEG: the previews in its metadata whose structure is sound, none larger than the picture or
    // than 1024 pixels a side.
    std::vector<EmbeddedPreview> previews;
    int iconIndex = 0; // ICO: the directory entry of the largest image
    QRectF frame; // WMF: the logical rectangle that the picture fills
    QSizeF twips; // the natural size
};

// Recognises the format by content and checks the structure; throws BadPicture.
Header readHeader(const QByteArray& bytes);

// The same for the open file `fd` of `size` bytes, read a window at a time: a JPEG's check takes a
// buffer's worth of memory, not the file's. Throws BadPicture.
Header readHeader(int fd, qint64 size);

// Loads what reading a JPEG's header needs the first time (Qt's JPEG reader); any thread.
void prepareHeaderReading();

// Raster sizes are 15 twips per pixel.
inline constexpr double TwipsPerPixel = 15.0;

} // namespace platform::pictures
