#include "platform/pictures/jpegdecode.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace platform::pictures {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the
// decode's start. Everything with a destructor lives in Work, outside the frames it jumps over.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int warnings;
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Warnings (corrupt data, a premature end) are not fatal: the picture shows what could be read.
void ignoreMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++reinterpret_cast<ErrorManager*>(cinfo->err)->warnings;
}
void noOutput(j_common_ptr) { }

constexpr size_t SourceBuffer = 64 * 1024;

// Reads the file a buffer at a time with pread, so several decodes may share nothing but the fd.
struct FileSource {
    jpeg_source_mgr base;
    int fd;
    off_t offset;
    JOCTET buffer[SourceBuffer];
};

const JOCTET FakeEnd[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) { }
void termSource(j_decompress_ptr) { }

boolean fillInput(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    ssize_t got;
    do {
        got = ::pread(source->fd, source->buffer, SourceBuffer, source->offset);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // As libjpeg's own sources do at the end of the data: an end marker, and the decode shows
        // what it has.
        source->base.next_input_byte = FakeEnd;
        source->base.bytes_in_buffer = 2;
        return TRUE;
    }
    source->offset += got;
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = size_t(got);
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0)
        return;
    if (size_t(count) <= source->base.bytes_in_buffer) {
        source->base.next_input_byte += count;
        source->base.bytes_in_buffer -= size_t(count);
        return;
    }
    source->offset += off_t(size_t(count) - source->base.bytes_in_buffer);
    source->base.bytes_in_buffer = 0;
    source->base.next_input_byte = source->buffer;
}

// The smallest of libjpeg's scales M/8 at which the picture covers the target in both directions.
int scaleFor(QSize stored, QSize target)
{
    if (!target.isValid() || target.isEmpty())
        return 8;
    // Whole scaled pixels only: 4 pixels at 7/8 are 3.5, which libjpeg rounds up to 4 resampled ones.
    for (int m = 1; m < 8; ++m)
        if (qint64(stored.width()) * m >= qint64(target.width()) * 8
            && qint64(stored.height()) * m >= qint64(target.height()) * 8)
            return m;
    return 8;
}

QSize scaled(QSize stored, int m)
{
    return QSize(int((qint64(stored.width()) * m + 7) / 8), int((qint64(stored.height()) * m + 7) / 8));
}

// The resolution the whole picture needs: the target, aspect kept, never above the stored size.
QSize wholeTarget(QSize stored, QSize target)
{
    if (!target.isValid() || target.isEmpty())
        return stored;
    const double scale
        = std::min(1.0, std::max(double(target.width()) / stored.width(), double(target.height()) / stored.height()));
    return QSize(std::clamp(int(std::ceil(stored.width() * scale - 1e-9)), 1, stored.width()),
                 std::clamp(int(std::ceil(stored.height() * scale - 1e-9)), 1, stored.height()));
}

struct Span {
    int from, to;
};

Span span(double from, double to, int length)
{
    const int a = std::clamp(int(std::floor(from * length + 1e-9)), 0, length - 1);
    const int b = std::clamp(int(std::ceil(to * length - 1e-9)), a + 1, length);
    return {a, b};
}

// A piece much larger than needed is reduced while it is read: each source pixel is added to the
// one output pixel it falls in, and a row is written out once all its source rows have come.
struct RowReducer {
    int sourceWidth = 0, sourceHeight = 0, channels = 0;
    QImage* out = nullptr;
    std::vector<int> columnOf;
    std::vector<int> columnCount;
    std::vector<quint64> sums;
    int row = 0, rowsAdded = 0;

    void start(QImage& image, int width, int height, int bytesPerPixel)
    {
        out = &image;
        sourceWidth = width;
        sourceHeight = height;
        channels = bytesPerPixel;
        columnOf.resize(size_t(width));
        columnCount.assign(size_t(image.width()), 0);
        for (int x = 0; x < width; ++x) {
            columnOf[size_t(x)] = int(qint64(x) * image.width() / width);
            ++columnCount[size_t(columnOf[size_t(x)])];
        }
        sums.assign(size_t(image.width()) * size_t(channels), 0);
    }

    void add(int sourceRow, const uint8_t* pixels)
    {
        const int target = int(qint64(sourceRow) * out->height() / sourceHeight);
        if (target != row)
            flush(target);
        for (int x = 0; x < sourceWidth; ++x) {
            quint64* sum = &sums[size_t(columnOf[size_t(x)]) * size_t(channels)];
            for (int c = 0; c < channels; ++c)
                sum[c] += pixels[size_t(x) * size_t(channels) + size_t(c)];
        }
        ++rowsAdded;
    }

    void flush(int next)
    {
        if (rowsAdded > 0 && row < out->height()) {
            uint8_t* line = out->scanLine(row);
            for (int x = 0; x < out->width(); ++x) {
                const quint64 n = quint64(columnCount[size_t(x)]) * quint64(rowsAdded);
                for (int c = 0; c < channels; ++c) {
                    quint64& sum = sums[size_t(x) * size_t(channels) + size_t(c)];
                    line[size_t(x) * size_t(channels) + size_t(c)] = n ? uint8_t((sum + n / 2) / n) : 0;
                    sum = 0;
                }
            }
        }
        row = next;
        rowsAdded = 0;
    }
};

struct Work {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    FileSource* file = nullptr;
    bool created = false;
    JpegRequest request;
    qint64 memoryLimit = 0;
    std::vector<uint8_t> row;
    RowReducer reducer;
    QImage image;
    QRectF area;

    ~Work()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
        delete file;
    }
};

// CMYK as Adobe writes it (inverted), as Qt's reader shows it, to BGRX.
void cmykToBgrx(uint8_t* pixels, int width)
{
    for (int x = 0; x < width; ++x) {
        uint8_t* p = pixels + size_t(x) * 4;
        const int c = p[0], m = p[1], y = p[2], k = p[3];
        p[0] = uint8_t(k * y / 255);
        p[1] = uint8_t(k * m / 255);
        p[2] = uint8_t(k * c / 255);
        p[3] = 255;
    }
}

// Runs after the jump point is set; no object with a destructor may live in this frame.
void decodeRows(Work& w)
{
    jpeg_decompress_struct& cinfo = w.cinfo;
    jpeg_read_header(&cinfo, TRUE);
    int bytesPerPixel = 4;
    bool cmyk = false;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        bytesPerPixel = 1;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        cinfo.out_color_space = JCS_EXT_BGRX;
        break;
    }
    const QSize stored(int(cinfo.image_width), int(cinfo.image_height));
    // The share of the budget was measured by the header's frame; a file whose decoder finds another
    // (damage before the frame, a second one) is refused, not decoded at a size nobody reserved.
    if (stored != w.request.stored)
        return;
    const int m = scaleFor(stored, w.request.target);
    cinfo.scale_num = unsigned(m);
    cinfo.scale_denom = 8;
    cinfo.mem->max_memory_to_use = long(std::min<qint64>(w.memoryLimit, qint64(LONG_MAX)));
    jpeg_calc_output_dimensions(&cinfo);
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    const Span columns = span(w.request.area.left(), w.request.area.right(), width);
    const Span rows = span(w.request.area.top(), w.request.area.bottom(), height);

    jpeg_start_decompress(&cinfo);
    JDIMENSION left = JDIMENSION(columns.from), cropped = JDIMENSION(columns.to - columns.from);
    if (int(cropped) < width)
        jpeg_crop_scanline(&cinfo, &left, &cropped);
    if (rows.from > 0)
        jpeg_skip_scanlines(&cinfo, JDIMENSION(rows.from));
    const int pieceWidth = int(cinfo.output_width), pieceHeight = rows.to - rows.from;
    w.area = QRectF(double(left) / width, double(rows.from) / height, double(pieceWidth) / width,
                    double(pieceHeight) / height);

    // The piece at the resolution the target needs.
    const QSize whole = wholeTarget(stored, w.request.target);
    const QSize wanted(std::max(1, int(std::ceil(double(pieceWidth) * whole.width() / width))),
                       std::max(1, int(std::ceil(double(pieceHeight) * whole.height() / height))));
    const bool reduce = pieceWidth > 2 * wanted.width() && pieceHeight > 2 * wanted.height();
    const QImage::Format format = bytesPerPixel == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    w.image = reduce ? QImage(wanted, format) : QImage(pieceWidth, pieceHeight, format);
    if (w.image.isNull())
        return;
    if (reduce)
        w.reducer.start(w.image, pieceWidth, pieceHeight, bytesPerPixel);
    w.row.resize(size_t(pieceWidth) * size_t(bytesPerPixel));
    for (int y = 0; y < pieceHeight; ++y) {
        JSAMPROW line = reduce || cmyk ? w.row.data() : w.image.scanLine(y);
        if (jpeg_read_scanlines(&cinfo, &line, 1) != 1)
            break;
        if (cmyk)
            cmykToBgrx(line, pieceWidth);
        if (reduce)
            w.reducer.add(y, line);
        else if (cmyk)
            std::copy(w.row.begin(), w.row.end(), w.image.scanLine(y));
    }
    if (reduce)
        w.reducer.flush(w.image.height());
    jpeg_abort_decompress(&cinfo);
}

bool run(Work& w)
{
    if (setjmp(w.errors.jump))
        return false;
    decodeRows(w);
    return true;
}

JpegPart decode(Work& w, const JpegRequest& request, qint64 memoryLimit)
{
    w.request = request;
    w.memoryLimit = memoryLimit;
    if (!run(w) || w.image.isNull() || (request.wholeOrNothing && w.errors.warnings > 0))
        return {};
    return {std::move(w.image), w.area};
}

void prepare(Work& w)
{
    w.cinfo.err = jpeg_std_error(&w.errors.base);
    w.errors.base.error_exit = errorExit;
    w.errors.base.emit_message = ignoreMessage;
    w.errors.base.output_message = noOutput;
    jpeg_create_decompress(&w.cinfo);
    w.created = true;
}

} // namespace

qint64 jpegDecodeBytes(const JpegRequest& request)
{
    const int m = scaleFor(request.stored, request.target);
    const QSize out = scaled(request.stored, m);
    const QRectF area = request.area & QRectF(0, 0, 1, 1);
    // The crop grows to whole blocks: up to two more at each side.
    const qint64 pieceWidth = std::min<qint64>(out.width(), qint64(std::ceil(area.width() * out.width())) + 4 * m);
    const qint64 pieceHeight = std::min<qint64>(out.height(), qint64(std::ceil(area.height() * out.height())) + 1);
    const QSize whole = wholeTarget(request.stored, request.target);
    const qint64 wanted
        = qint64(std::ceil(area.width() * whole.width()) + 1) * qint64(std::ceil(area.height() * whole.height()) + 1);
    const qint64 image = std::min(pieceWidth * pieceHeight, 4 * wanted + pieceWidth * 4) * 4;
    // libjpeg's row buffers at the output width, the reducer's sums, and the source's buffer.
    const qint64 working = (qint64(256) << 10) + qint64(out.width()) * 64 + pieceWidth * 40;
    return image + working + request.coefficientBytes;
}

JpegPart decodeJpeg(int fd, const JpegRequest& request, qint64 memoryLimit)
{
    Work w;
    prepare(w);
    w.file = new FileSource{};
    w.file->fd = fd;
    w.file->offset = 0;
    w.file->base.init_source = initSource;
    w.file->base.fill_input_buffer = fillInput;
    w.file->base.skip_input_data = skipInput;
    w.file->base.resync_to_restart = jpeg_resync_to_restart;
    w.file->base.term_source = termSource;
    w.cinfo.src = &w.file->base;
    return decode(w, request, memoryLimit);
}

JpegPart decodeJpeg(const QByteArray& bytes, const JpegRequest& request, qint64 memoryLimit)
{
    if (bytes.isEmpty())
        return {};
    Work w;
    prepare(w);
    jpeg_mem_src(&w.cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    return decode(w, request, memoryLimit);
}

} // namespace platform::pictures
