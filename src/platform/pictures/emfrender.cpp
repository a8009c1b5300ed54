// EMF through libemf2svg to SVG in memory, drawn by Qt SVG.

#include "platform/pictures/metafilerender.h"

#include "platform/pictures/header.h"
#include "platform/pictures/metafileheader.h"

#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>

#include <cstdlib>
#include <memory>

namespace platform::pictures {
namespace {

// The library reads a little past the end of the last record; what it finds there is zeros.
constexpr qsizetype PaddingBytes = 4096;

struct FreeC {
    void operator()(char* text) const { std::free(text); }
};

} // namespace

QByteArray emfToSvg(const QByteArray& bytes, QSize size)
{
    try {
        readEmfHeader(Bytes(bytes));
    } catch (const BadPicture&) {
        return {};
    }
    QByteArray padded = bytes;
    padded.append(QByteArray(PaddingBytes, '\0'));
    generatorOptions options{};
    // With a namespace prefix the library closes some elements without it; Qt SVG then rejects the document.
    options.nameSpace = const_cast<char*>("");
    options.verbose = false;
    options.emfplus = false;
    options.svgDelimiter = true;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    char* out = nullptr;
    size_t length = 0;
    const int converted = emf2svg(padded.data(), size_t(bytes.size()), &out, &length, &options);
    const std::unique_ptr<char, FreeC> svg(out);
    if (!converted || !out || length == 0)
        return {};
    return QByteArray(out, qsizetype(length));
}

QImage renderSvg(const QByteArray& svg, QSize size)
{
    if (svg.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

QImage renderEmf(const QByteArray& bytes, QSize size) { return renderSvg(emfToSvg(bytes, size), size); }

} // namespace platform::pictures
