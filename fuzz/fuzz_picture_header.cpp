// The loader's in-process parsing: format recognition, the header and structure checks, and Qt's
// raster readers on whatever passes them.

#include "fuzz_support.h"

#include "platform/pictures/header.h"
#include "platform/pictures/rasterdecode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQtOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::pictures;
    const QByteArray bytes = asBytes(data, size);
    try {
        const Header header = readHeader(bytes);
        if (!isMetafile(header.format))
            decodeRaster(bytes, header, QSize(48, 48));
    } catch (const BadPicture&) {
    }
    return 0;
}
