// GIF as the loader decodes it: the header check up to the first image's data, then Qt's reader on
// the whole file with the decode's share of the budget as its limit, and the copy scaled to the size
// it is drawn at. The input's first bytes say how the picture is drawn (fuzz_support.h).

#include "fuzz_support.h"

#include "fuzz_raster.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQtOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return decodeInMemory(data, size, platform::pictures::Format::Gif);
}
