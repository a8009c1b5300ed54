// What the metafile helper runs on an EMF file: our checks, the conversion to SVG, and Qt SVG's parse of it.
// Qt's drawing of the SVG is left out: in one long-lived process the library's fontconfig shutdown
// aborts once Qt holds fontconfig caches, which the helper avoids by converting before Qt starts.

#include "fuzz_support.h"

#include "platform/pictures/metafilerender.h"

#include <QSvgRenderer>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQtOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray svg = platform::pictures::emfToSvg(asBytes(data, size), QSize(64, 48));
    if (!svg.isEmpty())
        QSvgRenderer renderer(svg);
    return 0;
}
