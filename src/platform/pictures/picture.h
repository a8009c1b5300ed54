#pragma once
// Pictures from files: GIF (first frame), JPEG, BMP, ICO (its largest image), WMF and EMF.
// The content decides the format, never the name.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

namespace platform {

// Pixels of a part of a picture, for drawing it at some size.
struct PicturePart {
    QImage image; // null: nothing
    QRectF area{0, 0, 1, 1}; // the part of the picture it shows, in fractions of its width and height
    bool allThereIs = false; // no larger decode would show more detail

    bool isNull() const { return image.isNull(); }
    // Whether it shows `area` of the picture drawn at `drawn` device pixels, with the detail that size has.
    bool covers(QSize drawn, QRectF area) const;
};

// A loaded picture, or the empty one. A value: copies share the file's header and the kept pixels.
class Picture {
public:
    Picture();

    bool isEmpty() const;

    // In twips: raster pictures at 15 twips per pixel (upright, after the EXIF orientation), metafiles
    // from their frame; (0, 0) when empty.
    QSizeF naturalSize() const;

    // Pixels of the whole picture for drawing it into `devicePixels`: decoded on the calling thread and
    // kept; a later call that the kept pixels cover reuses them, a larger one decodes again. A JPEG is
    // decoded at or above the target (or drawn from an embedded preview that size shows), a metafile
    // rendered at exactly the target, GIF, BMP and ICO whole (scaled down when much larger). An invalid or empty size
    // means the natural size at 96 pixels per inch. A null image when the content can't be decoded or is too heavy for
    // the decoding budget.
    QImage pixels(QSize devicePixels) const;

    // The same for `area` of the picture drawn at `drawn` (a JPEG decodes only that part), for a picture
    // the user is looking at: it goes before the thumbnails waiting for the decoding budget. Never on
    // the GUI thread: it may wait for the budget.
    PicturePart decode(QSize drawn, QRectF area) const;
    // What is kept, without decoding anything.
    PicturePart kept() const;

    // The part of a picture drawn at `drawn` device pixels to decode when `visible` of it shows: all of it
    // unless it is much larger than what shows.
    static QRectF areaToDecode(QSize drawn, QRect visible);

    // The file the picture was read from, as found on disk.
    QString fileName() const;

    struct Data;

private:
    explicit Picture(std::shared_ptr<Data> data);
    friend Picture loadPicture(const QByteArray& nativePath);
    friend Picture loadPicture(const QByteArray& nativePath, QSize devicePixels, QSize shownPixels);

    std::shared_ptr<Data> d;
};

// Opens the file `nativePath` names, exactly as the file system spells it (the bytes of a folder
// enumeration's name; no lookup ignoring letter case), checks that its content is a picture that can be
// shown and reads its natural size from the header, without decoding pixels. Throws Failure for a
// missing, unreadable or unsupported file, a folder, the empty name, or a header that declares more than
// the file holds.
Picture loadPicture(const QByteArray& nativePath);

// The same for the GUI thread: a large file is checked on a worker while the event loop runs, the
// windows repainting but taking no input, so a check through hundreds of megabytes never blocks the
// window; a small one (a few milliseconds of checking) is checked at once.
Picture loadPictureRepainting(const QByteArray& nativePath);

// The same, and decodes at once for drawing at most at `devicePixels`; throws Failure when the pixels
// can't be decoded or are too heavy for the decoding budget. Safe to call from several threads at
// once; never on the GUI thread.
Picture loadPicture(const QByteArray& nativePath, QSize devicePixels);
// The same for a picture drawn now at `shownPixels` and later perhaps up to `devicePixels`: a JPEG's
// embedded preview that shows it at `shownPixels` serves instead of a decode; drawn larger, the
// picture is decoded then.
Picture loadPicture(const QByteArray& nativePath, QSize devicePixels, QSize shownPixels);

// The same for a path given as text.
Picture loadPicture(const QString& path);
Picture loadPicture(const QString& path, QSize devicePixels);
Picture loadPicture(const QString& path, QSize devicePixels, QSize shownPixels);

} // namespace platform
