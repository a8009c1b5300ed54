// ICO as the loader decodes it: the directory check that picks the largest image, the rewriting of
// that image into an icon of its own (writers misstate an entry's size), then Qt's reader on it, BMP or
// PNG inside, and the copy scaled to the size it is drawn at. The input's first bytes say how the
// picture is drawn (fuzz_support.h).

#include "fuzz_support.h"

#include "fuzz_raster.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQtOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return decodeInMemory(data, size, platform::pictures::Format::Ico);
}
