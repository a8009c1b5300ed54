// What the metafile helper runs on an EMF file: our checks and libemf2svg's conversion to SVG, whose
// output must be well-formed XML. Like the helper, it converts with no Qt application about: the
// library shuts fontconfig down after each text record, which aborts once Qt's font database holds
// fontconfig caches in the same process. Qt SVG, which needs that database even to parse text, is
// left out.

#include "fuzz_support.h"

#include "platform/pictures/metafilerender.h"

#include <QXmlStreamReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray svg = platform::pictures::emfToSvg(asBytes(data, size), QSize(64, 48));
    QXmlStreamReader xml(svg);
    while (!xml.atEnd())
        xml.readNext();
    return 0;
}
