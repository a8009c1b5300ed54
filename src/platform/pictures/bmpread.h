#pragma once
// A BMP reader of our own for the bitmaps Qt's reader gets wrong or refuses: bit-field masks other than
// the usual 8-bit ones (Qt scales 5 and 6-bit channels short of white and misreads odd masks), 16-bit
// pixels, 2-bit palettes, headers of sizes Qt doesn't know (OS/2 2.x, 52 and 56 bytes) and OS/2's
// run-length coded 24-bit pixels, and run-length coded pixels, which Qt leaves undefined where the codes
// skip them or end early (the palette's first colour on Windows). Everything else goes to Qt's reader as before.

#include <QByteArray>
#include <QImage>

namespace platform::pictures {

// Whether `bytes` (a whole BMP file) is one that decodeBmp reads instead of Qt.
bool needsOwnBmpReader(const QByteArray& bytes);

// The picture, upright; transparent where the file gives alpha. A null image when the
// file is not a bitmap this reader takes, or is damaged. Sizes are checked before any memory is taken.
QImage decodeBmp(const QByteArray& bytes);

} // namespace platform::pictures
