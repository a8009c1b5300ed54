// What the metafile helper runs on an EMF file: our record checks and the EMF player drawing with QPainter.

#include "fuzz_support.h"

#include "platform/pictures/metafile/metafilerender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startQtOnce();
    platform::pictures::renderEmf(asBytes(data, size), QSize(96, 72));
    return 0;
}
