/*
 * Writes test files under QtTest checks, reads them back, and builds or alters image bytes by hand
 * where Qt's writers don't serve. A failed check marks the test as failed but returns only from
 * the helper, so the caller runs on. writePicture() sends a GIF through gifOf() and writeFile(),
 * which makes the folder; other formats go straight to QImage::save() and need the folder to
 * exist.
 */
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

namespace testing {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY2(QDir().mkpath(QFileInfo(path).path()), qPrintable(path));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path + ": " + file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

namespace {

void put16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

} // namespace

void writePicture(const QString& path, QSize pixels, QColor colour, const char* format)
{
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(colour);
    if (qstrcmp(format, "GIF") == 0)
        writeFile(path, gifOf(image));
    else
        QVERIFY2(image.save(path, format), qPrintable(path));
}

QByteArray gifOf(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_Indexed8);
    QByteArray out("GIF89a");
    put16(out, image.width());
    put16(out, image.height());
    out.append(char(0xF7)).append('\0').append('\0');
    for (int i = 0; i < 256; ++i) {
        // The table has a fixed 256 entries, so a shorter palette is filled up with black.
        const QRgb c = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    out.append(',');
    put16(out, 0), put16(out, 0), put16(out, image.width()), put16(out, image.height());
    out.append('\0').append(char(8));
    QByteArray codes;
    quint32 bits = 0;
    int count = 0, sinceClear = 0;
    auto code = [&](int value) {
        // Codes are packed low bits first: a new one goes above the bits still waiting, and full
        // bytes leave from the bottom. The first code, 256, gives the byte 00 and leaves a single
        // 1 bit waiting.
        bits |= quint32(value) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            codes.append(char(bits & 0xFF));
    };
    code(256);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A decoder adds table entries as it reads and would widen its codes to 10 bits as the
            // table fills; the clear code empties it in time. The pixel that follows is the first
            // of the new run, hence 1.
            if (sinceClear++ == 250)
                code(256), sinceClear = 1;
            code(image.pixelIndex(x, y));
        }
    code(257);
    if (count > 0)
        codes.append(char(bits & 0xFF));
    // Data goes out in blocks led by a size byte, so 255 bytes at most; a zero size ends them.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    return out.append('\0').append(';');
}

QByteArray withJpegFrame(QByteArray jpeg, int marker, int precision)
{
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    if (sof < 0)
        qFatal("no baseline frame");
    // The marker and the segment length take two bytes each, which puts the precision at offset 4.
    jpeg[sof + 1] = char(marker);
    jpeg[sof + 4] = char(precision);
    return jpeg;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace testing
