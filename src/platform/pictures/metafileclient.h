#pragma once
// Rendering a metafile in the helper process, so that a fault of the metafile libraries on a damaged
// file costs one blank picture and never the program.

#include "platform/pictures/budget.h"
#include "platform/pictures/header.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace platform::pictures {

// The metafile rendered at exactly `size` device pixels; a null image when the helper fails, crashes,
// runs out of memory or time (it is killed then), or can't be started, or the rendering is too heavy
// for the decoding budget. It waits for its share of the budget first. Every wait on the helper has a
// deadline.
QImage renderMetafile(const QByteArray& bytes, Format format, QSize size, bool urgent = false);
// The same within a share of the budget already taken (metafileRenderBytes for this file and size).
QImage renderMetafile(const QByteArray& bytes, Format format, QSize size, const DecodeBudget::Reservation& share);

// `size` reduced, aspect kept, to what one rendering may take.
QSize limitRenderSize(QSize size);
// The same, and further to what the decoding budget can give a rendering of this file.
QSize limitRenderSize(QSize size, qint64 fileBytes, Format format);

// What rendering a metafile of `fileBytes` at `size` takes, the helper and this process together: the
// share of the decoding budget it waits for, and the helper's memory limit.
qint64 metafileRenderBytes(qint64 fileBytes, Format format, QSize size);
// Of them, what this process holds: the file's bytes, the output read and the image made of it.
qint64 metafileRenderBytesHere(qint64 fileBytes, QSize size);

// The installed helper (in the private programs' folder the build names, relative to the program),
// else the one beside the program, as in the build tree; a test may put another program in its place.
QString metafileHelperProgram();
void setMetafileHelperProgram(const QString& program);

// What the helper writes on standard output: this header, then width x height premultiplied ARGB32 pixels.
inline constexpr char HelperMagic[4] = {'P', 'X', 'M', 'F'};
inline constexpr qint64 HelperHeaderBytes = 12;

} // namespace platform::pictures
