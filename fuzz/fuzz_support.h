#pragma once
// Shared by the fuzz targets: Qt's readers, fonts and SVG need an application object.

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline void startQtOnce()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

// Stores a value where the compiler must keep it, so that a loop touching every row of a decode stays.
inline void keepValue(quint64 value)
{
    volatile quint64 kept = value;
    (void)kept;
}

// Reads the last byte of every row, so that a row the decoder left short shows.
inline void touchEveryRow(const QImage& image)
{
    quint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += image.constScanLine(y)[image.bytesPerLine() - 1];
    keepValue(sum);
}

inline QByteArray asBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// How a picture is drawn, as the fuzzer chose it in the first bytes of its input: the size the whole
// picture is drawn at and the part of it that shows, as the viewer asks for a large picture's part.
struct DrawnPart {
    QSize target;
    QRectF area{0, 0, 1, 1};
};

inline constexpr size_t DrawnPartBytes = 8;

// Takes the drawing's bytes off the front of the input; false when the input is too short for them.
inline bool takeDrawnPart(const uint8_t*& data, size_t& size, DrawnPart& part)
{
    if (size < DrawnPartBytes)
        return false;
    // Up to 4096 pixels a side: thumbnails and viewers, and a picture drawn larger than it is stored.
    part.target = QSize(1 + ((data[0] << 8 | data[1]) & 0xFFF), 1 + ((data[2] << 8 | data[3]) & 0xFFF));
    const double left = data[4] / 256.0, top = data[5] / 256.0;
    const double width = (1 + data[6]) / 256.0, height = (1 + data[7]) / 256.0;
    part.area = QRectF(left, top, std::min(width, 1 - left), std::min(height, 1 - top));
    data += DrawnPartBytes;
    size -= DrawnPartBytes;
    return true;
}
