#pragma once
// Test files: written and read back in one line each, failing the test when the file system refuses.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace testing {

// Writes `bytes` to `path`, making its folder first.
void writeFile(const QString& path, const QByteArray& bytes);

// What the file holds, or "<missing>" when it can't be read, so a comparison shows which.
QByteArray readFile(const QString& path);

// A picture of `pixels` filled with `colour`, in `format` (BMP unless asked otherwise; GIF too).
void writePicture(const QString& path, QSize pixels = {4, 3}, QColor colour = Qt::darkCyan, const char* format = "BMP");

// Qt has no GIF writer: 256 colours, LZW codes kept at 9 bits by a clear code every 250 pixels.
QByteArray gifOf(const QImage& source);

// A baseline JPEG made to declare another kind of frame, `marker` (0xC3: lossless) with `precision`
// bits a sample (12): its header reads as before, its pixels no 8-bit decoder reads.
QByteArray withJpegFrame(QByteArray jpeg, int marker, int precision);

// Every name in `folder`, hidden ones included, sorted.
QStringList entriesOf(const QString& folder);

} // namespace testing
