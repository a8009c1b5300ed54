#pragma once
// Test files: written and read back in one line each, failing the test when the file system refuses.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

namespace testing {

// Writes `bytes` to `path`, making its folder first.
void writeFile(const QString& path, const QByteArray& bytes);

// What the file holds, or "<missing>" when it can't be read, so a comparison shows which.
QByteArray readFile(const QString& path);

// A picture of `pixels` filled with `colour`, in `format` (BMP unless asked otherwise).
void writePicture(const QString& path, QSize pixels = {4, 3}, QColor colour = Qt::darkCyan,
                  const char* format = "BMP");

// Every name in `folder`, hidden ones included, sorted.
QStringList entriesOf(const QString& folder);

} // namespace testing
