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

// The two steps of renderEmf. The conversion must run before Qt has used fontconfig in this process:
// the library shuts fontconfig down after each text record, which aborts while Qt holds its caches.
QByteArray emfToSvg(const QByteArray& bytes, QSize size);
QImage renderSvg(const QByteArray& svg, QSize size);

} // namespace platform::pictures
