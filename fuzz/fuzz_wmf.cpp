// What the metafile helper runs on a WMF file: our checks, the library, and our drawing of its output.

#include "fuzz_support.h"

#include "platform/pictures/metafile/metafilerender.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQtOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::pictures::renderWmf(asBytes(data, size), QSize(64, 48));
    return 0;
}
