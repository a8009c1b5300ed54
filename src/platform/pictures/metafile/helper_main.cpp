// pixolet-metafile: renders one metafile read from standard input, so that the program never runs the
// metafile code itself. Arguments: wmf|emf WIDTH HEIGHT. Output: the header of metafileclient.h and
// the premultiplied ARGB32 pixels. Exit code 0 only when the picture was rendered.

#include "platform/pictures/metafile/metafilerender.h"
#include "platform/pictures/metafileclient.h"

#include <QByteArray>
#include <QGuiApplication>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 MaxInputBytes = qint64(1) << 30;

QByteArray readStandardInput()
{
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got == 0)
            return bytes;
        if (got < 0)
            return {};
        if (bytes.size() + got > MaxInputBytes)
            return {};
        bytes.append(chunk, got);
    }
}

bool writeAll(const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, size_t(qMin<qint64>(length, 1 << 20)));
        if (put <= 0)
            return false;
        data += put;
        length -= put;
    }
    return true;
}

bool writeImage(const QImage& image)
{
    char header[platform::pictures::HelperHeaderBytes];
    std::memcpy(header, platform::pictures::HelperMagic, 4);
    const quint32 width = quint32(image.width()), height = quint32(image.height());
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = char(width >> (8 * i));
        header[8 + i] = char(height >> (8 * i));
    }
    if (!writeAll(header, sizeof header))
        return false;
    for (int y = 0; y < image.height(); ++y)
        if (!writeAll(reinterpret_cast<const char*>(image.constScanLine(y)), qint64(image.width()) * 4))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace platform::pictures;
    if (argc != 4)
        return 2;
    const QByteArray kind(argv[1]);
    bool wide = false, high = false;
    const QSize size(QByteArray(argv[2]).toInt(&wide), QByteArray(argv[3]).toInt(&high));
    if (!wide || !high || size.isEmpty() || limitRenderSize(size) != size || (kind != "wmf" && kind != "emf"))
        return 2;
    const QByteArray bytes = readStandardInput();
    // Never shows a window; fonts are all it needs of the platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImage image = kind == "emf" ? renderEmf(bytes, size) : renderWmf(bytes, size);
    if (image.isNull() || image.size() != size)
        return 1;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return writeImage(image) ? 0 : 1;
}
