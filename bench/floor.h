#pragma once
// The floors the program is held against, taken in the benchmark's own process on one thread, so
// that no process start is counted and the same load weighs on both: libjpeg-turbo decoding at 1/8
// scale (the least any thumbnail decode of a JPEG can cost) and plain readdir passes over a folder.

#include <QString>
#include <QStringList>
#include <optional>

namespace bench {

// Decodes each file with libjpeg-turbo at 1/8 scale, one after another on this thread; the time in
// milliseconds, or nothing when a file could not be decoded.
std::optional<double> jpegEighthMs(const QStringList& files);

// Extracts each file's EXIF preview (IFD1's JPEG) and decodes it whole, one after another on this
// thread: the least a thumbnail drawn from the previews can cost. The time in milliseconds, or nothing
// when a file has no preview or it could not be decoded.
std::optional<double> exifPreviewMs(const QStringList& files);

// Reads `folder` with readdir `passes` times and does nothing with the entries; the time in
// milliseconds, or nothing when it can't be opened.
std::optional<double> readdirMs(const QString& folder, int passes = 2);

// Writes a baseline JPEG of width x height, quality 90, row by row (a picture far larger than
// memory can be written so), with soft gradients and some texture; false when it failed.
bool writeLargeJpeg(const QString& path, int width, int height);

// The version of the libjpeg-turbo the floor is taken with.
QString jpegLibraryVersion();

// The cores this process may run on (its affinity), as a pinned run sees them.
int usableCores();

} // namespace bench
