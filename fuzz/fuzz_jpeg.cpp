// The JPEG path as the loader runs it on a file: the streaming header check, then libjpeg-turbo scaled
// in the decoder, cropped to the part that shows, rows skipped above it and reduced row by row, and
// turned upright. The input's first bytes say how the picture is drawn (fuzz_support.h), the rest is
// the file, read through a descriptor as the loader reads it.

#include "fuzz_support.h"

#include "platform/pictures/header.h"
#include "platform/pictures/rasterdecode.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The decode of a picture drawn at most this large is what the decoding budget lets through.
constexpr qint64 MemoryLimit = qint64(256) << 20;

int fileFor(const uint8_t* data, size_t size)
{
    static const int fd = ::memfd_create("fuzz.jpg", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startQtOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::pictures;
    DrawnPart drawn;
    if (!takeDrawnPart(data, size, drawn) || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return 0;
    const int fd = fileFor(data, size);
    Header header;
    try {
        header = readHeader(fd, qint64(size));
    } catch (const BadPicture&) {
        return 0;
    }
    const qint64 needs = rasterDecodeBytes(header, drawn.target, drawn.area, 0);
    if (needs > MemoryLimit)
        return 0;
    const RasterPart part = decodeRaster(QByteArray(), fd, header, drawn.target, drawn.area, needs);
    if (part.image.isNull())
        return 0;
    // What the decode made is within what it said it would take, and shows at least the part asked for.
    if (part.image.sizeInBytes() > needs)
        std::abort();
    constexpr double slack = 1e-6;
    if (part.area.left() > drawn.area.left() + slack || part.area.top() > drawn.area.top() + slack
        || part.area.right() < drawn.area.right() - slack || part.area.bottom() < drawn.area.bottom() - slack)
        std::abort();
    touchEveryRow(part.image);
    return 0;
}
