/*
 * Times three bare jobs as a baseline: JPEG decoding at 1/8 scale, decoding of embedded EXIF
 * previews and plain directory reading, and also writes a large synthetic JPEG. The two decode
 * timers walk their file list in order and give up at the first file that fails, so a returned
 * time always covers the whole list. The libjpeg code shares one pattern: ErrorManager goes in as
 * the error handler, a fatal error jumps back to setjmp, and the cleanup below it runs on success
 * and failure alike.
 */
#include "floor.h"

#include "platform/system/files.h"
#include "probe.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sched.h>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace bench {

namespace {

// The library only knows about base, and onError casts that pointer back to the whole struct, so
// base must stay the first member.
struct ErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
};

// libjpeg requires that error_exit never return. The jump lands in the setjmp of the function that
// owns the ErrorManager, which must still be running.
[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Takes the place of libjpeg's handler for warnings and trace messages, so recoverable damage in a
// file prints nothing and does not stop the decode.
void quiet(j_common_ptr, int) { }

// One file at 1/8 scale into a row buffer that is thrown away, as djpeg -scale 1/8 does.
bool decodeEighth(const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    // Zeroed so that the destroy call at the end is harmless even if creation itself fails.
    jpeg_decompress_struct info{};
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = quiet;
    // Kept outside the jump's reach: the buffer lives across setjmp.
    std::vector<JSAMPLE>* row = new std::vector<JSAMPLE>;
    // Changed after setjmp and read after a possible longjmp; without volatile its value would be
    // indeterminate then.
    volatile bool ok = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        // The output size is known only after jpeg_start_decompress. A 4000 pixel wide RGB picture
        // comes out 500 wide, so the row takes 1500 bytes.
        row->resize(static_cast<std::size_t>(info.output_width) * info.output_components);
        JSAMPROW rows[1] = {row->data()};
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, rows, 1);
        jpeg_finish_decompress(&info);
        ok = true;
    }
    jpeg_destroy_decompress(&info);
    delete row;
    std::fclose(file);
    return ok;
}

// The JPEG thumbnail of IFD1 in an EXIF segment's data (from "Exif\0\0" on): its offset from the TIFF
// header and its length, or {0, 0}.
std::pair<unsigned, unsigned> thumbnailIn(const JOCTET* data, unsigned size)
{
    // 14 bytes are the 6 of the identifier and the 8 of the TIFF header that follows it.
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return {0, 0};
    const JOCTET* tiff = data + 6;
    const unsigned length = size - 6;
    const bool little = tiff[0] == 'I';
    auto u16 = [&](unsigned at) -> unsigned {
        return at + 2 > length ? 0 : little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32
        = [&](unsigned at) -> unsigned { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    const unsigned ifd0 = u32(4);
    // A directory is a 2-byte count, 12 bytes per entry, then the offset of the next directory.
    // With ifd0 at 8 and 10 entries the link is read at 8 + 2 + 120 = 130.
    const unsigned ifd1 = u32(ifd0 + 2 + 12 * u16(ifd0));
    unsigned offset = 0, bytes = 0;
    // A zero link means there is no second directory; without the test on ifd1 the TIFF header
    // would be read as an entry count.
    for (unsigned i = 0, n = u16(ifd1); i < n && ifd1; ++i) {
        const unsigned entry = ifd1 + 2 + 12 * i;
        // Type 3 is a 16-bit value held in the first two bytes of the field. Read as 32 bits in a
        // big-endian file, it would come out shifted up by 16.
        const unsigned value = u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
        if (u16(entry) == 0x0201)
            offset = value;
        else if (u16(entry) == 0x0202)
            bytes = value;
    }
    // The offset is checked first so that length - offset can't wrap. With length 1000 and offset
    // 900, a preview of 200 bytes is refused because only 100 remain.
    if (!offset || !bytes || offset > length || bytes > length - offset)
        return {0, 0};
    return {offset, bytes};
}

// One file's EXIF preview: the segments before the first scan read with libjpeg, the preview decoded
// from memory into a row buffer.
bool decodePreview(const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info{}, preview{};
    ErrorManager errors;
    // Both decoders share one handler, so an error in the file or in its preview ends at the same
    // setjmp.
    info.err = preview.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = quiet;
    std::vector<JSAMPLE>* row = new std::vector<JSAMPLE>;
    volatile bool ok = false;
    volatile bool previewMade = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        // Must come before jpeg_read_header, which otherwise skips APP1 segments without keeping
        // them. 0xFFFF keeps each one at full length.
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        // A file can hold several APP1 segments, not all of them EXIF; the first with a usable
        // preview is decoded and ends the loop. If none has one, ok stays false.
        for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
            const auto [offset, bytes] = thumbnailIn(m->data, m->data_length);
            if (!bytes)
                continue;
            jpeg_create_decompress(&preview);
            previewMade = true;
            // The source is not copied: it points into the marker memory owned by info, so info
            // must outlive the preview's decode. The 6 skips the identifier, as offset counts from
            // the TIFF header.
            jpeg_mem_src(&preview, m->data + 6 + offset, bytes);
            jpeg_read_header(&preview, TRUE);
            jpeg_start_decompress(&preview);
            row->resize(static_cast<std::size_t>(preview.output_width) * preview.output_components);
            JSAMPROW rows[1] = {row->data()};
            while (preview.output_scanline < preview.output_height)
                jpeg_read_scanlines(&preview, rows, 1);
            jpeg_finish_decompress(&preview);
            ok = true;
            break;
        }
    }
    if (previewMade)
        jpeg_destroy_decompress(&preview);
    jpeg_destroy_decompress(&info);
    delete row;
    std::fclose(file);
    return ok;
}

} // namespace

std::optional<double> exifPreviewMs(const QStringList& files)
{
    const auto start = Clock::now();
    for (const QString& path : files)
        if (!decodePreview(path))
            return std::nullopt;
    return millisecondsBetween(start, Clock::now());
}

std::optional<double> jpegEighthMs(const QStringList& files)
{
    const auto start = Clock::now();
    for (const QString& path : files)
        if (!decodeEighth(path))
            return std::nullopt;
    return millisecondsBetween(start, Clock::now());
}

std::optional<double> readdirMs(const QString& folder, int passes)
{
    const QByteArray path = QFile::encodeName(folder);
    // The clock covers opendir and closedir too, and the result is the total of all passes, not
    // their average.
    const auto start = Clock::now();
    for (int pass = 0; pass < passes; ++pass) {
        DIR* dir = ::opendir(path.constData());
        if (!dir)
            return std::nullopt;
        while (platform::nextEntry(dir)) { }
        ::closedir(dir);
    }
    return millisecondsBetween(start, Clock::now());
}

bool writeLargeJpeg(const QString& path, int width, int height)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    // This single row is reused for the whole picture, so the buffer grows with the width but not
    // with the height.
    std::vector<JSAMPLE>* row = new std::vector<JSAMPLE>(static_cast<std::size_t>(width) * 3);
    volatile bool ok = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on the colour space and component count set above, and they
        // overwrite quality and coding settings, so those follow.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        info.optimize_coding = FALSE; // no pass that holds the whole picture
        jpeg_start_compress(&info, TRUE);
        // One full turn over each side: the wave runs three periods across and two down. The sine
        // is worked out once per column and reused in every row.
        const double fx = 6.283 / width, fy = 6.283 / height;
        std::vector<double> wave(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x)
            wave[static_cast<std::size_t>(x)] = std::sin(x * fx * 3);
        for (int y = 0; y < height; ++y) {
            const double v = std::cos(y * fy * 2);
            JSAMPLE* p = row->data();
            for (int x = 0; x < width; ++x) {
                // Gradients, a slow wave and a fine pattern of blocks: detail at a few scales.
                const unsigned texture
                    = ((static_cast<unsigned>(x) >> 3) ^ (static_cast<unsigned>(y) >> 3)) * 2654435761u;
                // The top four bits of the hash give 0 to 15, shifted here to -8 to 7. The value
                // is constant within each 8 x 8 block, since x and y were divided by 8.
                const int fine = static_cast<int>((texture >> 28) & 15) - 8;
                const double w = wave[static_cast<std::size_t>(x)] * v;
                *p++ = static_cast<JSAMPLE>(std::clamp(static_cast<int>(110 + 60 * w + fine), 0, 255));
                // Ramps from 0 to 31 that restart every 256 pixels: x = 300 gives 44 / 8 = 5.
                const int across = (x & 255) / 8, down = (y & 255) / 8;
                *p++ = static_cast<JSAMPLE>(std::clamp(static_cast<int>(120 + 50 * v + across + fine), 0, 255));
                *p++ = static_cast<JSAMPLE>(std::clamp(static_cast<int>(100 - 40 * w + down + fine), 0, 255));
            }
            JSAMPROW rows[1] = {row->data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        ok = true;
    }
    jpeg_destroy_compress(&info);
    delete row;
    // Buffered data may reach the disk only here, so a failed close counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    return closed && ok;
}

QString jpegLibraryVersion()
{
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
    // Three decimal digits each for the last two parts: 1002003 reads as 1.2.3. The number comes
    // from the header at build time.
    const int v = LIBJPEG_TURBO_VERSION_NUMBER;
    return QStringLiteral("%1.%2.%3").arg(v / 1000000).arg(v / 1000 % 1000).arg(v % 1000);
#else
    return QStringLiteral("(version unknown)");
#endif
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Without a readable affinity mask, one core is assumed.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

} // namespace bench
