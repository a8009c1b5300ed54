#pragma once
// Metafile rendering. Only the helper process (and the fuzz targets) call these: they parse untrusted
// files, and WMF goes through a C library with a history of memory faults.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace platform::pictures {

// The picture's frame drawn onto a `size` filled with `background` (opaque); null when the file is
// refused. Needs a QGuiApplication.
QImage renderWmf(const QByteArray& bytes, QSize size, QColor background = Qt::white);
QImage renderEmf(const QByteArray& bytes, QSize size, QColor background = Qt::white);

} // namespace platform::pictures
