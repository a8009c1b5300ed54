// Our own BMP reader, on its own: the bitmaps Qt gets wrong go through it, so it parses untrusted files
// in the program itself. Its checks are the only ones between the bytes and the allocation here.

#include "fuzz_support.h"

#include "platform/pictures/bmpread.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQtOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::pictures;
    const QByteArray bytes = asBytes(data, size);
    needsOwnBmpReader(bytes);
    const QImage image = decodeBmp(bytes);
    // Touch every pixel, so that a row the reader left short shows.
    quint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.pixel(x, y);
    keepValue(sum);
    return 0;
}
