#pragma once
// Metafile rendering with the C libraries. Only the helper process (and the fuzz targets) call these:
// the libraries parse untrusted files and have a history of memory faults.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace platform::pictures {

// The picture's frame drawn onto a white `size`; null when the file is refused. Needs a QGuiApplication.
QImage renderWmf(const QByteArray& bytes, QSize size);
QImage renderEmf(const QByteArray& bytes, QSize size);

} // namespace platform::pictures
