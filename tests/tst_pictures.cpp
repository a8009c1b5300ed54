// The picture loader and the case-insensitive file lookup.

#include "platform/failure.h"
#include "platform/pictures/budget.h"
#include "platform/pictures/decodepool.h"
#include "platform/pictures/memoryroom.h"
#include "platform/pictures/metafileclient.h"
#include "platform/pictures/picture.h"
#include "platform/pictures/prefetch.h"
#include "platform/system/files.h"
#include "platform/system/folders.h"
#include "support/camerajpeg.h"
#include "support/children.h"
#include "support/files.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

using platform::Failure;
using platform::loadPicture;
using platform::Picture;

using testing::writeFile;

namespace {

// Builds small pictures in memory, or takes ready ones from the test data folder, and checks what
// the picture loader and the file lookup make of them. The helpers before the class encode images
// of known colours or patch chosen bytes of a valid file, and the checks then look for those
// colours within a tolerance. A test with a namesake ending in _data runs once for each row that
// one adds. Loading without a size must succeed on a good header even if the pixels can't be
// decoded, which then come back as a null image; loading with a size decodes at once and throws
// Failure instead. The metafile helper and the decode budget are settings of the whole process, so
// the tests that change them put them back through scope guards.
QByteArray testData(const QString& name)
{
    QFile file(QStringLiteral(PIXOLET_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return file.readAll();
}

// Four quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
QImage quadrants(int width, int height)
{
    // A new QImage holds undefined pixels, so the four rectangles have to cover all of it. The
    // right and bottom ones take what the halves leave over: 9 x 5 splits into columns of 4 and 5
    // and rows of 2 and 3.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

// Writes through a QBuffer straight into the returned array. A format that Qt can't write ends the
// run, since a test fed with half a file would fail for the wrong reason. JPEG loses some colour
// even at this quality, which is why the tests compare decoded pixels with near() and not for
// equality.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    if (!writer.write(image))
        qFatal("can't write %s", format);
    return bytes;
}

// Appends the low byte first, the order that GIF, BMP, ICO, WMF and the "II" form of TIFF use:
// 0x1234 becomes 34 12. JPEG's own fields are big-endian and must not be written with this.
void put16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}
// Low half first, so the four bytes come out in little-endian order: 30000 is 0x00007530 and
// becomes 30 75 00 00.
void put32(QByteArray& out, quint32 value)
{
    put16(out, int(value & 0xFFFF)), put16(out, int(value >> 16));
}

// An icon's 32-bit image: the bitmap header with the doubled height, bottom-up pixels, the mask.
QByteArray iconDib(int size, QColor colour)
{
    QByteArray out;
    // The height counts the colour rows and the mask rows together, as icons require: a 16 x 16
    // image declares 16 x 32.
    put32(out, 40), put32(out, size), put32(out, quint32(size * 2));
    put16(out, 1), put16(out, 32);
    // The six fields left of the 40-byte header, all zero: no compression, and sizes, resolution
    // and palette counts left to their defaults.
    for (int i = 0; i < 6; ++i)
        put32(out, 0);
    // Blue, green, red, then an opaque alpha. With a single colour the bottom-up row order makes
    // no difference here.
    for (int i = 0; i < size * size; ++i)
        out.append(char(colour.blue())).append(char(colour.green())).append(char(colour.red())).append(char(0xFF));
    // The mask has one bit per pixel, with rows padded to 4 bytes: 16 pixels take 4 bytes a row
    // and 64 in all, 48 pixels take 8 bytes a row and 384 in all. Zero bits leave the pixels
    // visible.
    out.append(QByteArray(((size + 31) / 32 * 4) * size, '\0'));
    return out;
}

// One image for icon(). The size goes into the directory only and isn't checked against the data,
// which is either an iconDib() or a complete PNG file.
struct IconImage {
    int size;
    QByteArray data;
};

// Writes the 6-byte header, a 16-byte directory entry for each image, then the data in the same
// order. The offsets rest on that order: with three images the first one starts at 6 + 48 = 54,
// and if it is a 16-pixel iconDib() of 40 + 1024 + 64 = 1128 bytes, the second starts at 1182.
QByteArray icon(const QList<IconImage>& images)
{
    QByteArray out;
    put16(out, 0), put16(out, 1), put16(out, int(images.size()));
    quint32 offset = quint32(6 + 16 * images.size());
    for (const IconImage& image : images) {
        // Width and height have one byte each. The mask turns 256 into 0, which is how the format
        // writes that size.
        out.append(char(image.size & 0xFF)).append(char(image.size & 0xFF)).append('\0').append('\0');
        put16(out, 1), put16(out, 32), put32(out, quint32(image.data.size())), put32(out, offset);
        offset += quint32(image.data.size());
    }
    for (const IconImage& image : images)
        out.append(image.data);
    return out;
}

// A JPEG with an EXIF orientation; 6 turns it a quarter clockwise for display.
QByteArray exifJpeg(const QImage& image, int orientation)
{
    testing::CameraJpeg file;
    file.picture = image;
    file.orientation = orientation;
    return file.bytes();
}

// The first frame header of a JPEG made to declare another size.
QByteArray withJpegSize(QByteArray jpeg, int width, int height)
{
    // The marker is followed by two bytes of length and one of sample precision, which puts the
    // height at +5 and the width at +7, both big-endian. A progressive JPEG has another frame
    // marker and would end the run here.
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    if (sof < 0)
        qFatal("no baseline frame");
    jpeg[sof + 5] = char(height >> 8), jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8), jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// Takes the array by value, so the caller's bytes stay as they were and calls can be nested to
// patch several fields. Both bytes, at and at + 1, must lie inside the array.
QByteArray withLe16(QByteArray bytes, int at, int value)
{
    bytes[at] = char(value & 0xFF), bytes[at + 1] = char((value >> 8) & 0xFF);
    return bytes;
}

QByteArray withLe32(QByteArray bytes, int at, quint32 value)
{
    return withLe16(withLe16(std::move(bytes), at, int(value & 0xFFFF)), at + 2, int(value >> 16));
}

// Keeps the first two thirds: the header stays whole in the files used here, while data is missing
// behind it.
QByteArray truncated(const QByteArray& bytes)
{
    return bytes.left(bytes.size() * 2 / 3);
}

// Compares each channel on its own and ignores alpha, so callers that care about transparency must
// check it themselves. The default of 40 leaves room for JPEG loss and softened edges: (220, 30,
// 30) still counts as red, with differences of 35, 30 and 30.
bool near(QRgb actual, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

// The area must lie inside the image, as nothing here clips it. QRect's bottom() and right() are
// the last row and column inside it, hence the <= in both loops.
int countNear(const QImage& image, const QRect& area, QColor colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(image.pixel(x, y), colour);
    return count;
}

// What part of a picture must show: in `area` (fractions of the picture), the share of pixels near
// `colour` lies between `least` and `most` percent. An invalid colour stands for ink: any pixel not
// near white.
struct Probe {
    QRectF area;
    QColor colour;
    int least = 0, most = 100;
};

// sharePercent() rounds down, so one pixel that misses is enough to fail: 999 of 1000 gives 99.
Probe all(QRectF area, QColor colour)
{
    return {area, colour, 100, 100};
}
// The lower bound is kept small by default, for thin or scattered shapes that touch only a little
// of the area.
Probe some(QRectF area, QColor colour, int least = 3)
{
    return {area, colour, least, 100};
}
// Because the share is rounded down, less than one percent of the colour still passes: 9 pixels of
// 1000 count as 0.
Probe none(QRectF area, QColor colour)
{
    return {area, colour, 0, 0};
}
// The invalid colour makes sharePercent() count everything that isn't near white, whatever its
// hue.
Probe inked(QRectF area, int least)
{
    return {area, QColor(), least, 100};
}
// Like none(), this lets through a share of ink below one percent.
Probe blank(QRectF area)
{
    return {area, QColor(), 0, 0};
}

// Turns the fractions into whole pixels, rounding outwards so that a thin area still covers at
// least one pixel, then clips to the image because rounding can step over its edge. In a 160-pixel
// width, 0.4 with a width of 0.2 covers columns 64 to 95. An area that ends up empty gives 0,
// which fails a probe with a minimum but satisfies none() and blank().
int sharePercent(const QImage& image, const QRectF& fraction, QColor colour)
{
    const QRect area = QRectF(fraction.left() * image.width(), fraction.top() * image.height(),
                              fraction.width() * image.width(), fraction.height() * image.height())
                           .toAlignedRect()
                           .intersected(image.rect());
    if (area.isEmpty())
        return 0;
    // The product is taken in 64 bits so that a large rendering can't overflow it.
    const qint64 pixels = qint64(area.width()) * area.height();
    const qint64 count = colour.isValid() ? countNear(image, area, colour) : pixels - countNear(image, area, Qt::white);
    return int(100.0 * count / pixels);
}

void verifyProbes(const QImage& image, const QList<Probe>& probes)
{
    for (const Probe& probe : probes) {
        const int share = sharePercent(image, probe.area, probe.colour);
        QVERIFY2(share >= probe.least && share <= probe.most,
                 qPrintable(QStringLiteral("%1 in (%2, %3, %4, %5): %6 %, not %7 to %8 %")
                                .arg(probe.colour.isValid() ? probe.colour.name() : QStringLiteral("ink"))
                                .arg(probe.area.x())
                                .arg(probe.area.y())
                                .arg(probe.area.width())
                                .arg(probe.area.height())
                                .arg(share)
                                .arg(probe.least)
                                .arg(probe.most)));
    }
}

// What a rendering must show, as "x,y=#rrggbb" (the pixel at those fractions of the width and height,
// within a tolerance; #00000000 for transparent) and "ink y0-y1=x0-x1" (the dark pixels of the rows
// from y0 to y1 span x0 to x1, within 0.03), separated by semicolons. Empty when all hold, else what failed.
QString unmetProbes(const QImage& image, const QString& probes)
{
    QStringList failed;
    for (const QString& probe : probes.split(u';', Qt::SkipEmptyParts)) {
        const QString text = probe.trimmed();
        if (text.startsWith(QLatin1String("ink "))) {
            const QStringList parts = text.mid(4).split(u'=');
            const QStringList rows = parts.value(0).split(u'-'), columns = parts.value(1).split(u'-');
            // The bottom row isn't included, so "0-1" runs over all rows and adjoining ranges
            // share none.
            const int top = int(rows.value(0).toDouble() * image.height()),
                      bottom = int(rows.value(1).toDouble() * image.height());
            // Start values that any dark pixel replaces. If none is found, right stays -1 and the
            // probe fails below, whatever columns it names.
            int left = image.width(), right = -1;
            for (int y = top; y < bottom && y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 128 && qAlpha(image.pixel(x, y)) > 128)
                        left = std::min(left, x), right = std::max(right, x);
            // Both ends are column indexes divided by the width, so ink up to the last of 200
            // columns gives 199 / 200 = 0.995 and not 1; the tolerance of 0.03 absorbs that.
            const double l = double(left) / image.width(), r = double(right) / image.width();
            if (right < 0 || std::abs(l - columns.value(0).toDouble()) > 0.03
                || std::abs(r - columns.value(1).toDouble()) > 0.03)
                failed << QStringLiteral("%1 (ink from %2 to %3)").arg(text).arg(l, 0, 'f', 3).arg(r, 0, 'f', 3);
            continue;
        }
        const QStringList parts = text.split(u'=');
        const QStringList at = parts.value(0).split(u',');
        // Clamped so that a fraction of 1 means the last pixel. In a 127 x 64 picture "0.1,0.1" is
        // the pixel 12, 6.
        const QPoint point(std::min(image.width() - 1, int(at.value(0).toDouble() * image.width())),
                           std::min(image.height() - 1, int(at.value(1).toDouble() * image.height())));
        const QRgb actual = image.pixel(point);
        const QString expected = parts.value(1);
        // near() ignores alpha, so opacity is tested apart: transparent means an alpha below 32,
        // whatever the colour beneath, and any other expectation needs one above 223 as well as
        // the right colour.
        const bool met = expected == QLatin1String("#00000000")
            ? qAlpha(actual) < 32
            : qAlpha(actual) > 223 && near(actual, QColor(expected));
        if (!met)
            failed << QStringLiteral("%1 (found #%2)").arg(text).arg(actual, 8, 16, QLatin1Char('0'));
    }
    return failed.join(QStringLiteral("; "));
}

} // namespace

// The WMF with an EMF carried in comment records after its header, `piece` bytes in each, as GDI and
// LibreOffice write them; `drop` leaves that piece out and `claim` adds to the size each one announces.
QByteArray withEmbeddedEmf(const QByteArray& wmf, const QByteArray& emf, int piece, int drop = -1, int claim = 0)
{
    QByteArray comments;
    const int count = int((emf.size() + piece - 1) / piece);
    for (int i = 0; i < count; ++i) {
        const QByteArray data = emf.mid(i * piece, piece);
        QByteArray record(10 + 34 + data.size() + data.size() % 2, '\0');
        record = withLe32(record, 0, quint32(record.size() / 2));
        record = withLe16(record, 4, 0x0626); // META_ESCAPE
        record = withLe16(record, 6, 0x000F); // MFCOMMENT
        record = withLe16(record, 8, int(34 + data.size()));
        record = withLe32(record, 10, 0x43464D57); // "WMFC"
        record = withLe32(record, 14, 1);
        record = withLe32(record, 18, 0x00010000);
        record = withLe32(record, 28, quint32(count));
        record = withLe32(record, 32, quint32(data.size()));
        record = withLe32(record, 36, quint32(emf.size() - i * piece - data.size()));
        record = withLe32(record, 40, quint32(emf.size() + claim));
        record.replace(44, data.size(), data);
        if (i != drop)
            comments += record;
    }
    QByteArray result = wmf.left(18) + comments + wmf.mid(18);
    return withLe32(result, 6, quint32(result.size() / 2));
}

class PicturesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // If this fails, Qt Test runs none of the tests, all of which would otherwise fail for want of
    // a folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void naturalSize_data();
    void naturalSize();
    void failures_data();
    void failures();
    void folderAndMissing();
    void emptyPicture();
    void decodeFailsForUndecodableContent();
    void jpegDecodedAtTheDrawnSize();
    void keptPixelsReusedUntilALargerSize();
    void exifOrientationIsUpright();
    void embeddedPreviewServesTheThumbnail_data();
    void embeddedPreviewServesTheThumbnail();
    void embeddedPreviewTurnedAsThePicture();
    void largestIconImageIsDecoded();
    void largeWholeDecodesScaledDown();
    void wmfFilledEllipseIsFilled();
    void damagedMetafileDrawnAsFarAsItGoes_data();
    void damagedMetafileDrawnAsFarAsItGoes();
    void plainWmfDrawsTextAndBitmap();
    void wmfWithUpwardAxisIsUpright();
    void emfDrawsTextAndBitmap();
    void emfDrawnAsWritten_data();
    void emfDrawnAsWritten();
    void metafileTextPensAndBrushes_data();
    void metafileTextPensAndBrushes();
    void metafileTextInTheFaceItsAdvancesFit_data();
    void metafileTextInTheFaceItsAdvancesFit();
    void metafilePensDashedAsWindowsDashes_data();
    void metafilePensDashedAsWindowsDashes();
    void metafileRenderedAtExactSize();
    void metafileTextFindsAFontForItsScript_data();
    void metafileTextFindsAFontForItsScript();
    void wmfFromOtherPrograms_data();
    void wmfFromOtherPrograms();
    void wmfCarryingItsEmf_data();
    void wmfCarryingItsEmf();
    void bmpVariantsQtGetsWrong_data();
    void bmpVariantsQtGetsWrong();
    void iconEntryThatMisstatesItsSize();
    void helperFailureCostsOnlyThePicture_data();
    void helperFailureCostsOnlyThePicture();
    void concurrentLoads();
    void heavyPictureCostsABlank_data();
    void heavyPictureCostsABlank();
    void decodesInFlightStayWithinTheBudget();
    void fileBytesStayWithinTheBudget();
    void budgetWithinTheProcessLimits_data();
    void metafileHelperOutsideTheProcessLimits();
    void budgetWithinTheProcessLimits();
    void budgetWithinTheControlGroup_data();
    void budgetWithinTheControlGroup();
    void smallJpegDecodedAsQtDecodesIt_data();
    void smallJpegDecodedAsQtDecodesIt();
    void jpegDecodesOnlyThePartShown_data();
    void jpegDecodesOnlyThePartShown();
    void lookup_data();
    void lookup();
    void lookupFollowsFolderChanges();
    void nameThatIsNotUtf8StillOpens();

private:
    QString write(const QString& name, const QByteArray& bytes)
    {
        QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // Removed with all its files when the test object is destroyed.
    QTemporaryDir m_dir;
};

void PicturesTest::naturalSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSizeF>("twips");

    const QByteArray placeable = testData("placeable.wmf");
    QTest::newRow("gif") << "a.gif" << testing::gifOf(quadrants(8, 6)) << QSizeF(120, 90);
    QTest::newRow("gif whose screen has no height: as far down as its image reaches") << "s.gif" << [] {
        const QByteArray bytes = testing::gifOf(quadrants(8, 6));
        const qsizetype image = bytes.indexOf(QByteArray("\x2c\0\0\0\0\x08\0\x06\0", 9));
        return withLe16(withLe16(bytes, 8, 0), int(image) + 3, 4);
    }() << QSizeF(120, 150);
    QTest::newRow("jpeg") << "a.jpg" << encode(quadrants(40, 30), "jpeg") << QSizeF(600, 450);
    QTest::newRow("progressive jpeg") << "p.jpeg" << [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(quadrants(24, 16));
        return bytes;
    }() << QSizeF(360, 240);
    QTest::newRow("bmp 24-bit") << "a.bmp" << encode(quadrants(9, 5), "bmp") << QSizeF(135, 75);
    QTest::newRow("bmp indexed") << "i.bmp" << encode(quadrants(9, 5).convertToFormat(QImage::Format_Indexed8), "bmp")
                                 << QSizeF(135, 75);
    QTest::newRow("icon: the largest image, not the first")
        << "a.ico" << icon({{16, iconDib(16, Qt::red)}, {48, iconDib(48, Qt::green)}, {32, iconDib(32, Qt::blue)}})
        << QSizeF(720, 720);
    QTest::newRow("icon with a PNG image")
        << "png.ico" << icon({{16, iconDib(16, Qt::red)}, {64, encode(quadrants(64, 64), "png")}}) << QSizeF(960, 960);
    QTest::newRow("jpeg turned by EXIF: upright size")
        << "turned.jpg" << exifJpeg(quadrants(40, 20), 6) << QSizeF(300, 600);
    QTest::newRow("jpeg mirrored by EXIF: same size")
        << "mirrored.jpg" << exifJpeg(quadrants(40, 20), 2) << QSizeF(600, 300);
    QTest::newRow("placeable wmf: box at 1000 per inch") << "p.wmf" << placeable << QSizeF(2880, 1440);
    QTest::newRow("placeable wmf, wrong checksum") << "c.wmf" << withLe16(placeable, 20, 0x1234) << QSizeF(2880, 1440);
    QTest::newRow("placeable wmf, zero units: window extent")
        << "u.wmf" << withLe16(placeable, 14, 0) << QSizeF(30000, 15000);
    QTest::newRow("placeable wmf, zero box: window extent")
        << "b.wmf" << withLe16(placeable, 10, 0) << QSizeF(30000, 15000);
    QTest::newRow("plain wmf: window extent at 96 per inch")
        << "plain.wmf" << testData("plain.wmf") << QSizeF(4800, 3600);
    QTest::newRow("wmf without any size: the bounds of its drawing")
        << "unsized.wmf" << testData("unsized.wmf") << QSizeF(3000, 1500);
    // An office suite's page thumbnail sets a window of one unit after the last thing it draws.
    QTest::newRow("wmf whose window is set after its drawing: the bounds of its drawing") << "last.wmf" << [] {
        QByteArray bytes = testData("unsized.wmf");
        bytes.insert(bytes.size() - 6, QByteArray("\x05\0\0\0\x0c\x02\x01\0\x01\0", 10));
        return withLe32(bytes, 6, quint32(bytes.size() / 2));
    }() << QSizeF(3000, 1500);
    // Text of blanks alone draws nothing, wherever it stands (here 500 pixels left of the drawing).
    QTest::newRow("wmf without any size: blank text is not part of its drawing") << "blank.wmf" << [] {
        QByteArray bytes = testData("unsized.wmf");
        bytes.insert(bytes.size() - 6, QByteArray("\x08\0\0\0\x32\x0a\x0a\0\x0c\xfe\x01\0\0\0\x20\0", 16));
        return withLe32(bytes, 6, quint32(bytes.size() / 2));
    }() << QSizeF(3000, 1500);
    QTest::newRow("emf: frame in 0.01 mm") << "a.emf" << testData("text-bitmap.emf") << QSizeF(2880, 1440);
    QTest::newRow("gif content under a jpeg name") << "gif.jpg" << testing::gifOf(quadrants(8, 6)) << QSizeF(120, 90);
    QTest::newRow("wmf content under a bmp name") << "wmf.bmp" << placeable << QSizeF(2880, 1440);
}

void PicturesTest::naturalSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSizeF, twips);
    const QString path = write(name, content);
    // Without a target size a file whose header passes the checks loads, and the natural size is
    // known before any pixel is decoded.
    const Picture header = loadPicture(path);
    QVERIFY(!header.isEmpty());
    QCOMPARE(header.naturalSize(), twips);
    // Loading for drawing decodes too, and the size stays what the header said.
    const Picture drawn = loadPicture(path, QSize(64, 64));
    QCOMPARE(drawn.naturalSize(), twips);
    QVERIFY(!drawn.pixels(QSize(64, 64)).isNull());
}

void PicturesTest::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QByteArray jpeg = encode(quadrants(40, 30), "jpeg");
    const QByteArray bmp = encode(quadrants(9, 5), "bmp");
    const QByteArray gifBytes = testing::gifOf(quadrants(8, 6));
    const QByteArray ico = icon({{16, iconDib(16, Qt::red)}, {48, iconDib(48, Qt::green)}});
    const QByteArray wmf = testData("placeable.wmf");
    const QByteArray emf = testData("text-bitmap.emf");
    const QString notAPicture = QStringLiteral("not a picture that can be shown");
    const QString cutShort = QStringLiteral("damaged");
    const QString tooLarge = QStringLiteral("30000 x 30000 pixels, more than the file can hold");

    QTest::newRow("zero bytes") << "EMPTY.GIF" << QByteArray() << notAPicture;
    QTest::newRow("text") << "notes.jpg" << QByteArray("just some words\n") << notAPicture;
    QTest::newRow("png under a jpeg name") << "png.jpg" << encode(quadrants(8, 8), "png") << notAPicture;
    QTest::newRow("truncated jpeg") << "t.jpg" << truncated(jpeg) << cutShort;
    QTest::newRow("jpeg without its end") << "e.jpg" << jpeg.left(jpeg.size() - 2) << cutShort;
    QTest::newRow("truncated gif") << "t.gif" << truncated(gifBytes) << cutShort;
    QTest::newRow("truncated bmp") << "t.bmp" << truncated(bmp) << cutShort;
    QTest::newRow("truncated ico") << "t.ico" << truncated(ico) << cutShort;
    QTest::newRow("truncated wmf") << "t.wmf" << truncated(wmf) << cutShort;
    // Metafiles are drawn as far as their records go; one cut short before anything draws is refused.
    QTest::newRow("emf cut inside its first record") << "t.emf" << emf.left(108 + 4) << cutShort;
    QTest::newRow("jpeg declaring 30000 x 30000")
        << "huge.jpg" << withJpegSize(encode(quadrants(8, 8), "jpeg"), 30000, 30000) << tooLarge;
    QTest::newRow("bmp declaring 30000 x 30000")
        << "huge.bmp" << withLe32(withLe32(bmp, 18, 30000), 22, 30000) << tooLarge;
    QTest::newRow("gif declaring 30000 x 30000")
        << "huge.gif" << withLe16(withLe16(gifBytes, 6, 30000), 8, 30000) << tooLarge;
    QTest::newRow("icon image declaring 30000 x 30000")
        << "huge.ico" << withLe32(withLe32(ico, 6 + 32 + 4, 30000), 6 + 32 + 8, 60000) << tooLarge;
    // The standard header and the end-of-file record: no size, and nothing drawn to take one from.
    QTest::newRow("wmf without any size or drawing")
        << "nosize.wmf"
        << QByteArray(
               "\x01\x00\x09\x00\x00\x03\x0C\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00", 24)
        << QStringLiteral("declares no size");
    QTest::newRow("12-bit jpeg") << "deep.jpg" << testing::withJpegFrame(jpeg, 0xC0, 12)
                                 << QStringLiteral("a JPEG of 12-bit samples");
    QTest::newRow("lossless jpeg") << "lossless.jpg" << testing::withJpegFrame(jpeg, 0xC3, 8)
                                   << QStringLiteral("a lossless or hierarchical JPEG");
    QTest::newRow("bmp in OS/2's Huffman coding")
        << "huffman.bmp" << testData("pal1huffmsb.bmp") << QStringLiteral("compression is not supported");
}

void PicturesTest::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = write(name, content);
    // The load without a size must already throw: these faults have to be found before any
    // decoding is asked for. The message starts with the plain file name, without its folder, and
    // goes on with the reason.
    try {
        loadPicture(path);
        QFAIL("loaded");
    } catch (const Failure& failure) {
        QVERIFY2(failure.message().startsWith(name + QStringLiteral(": ")), qPrintable(failure.message()));
        QVERIFY2(failure.message().contains(message), qPrintable(failure.message()));
    }
    // Asking for pixels as well must not hide the failure or turn it into a blank.
    QVERIFY_THROWS_EXCEPTION(Failure, loadPicture(path, QSize(32, 32)));
}

void PicturesTest::folderAndMissing()
{
    // A folder may carry a picture's extension, so the name alone can't tell the two apart.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("pics.gif")));
    const QString folder = m_dir.filePath(QStringLiteral("pics.gif"));
    // Turns the outcome into text, so that a load that wrongly succeeds shows up as "loaded" in
    // the comparison and doesn't pass unnoticed.
    const auto message = [](auto&& load) {
        try {
            load();
        } catch (const Failure& failure) {
            return failure.message();
        }
        return QStringLiteral("loaded");
    };
    QCOMPARE(message([&] { loadPicture(folder); }), QStringLiteral("pics.gif: it is a folder, not a picture"));
    // The end marker of a folder's list gives the folder's own path.
    QVERIFY(message([&] { loadPicture(m_dir.path() + u'/'); }).contains(QStringLiteral("it is a folder")));
    QCOMPARE(message([&] { loadPicture(m_dir.filePath(QStringLiteral("PHOTO.JPG"))); }),
             QStringLiteral("PHOTO.JPG: the file does not exist"));
    // The text "loaded" isn't empty either, so this line only shows that a failure has something
    // to say; the next one makes sure that there was a failure.
    QVERIFY(!message([&] { loadPicture(QString()); }).isEmpty());
    QVERIFY_THROWS_EXCEPTION(Failure, loadPicture(QString()));
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. A loader that opened first and looked at the file type later would hang the test.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.gif"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(message([&] { loadPicture(pipe); }), QStringLiteral("pipe.gif: it is not an ordinary file"));
}

void PicturesTest::emptyPicture()
{
    const Picture empty;
    QVERIFY(empty.isEmpty());
    QCOMPARE(empty.naturalSize(), QSizeF(0, 0));
    QVERIFY(empty.pixels(QSize(10, 10)).isNull());
    const Picture copy = empty; // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
    QVERIFY(copy.isEmpty());
}

// Headers that pass the checks over content the decoders refuse: these thumbnails stay blank.
void PicturesTest::decodeFailsForUndecodableContent()
{
    QByteArray jpeg = encode(quadrants(16, 16), "jpeg");
    // The first component's quantisation table is one the file never defines: nothing the header
    // check looks at, so the picture loads and only its decode fails.
    jpeg[jpeg.indexOf("\xFF\xC0") + 12] = char(3);
    const QString path = write(QStringLiteral("tables.jpg"), jpeg);
    QCOMPARE(loadPicture(path).naturalSize(), QSizeF(240, 240));
    QVERIFY(loadPicture(path).pixels(QSize(16, 16)).isNull());
    QVERIFY_THROWS_EXCEPTION(Failure, loadPicture(path, QSize(16, 16)));
}

void PicturesTest::jpegDecodedAtTheDrawnSize()
{
    const QString path = write(QStringLiteral("big.jpg"), encode(quadrants(800, 600), "jpeg"));
    const QImage thumbnail = loadPicture(path).pixels(QSize(100, 100));
    // The result covers the target on both sides and keeps its shape: for 800 x 600 and a target
    // of 100 x 100 the height must reach 100, so the width is about 133 or more. The check below
    // 800 shows that it wasn't decoded whole.
    QVERIFY2(thumbnail.width() >= 100 && thumbnail.height() >= 100,
             qPrintable(QStringLiteral("%1x%2").arg(thumbnail.width()).arg(thumbnail.height())));
    QVERIFY(thumbnail.width() < 800);
    QVERIFY(std::abs(double(thumbnail.width()) / thumbnail.height() - 800.0 / 600.0) < 0.02);
    // A few pixels in from the corners, clear of the borders between the quadrants.
    QVERIFY(near(thumbnail.pixel(5, 5), Qt::red));
    QVERIFY(near(thumbnail.pixel(thumbnail.width() - 5, thumbnail.height() - 5), Qt::white));
}

void PicturesTest::keptPixelsReusedUntilALargerSize()
{
    const QString path = write(QStringLiteral("kept.jpg"), encode(quadrants(800, 600), "jpeg"));
    const Picture picture = loadPicture(path, QSize(80, 60));
    const QImage first = picture.pixels(QSize(80, 60));
    QCOMPARE(picture.pixels(QSize(40, 30)).cacheKey(), first.cacheKey());
    const Picture copy = picture; // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
    QCOMPARE(copy.pixels(QSize(80, 60)).cacheKey(), first.cacheKey());
    const QImage larger = picture.pixels(QSize(400, 300));
    QVERIFY(larger.cacheKey() != first.cacheKey());
    QCOMPARE(larger.size(), QSize(400, 300));
    // The full size is all there is: a larger request keeps it.
    const QImage full = picture.pixels(QSize(2000, 2000));
    QCOMPARE(full.size(), QSize(800, 600));
    QCOMPARE(picture.pixels(QSize(4000, 4000)).cacheKey(), full.cacheKey());
}

void PicturesTest::exifOrientationIsUpright()
{
    // Orientation 6: the stored picture's bottom-left (blue) comes to the top-left.
    const QString path = write(QStringLiteral("exif.jpg"), exifJpeg(quadrants(400, 200), 6));
    // The second target is an invalid QSize, which names no size to scale to; the picture has to
    // be upright on that way too.
    for (const QSize target : {QSize(50, 100), QSize()}) {
        const QImage upright = loadPicture(path).pixels(target);
        QVERIFY(upright.height() > upright.width());
        QVERIFY(near(upright.pixel(3, 3), Qt::blue));
        // The quarter turn clockwise moves each stored corner on by one: red from top-left to
        // top-right, green from top-right to bottom-right.
        QVERIFY(near(upright.pixel(upright.width() - 3, 3), Qt::red));
        QVERIFY(near(upright.pixel(upright.width() - 3, upright.height() - 3), Qt::green));
    }
}

namespace {

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A preview of `size` whose `content` is blue and the rest black, as a camera pads it.
QByteArray paddedPreview(QSize size, QRect content, QColor bars = Qt::black)
{
    QImage image = filled(size, bars);
    QPainter(&image).fillRect(content, Qt::blue);
    return testing::jpegOf(image, 75);
}

} // namespace

// A red picture with a blue preview: the thumbnail's colour tells which was drawn.
void PicturesTest::embeddedPreviewServesTheThumbnail_data()
{
    QTest::addColumn<testing::CameraJpeg>("file");
    QTest::addColumn<QString>("drawn");

    const QByteArray fourThree = paddedPreview(QSize(160, 120), QRect(0, 0, 160, 120));
    auto camera = [](QSize picture, const QByteArray& preview) {
        testing::CameraJpeg file;
        file.picture = filled(picture, Qt::red);
        file.preview = preview;
        return file;
    };
    QTest::newRow("4:3 preview of a 4:3 picture") << camera(QSize(400, 300), fourThree) << "preview";
    QTest::newRow("3:2 picture padded into 4:3")
        << camera(QSize(600, 400), paddedPreview(QSize(160, 120), QRect(0, 6, 160, 107))) << "preview";
    QTest::newRow("16:9 picture padded into 4:3")
        << camera(QSize(640, 360), paddedPreview(QSize(160, 120), QRect(0, 15, 160, 90))) << "preview";
    QTest::newRow("upright 3:4 picture padded beside")
        << camera(QSize(300, 400), paddedPreview(QSize(160, 120), QRect(35, 0, 90, 120))) << "preview";
    QTest::newRow("grey bars") << camera(QSize(640, 360),
                                         paddedPreview(QSize(160, 120), QRect(0, 15, 160, 90), Qt::gray))
                               << "preview";
    QTest::newRow("aspect within 1 %") << camera(QSize(402, 300), fourThree) << "preview";
    testing::CameraJpeg jfif = camera(QSize(400, 300), fourThree);
    jfif.jfif = true;
    QTest::newRow("JFIF extension's thumbnail") << jfif << "preview";
    testing::CameraJpeg raw = camera(QSize(400, 300), {});
    raw.rgbPreview = filled(QSize(96, 72), Qt::blue);
    QTest::newRow("JFIF extension's uncompressed thumbnail") << raw << "preview";

    QTest::newRow("16:9 picture squeezed into 4:3") << camera(QSize(640, 360), fourThree) << "picture";
    QTest::newRow("aspect 2 % off, too little for bars") << camera(QSize(408, 300), fourThree) << "picture";
    QImage cut = filled(QSize(160, 120), Qt::blue);
    QPainter(&cut).fillRect(0, 0, 80, 15, Qt::yellow);
    QTest::newRow("16:9 picture cut to 4:3: no bars") << camera(QSize(640, 360), testing::jpegOf(cut)) << "picture";
    QTest::newRow("bars of two colours") << camera(QSize(640, 360), [] {
        QImage image = filled(QSize(160, 120), Qt::black);
        QPainter painter(&image);
        painter.fillRect(0, 0, 160, 15, Qt::white);
        painter.fillRect(0, 15, 160, 90, Qt::blue);
        painter.end();
        return testing::jpegOf(image);
    }()) << "picture";
    QTest::newRow("smaller than the cell")
        << camera(QSize(400, 300), paddedPreview(QSize(40, 30), QRect(0, 0, 40, 30))) << "picture";
    QTest::newRow("larger than the picture") << camera(QSize(120, 90), fourThree) << "picture";

    testing::CameraJpeg outside = camera(QSize(400, 300), fourThree);
    outside.previewOffset = 60000;
    QTest::newRow("offset outside the file") << outside << "picture";
    testing::CameraJpeg longer = camera(QSize(400, 300), fourThree);
    longer.previewLength = fourThree.size() + 100;
    QTest::newRow("length past its segment") << longer << "picture";
    testing::CameraJpeg huge = camera(QSize(400, 300), fourThree);
    huge.previewOffset = 0xFFFFFFF0u;
    huge.previewLength = 0x20;
    QTest::newRow("offset and length that wrap around") << huge << "picture";
    testing::CameraJpeg directory = camera(QSize(400, 300), fourThree);
    directory.ifd1Offset = 0x7FFFFFFF;
    QTest::newRow("IFD1 outside the segment") << directory << "picture";
    QTest::newRow("preview cut short") << camera(QSize(400, 300), fourThree.left(fourThree.size() / 2)) << "picture";
    QTest::newRow("preview whose data is damaged") << camera(QSize(400, 300), [&] {
        QByteArray damaged = fourThree;
        for (qsizetype i = damaged.size() / 2; i < damaged.size() - 2; i += 7)
            damaged[i] = char(0xFF);
        return damaged;
    }()) << "picture";
    QTest::newRow("preview that is no JPEG") << camera(QSize(400, 300), QByteArray(300, char(0xAB))) << "picture";
}

void PicturesTest::embeddedPreviewServesTheThumbnail()
{
    QFETCH(testing::CameraJpeg, file);
    QFETCH(QString, drawn);
    const QString path = write(QStringLiteral("camera.jpg"), file.bytes());
    const QSize cell(45, 54);
    // Loaded for a cell that may grow to 200 x 200 and is drawn now at 45 x 54.
    const Picture picture = loadPicture(path, QSize(200, 200), cell);
    const QImage kept = picture.kept().image;
    QVERIFY(!kept.isNull());
    const bool preview = drawn == QLatin1String("preview");
    // The preview's blue (the edge's pixels blurred by JPEG toward the bars, but never a bar), or the
    // picture's red. Corners and middle: a bar left in would show at the edges.
    auto shows = [&](QRgb pixel) {
        return preview ? qBlue(pixel) >= 128 && qRed(pixel) < 64 && qGreen(pixel) < 64 : near(pixel, Qt::red);
    };
    for (const QPoint at : {QPoint(0, 0), QPoint(kept.width() - 1, kept.height() - 1), QPoint(kept.width() / 2, 0),
                            QPoint(0, kept.height() / 2), QPoint(kept.width() / 2, kept.height() / 2)})
        QVERIFY2(shows(kept.pixel(at)),
                 qPrintable(QStringLiteral("%1 at %2,%3 of %4x%5")
                                .arg(QColor(kept.pixel(at)).name())
                                .arg(at.x())
                                .arg(at.y())
                                .arg(kept.width())
                                .arg(kept.height())));
    QVERIFY(kept.width() >= cell.width() && kept.height() >= cell.height());
    // Drawn larger than the preview can show, the picture itself is decoded.
    const QImage larger = picture.pixels(QSize(180, 180));
    QVERIFY(near(larger.pixel(larger.width() / 2, larger.height() / 2), Qt::red));
}

// EXIF's orientation turns the preview as it turns the picture.
void PicturesTest::embeddedPreviewTurnedAsThePicture()
{
    QImage preview(160, 80, QImage::Format_RGB32);
    {
        QPainter painter(&preview);
        painter.fillRect(0, 0, 80, 40, Qt::cyan);
        painter.fillRect(80, 0, 80, 40, Qt::magenta);
        painter.fillRect(0, 40, 80, 40, Qt::yellow);
        painter.fillRect(80, 40, 80, 40, Qt::black);
    }
    testing::CameraJpeg file;
    file.picture = quadrants(400, 200);
    file.orientation = 6;
    file.preview = testing::jpegOf(preview);
    const QString path = write(QStringLiteral("turned-camera.jpg"), file.bytes());
    const Picture picture = loadPicture(path, QSize(54, 45), QSize(54, 45));
    QCOMPARE(picture.naturalSize(), QSizeF(200 * 15, 400 * 15));
    const QImage upright = picture.kept().image;
    QCOMPARE(upright.size(), QSize(80, 160));
    // As the picture turns (see exifOrientationIsUpright): the stored bottom-left comes to the top-left.
    QVERIFY(near(upright.pixel(3, 3), Qt::yellow));
    QVERIFY(near(upright.pixel(upright.width() - 3, 3), Qt::cyan));
    QVERIFY(near(upright.pixel(upright.width() - 3, upright.height() - 3), Qt::magenta));
    QVERIFY(near(upright.pixel(3, upright.height() - 3), Qt::black));
}

void PicturesTest::largestIconImageIsDecoded()
{
    const QString path
        = write(QStringLiteral("sizes.ico"),
                icon({{16, iconDib(16, Qt::red)}, {48, iconDib(48, Qt::green)}, {32, iconDib(32, Qt::blue)}}));
    const QImage image = loadPicture(path).pixels(QSize(48, 48));
    QCOMPARE(image.size(), QSize(48, 48));
    QVERIFY(near(image.pixel(24, 24), Qt::green));
    const QString pngPath = write(QStringLiteral("pngsizes.ico"),
                                  icon({{16, iconDib(16, Qt::red)}, {64, encode(quadrants(64, 64), "png")}}));
    const QImage png = loadPicture(pngPath).pixels(QSize(64, 64));
    QCOMPARE(png.size(), QSize(64, 64));
    // The corner 60, 60 is white in the 64-pixel quadrants, while the smaller image is red
    // throughout, so this tells the two apart.
    QVERIFY(near(png.pixel(60, 60), Qt::white));
}

void PicturesTest::largeWholeDecodesScaledDown()
{
    const QString path = write(QStringLiteral("wide.bmp"), encode(quadrants(800, 400), "bmp"));
    const QImage image = loadPicture(path).pixels(QSize(100, 100));
    // The shorter side meets the target: 400 to 100 is a quarter, so 800 becomes 200. Scaling the
    // width to 100 would leave only 50 rows for a target of 100.
    QCOMPARE(image.size(), QSize(200, 100));
    QVERIFY(near(image.pixel(5, 5), Qt::red));
    // Not much larger than the target: kept whole.
    QCOMPARE(loadPicture(path).pixels(QSize(500, 300)).size(), QSize(800, 400));

    // A 1-bit picture of one-pixel stripes shrinks to grey, as a smaller copy of it looks, not to
    // whichever stripes a pick of pixels lands on.
    QImage stripes(800, 400, QImage::Format_Mono);
    // Index 0 is black and 1 is white, so x % 2 below makes every second column white. Shrunk to a
    // quarter, each pixel averages two black and two white ones to about 128; picking single
    // pixels would give pure black or pure white.
    stripes.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2);
    const QImage grey
        = loadPicture(write(QStringLiteral("stripes.bmp"), encode(stripes, "bmp"))).pixels(QSize(100, 100));
    QCOMPARE(grey.size(), QSize(200, 100));
    QVERIFY2(near(grey.pixel(100, 50), QColor(128, 128, 128)), qPrintable(QString::number(grey.pixel(100, 50), 16)));
}

// A metafile cut short, or with a record that can't be read, is drawn up to that record, as other
// readers draw it.
void PicturesTest::damagedMetafileDrawnAsFarAsItGoes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    const QByteArray wmf = testData("placeable.wmf"), emf = testData("text-bitmap.emf");
    // The end-of-file record (the last 6 bytes) made a record of no length.
    QByteArray noLength = wmf;
    noLength.replace(noLength.size() - 6, 4, QByteArray(4, '\0'));
    QTest::newRow("wmf with a record of no length")
        << "nolength.wmf" << noLength << QPoint(100, 100) << QColor(Qt::red);
    QTest::newRow("wmf cut short") << "cut.wmf" << wmf.left(wmf.size() - 20) << QPoint(100, 100) << QColor(Qt::red);
    QTest::newRow("emf cut short") << "cut.emf" << truncated(emf) << QPoint(5, 185) << QColor(220, 220, 220);
    QTest::newRow("emf declaring more bytes than it has")
        << "long.emf" << withLe32(emf, 48, quint32(emf.size() * 100)) << QPoint(280, 100) << QColor(Qt::red);
}

void PicturesTest::damagedMetafileDrawnAsFarAsItGoes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    const QSize size = name.endsWith(QLatin1String(".wmf")) ? QSize(400, 200) : QSize(384, 192);
    const QImage image = loadPicture(write(name, content)).pixels(size);
    QCOMPARE(image.size(), size);
    QVERIFY2(near(image.pixel(at), colour), qPrintable(QString::number(image.pixel(at), 16)));
}

void PicturesTest::wmfFilledEllipseIsFilled()
{
    const QImage image
        = loadPicture(write(QStringLiteral("disc.wmf"), testData("placeable.wmf"))).pixels(QSize(400, 200));
    QCOMPARE(image.size(), QSize(400, 200));
    // The disc fills the left half; inside it every pixel is red, not only its outline.
    QCOMPARE(countNear(image, QRect(60, 60, 80, 80), Qt::red), 80 * 80);
    QVERIFY(near(image.pixel(100, 5), Qt::red));
    QVERIFY(near(image.pixel(5, 5), Qt::white));
    QVERIFY(near(image.pixel(195, 195), Qt::white));
    // The blue square from 1200 to 1800 of 2000 units across, 200 to 800 of 1000 down.
    QCOMPARE(countNear(image, QRect(245, 45, 110, 110), Qt::blue), 110 * 110);
    QVERIFY(near(image.pixel(235, 100), Qt::white));
}

void PicturesTest::plainWmfDrawsTextAndBitmap()
{
    const QImage image = loadPicture(write(QStringLiteral("plain.wmf"), testData("plain.wmf"))).pixels(QSize(320, 240));
    QCOMPARE(image.size(), QSize(320, 240));
    QCOMPARE(countNear(image, QRect(15, 15, 70, 50), QColor(255, 255, 0)), 70 * 50); // the stretched bitmap
    QVERIFY(near(image.pixel(80, 200), QColor(0, 160, 0))); // inside the triangle
    // Text is only counted, against a low bound, because the exact shapes of the letters depend on
    // the font.
    QVERIFY(countNear(image, QRect(10, 95, 200, 40), QColor(0, 0, 128)) > 400); // the text
    QVERIFY(near(image.pixel(240, 180), Qt::white)); // inside the arc's ellipse
}

void PicturesTest::wmfWithUpwardAxisIsUpright()
{
    // A pattern brush fills x 300 to 340, y 110 to 150 of a 400 x 300 window whose y axis points up.
    const QImage image = loadPicture(write(QStringLiteral("up.wmf"), testData("shapes.wmf"))).pixels(QSize(400, 300));
    QCOMPARE(image.size(), QSize(400, 300));
    // With the axis turned, y 110 to 150 lands in the rows 300 - 150 = 150 to 300 - 110 = 190. The
    // next check looks in rows 115 to 144, where the fill would be if the axis were ignored.
    QCOMPARE(countNear(image, QRect(305, 155, 20, 20), QColor(0, 128, 255)), 20 * 20);
    QCOMPARE(countNear(image, QRect(305, 115, 30, 30), QColor(0, 128, 255)), 0);
}

void PicturesTest::emfDrawsTextAndBitmap()
{
    const QImage image
        = loadPicture(write(QStringLiteral("text.emf"), testData("text-bitmap.emf"))).pixels(QSize(384, 192));
    QCOMPARE(image.size(), QSize(384, 192));
    // The probed rectangle must be red without a gap, so a bitmap that is missing, shifted or
    // drawn in other colours fails.
    QCOMPARE(countNear(image, QRect(240, 50, 90, 90), Qt::red), 90 * 90); // the bitmap
    QVERIFY(countNear(image, QRect(10, 40, 200, 100), QColor(0, 0, 128)) > 1000); // the text
    QVERIFY(near(image.pixel(5, 185), QColor(220, 220, 220))); // the background
}

// EMF files of other writers (tests/data/emf, README.md there) and fixtures for single records, each
// at thumbnail and viewer size through the helper.
void PicturesTest::emfDrawnAsWritten_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<Probe>>("probes");
    const QColor black(0, 0, 0), white(255, 255, 255), red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    const QColor yellow(255, 255, 0);
    const QList<std::pair<const char*, QList<Probe>>> rows = {
        // A modelling tool's export: a window extent without a viewport extent, and every y negative,
        // above the frame; the GDI bounds place it. The diagram's boxes and the red key box show.
        {"EA-test-file-012.emf",
         {some({0.04, 0.25, 0.28, 0.16}, QColor(235, 125, 105), 2), inked({0.2, 0.5, 0.6, 0.45}, 5),
          blank({0.05, 0.03, 0.9, 0.09})}},
        // Clip art of polypolygons and paths: sea blue, a grey shore at the top left, a dark frame.
        {"test-009.emf",
         {all({0.4, 0.55, 0.2, 0.2}, QColor(100, 191, 217)), some({0.05, 0.05, 0.3, 0.15}, QColor(232, 232, 232), 20)}},
        // A box plot: its box, and none of the stray diagonal line the SVG conversion drew across it.
        {"test-014.emf", {inked({0.38, 0.47, 0.3, 0.2}, 3), blank({0.18, 0.2, 0.18, 0.6})}},
        // A red disc filling its frame, drawn with a world transform from bounds that start off the frame.
        {"drawing.emf",
         {all({0.4, 0.4, 0.2, 0.2}, red), all({0, 0, 0.08, 0.08}, white), all({0.92, 0.92, 0.08, 0.08}, white)}},
        // An office suite's export with EMF+ records beside the EMF ones: a dark monitor filling the frame.
        {"lo-computer-symbolic.emf",
         {some({0.3, 0, 0.4, 0.08}, QColor(46, 52, 54), 50), all({0.3, 0.35, 0.4, 0.2}, white)}},
        // Text at an escapement of 270 degrees in a y-up mapping under GM_ADVANCED reads upwards from its
        // reference point, the mapping turning its characters over: they stand right of their baseline.
        {"rotated-text.emf",
         {some({0.5, 0.1, 0.12, 0.78}, black, 10), none({0, 0, 0.47, 1}, black), none({0.65, 0, 0.35, 1}, black),
          none({0, 0.92, 1, 0.08}, black)}},
        // RLE8 with a delta that leaves pixels undrawn, and RLE4.
        {"rle-bitmaps.emf",
         {some({0.02, 0.05, 0.15, 0.4}, yellow, 95), some({0.22, 0.05, 0.25, 0.4}, red, 95),
          some({0.02, 0.55, 0.15, 0.4}, red, 95), some({0.22, 0.6, 0.06, 0.3}, green, 95),
          some({0.32, 0.6, 0.06, 0.3}, blue, 95), some({0.53, 0.1, 0.08, 0.8}, green, 95),
          some({0.65, 0.1, 0.08, 0.8}, blue, 95)}},
        // A mask ORed and a picture ANDed: opaque red on the left, half blended with the blue beneath on
        // the right, not the bitwise mix (dark red).
        {"masked-bitmap.emf", {all({0.05, 0.1, 0.4, 0.8}, red), all({0.55, 0.1, 0.4, 0.8}, QColor(128, 0, 128))}},
        // Gradients are drawn in their colours, not grey.
        {"gradients.emf",
         {all({0, 0.1, 0.04, 0.3}, red), all({0.96, 0.1, 0.04, 0.3}, blue),
          all({0.48, 0.1, 0.04, 0.3}, QColor(128, 0, 128)), some({0.48, 0.6, 0.04, 0.05}, QColor(0, 230, 25), 90),
          all({0.02, 0.55, 0.1, 0.1}, white)}},
        // An open Bezier curve strokes only; a polygon beside it fills.
        {"open-curve.emf",
         {all({0.2, 0.35, 0.2, 0.3}, white), some({0, 0, 0.5, 1}, black, 3),
          all({0.6, 0.3, 0.3, 0.4}, QColor(0, 160, 0))}},
        // An XOR pen on white shows the inverse of its colour.
        {"xor-pen.emf", {all({0.2, 0.47, 0.6, 0.06}, QColor(255, 255, 127)), all({0.2, 0.1, 0.6, 0.2}, white)}},
        // EMF+ (tests/data/make_emfplus_fixtures.py). Drawing only in EMF+ records: a red fill.
        {"emf-plus-only.emf", {all({0.02, 0.05, 0.96, 0.9}, red)}},
        // A dual file: its EMF+ fill, not the GDI copy (red over all), and the GDI rectangle after an
        // EmfPlusGetDC (green) but not the one after the next EMF+ record (red, top right).
        {"plus-dual.emf",
         {all({0.05, 0.1, 0.4, 0.8}, blue), all({0.66, 0.68, 0.24, 0.22}, green), all({0.55, 0.05, 0.4, 0.45}, white),
          none({0, 0, 1, 1}, red)}},
        // A world transform and a clip in world units; a restored state.
        {"plus-transform-clip.emf",
         {all({0.52, 0.05, 0.22, 0.4}, green), none({0, 0, 0.48, 0.7}, green), all({0.78, 0.02, 0.2, 0.96}, white),
          none({0.5, 0.55, 0.5, 0.45}, green), all({0.02, 0.78, 0.2, 0.2}, black)}},
        // A linear gradient from red to blue, and a path gradient from a white centre to green corners.
        {"plus-gradients.emf",
         {all({0, 0.1, 0.04, 0.3}, red), all({0.96, 0.1, 0.04, 0.3}, blue),
          all({0.48, 0.1, 0.04, 0.3}, QColor(128, 0, 128)), some({0.47, 0.72, 0.06, 0.06}, white, 50),
          some({0, 0.5, 0.04, 0.04}, green, 25)}},
        // DrawString in black at the top left, DrawDriverString in blue at the bottom right.
        {"plus-text.emf",
         {some({0, 0, 0.4, 0.45}, black, 5), some({0.6, 0.6, 0.35, 0.3}, blue, 5), none({0.5, 0, 0.5, 0.5}, black),
          none({0, 0.5, 0.5, 0.5}, blue)}},
        // The fill before the damaged records is drawn; the red of the damaged ones is not.
        {"plus-damaged.emf",
         {all({0.05, 0.05, 0.4, 0.9}, green), none({0, 0, 1, 1}, red), all({0.55, 0.05, 0.4, 0.9}, white)}},
        // A path object split over two records; a dashed pen: ink along its line, but gaps too; an arrow
        // head at the end of a line, and no line beyond its tip.
        {"plus-continued.emf",
         {all({0.55, 0.05, 0.4, 0.9}, blue), Probe{{0.02, 0.19, 0.44, 0.03}, black, 20, 92},
          some({0.32, 0.67, 0.03, 0.03}, black, 80), blank({0.44, 0.6, 0.05, 0.2})}},
        // Recorded by GDI (make_gdi_fixtures.c), dots where GDI plays them. Each mapping mode starts from
        // extents of its own: the isotropic one from the tenth of a millimetre, y upwards (green), the
        // anisotropic one from those before (blue), MM_TEXT from one to one (orange, then purple twice).
        {"mapping-modes.emf",
         {all({0.125, 0.125, 0.08, 0.08}, QColor(220, 0, 0)), all({0.47, 0.128, 0.08, 0.08}, QColor(0, 160, 0)),
          all({0.8, 0.128, 0.08, 0.08}, QColor(0, 0, 220)), all({0.125, 0.46, 0.08, 0.08}, QColor(240, 140, 0)),
          all({0.457, 0.79, 0.08, 0.08}, QColor(150, 0, 150))}},
        // The isotropic mode's shrunk viewport extent is what the anisotropic mode takes over (green) and
        // a scaling scales (blue, twice as wide); the isotropic mode chosen again starts afresh (orange).
        {"isotropic-extents.emf",
         {all({0.21, 0.207, 0.08, 0.08}, QColor(220, 0, 0)), all({0.71, 0.207, 0.08, 0.08}, QColor(0, 160, 0)),
          all({0.4, 0.717, 0.19, 0.06}, QColor(0, 0, 220)), all({0.782, 0.783, 0.06, 0.06}, QColor(240, 140, 0))}},
        // Transforms changed inside open paths leave the points so far in place: a clip path (red), a
        // filled path (green) in finer units set and undone, and one path of two scales (blue).
        {"path-units.emf",
         {all({0.09, 0.09, 0.29, 0.29}, QColor(220, 0, 0)), all({0.59, 0.09, 0.32, 0.29}, QColor(0, 160, 0)),
          all({0.09, 0.59, 0.29, 0.29}, QColor(0, 0, 220)), all({0.59, 0.59, 0.32, 0.29}, QColor(0, 0, 220)),
          all({0.42, 0.02, 0.56, 0.04}, white), all({0.02, 0.42, 0.96, 0.12}, white)}},
        // A world transform of no area is refused: the square after it keeps the scale of 2 before it.
        {"singular-transform.emf", {all({0.1, 0.15, 0.3, 0.7}, red), all({0.52, 0.05, 0.45, 0.9}, white)}},
        // A pen of 100000 logical units, ten device units wide: a band across the middle, not a hairline.
        {"wide-pen-fine-units.emf", {all({0.2, 0.48, 0.6, 0.04}, black), all({0.2, 0.1, 0.6, 0.3}, white)}},
        // A ring at each of nine world scales in a three by three grid, every one where GDI draws it,
        // though the bounds recorded reach far beyond the frame: the top of each ring inked, its middle
        // blank.
        {"nine-scales.emf",
         [] {
             QList<Probe> probes;
             for (int i = 0; i < 9; ++i) {
                 const int column = i % 3, row = i / 3;
                 const double x = (50 + column * 100) / 300.0, y = (50 + row * 100) / 300.0;
                 probes << inked({x - 0.033, y - 0.113, 0.067, 0.027}, 20) << blank({x - 0.033, y - 0.033, 0.067, 0.067});
             }
             return probes;
         }()},
        // A bitmap object drawn as it is on the left and mirrored on the right, its pixels square.
        {"plus-image.emf",
         {all({0.02, 0.04, 0.21, 0.42}, red), all({0.27, 0.04, 0.21, 0.42}, green), all({0.02, 0.54, 0.21, 0.42}, blue),
          all({0.27, 0.54, 0.21, 0.42}, yellow), all({0.77, 0.04, 0.21, 0.42}, red),
          all({0.52, 0.04, 0.21, 0.42}, green), all({0.77, 0.54, 0.21, 0.42}, blue)}},
        // Sources beyond the bitmap: tiled by image attributes, left empty without them, clamped to black.
        {"plus-image-wrap.emf",
         {all({0.01, 0.02, 0.1, 0.2}, red), all({0.14, 0.02, 0.1, 0.2}, green), all({0.26, 0.02, 0.1, 0.2}, red),
          all({0.39, 0.27, 0.1, 0.2}, yellow), all({0.51, 0.02, 0.1, 0.2}, red), all({0.76, 0, 0.24, 0.5}, white),
          all({0.01, 0.52, 0.22, 0.46}, black), all({0.26, 0.52, 0.1, 0.2}, red)}},
        // Hatch styles by their own patterns: light vertical lines (a quarter) and solid diamonds (25 of 64).
        {"plus-hatches.emf",
         {Probe{{0.02, 0.05, 0.45, 0.9}, red, 15, 35}, Probe{{0.53, 0.05, 0.45, 0.9}, blue, 30, 46}}},
        // String formats: vertical text down the left edge, right-to-left text at the right of its box,
        // a hidden access key mark and a tab stop: "A", a gap, then "B"; glyph indices of a missing font.
        {"plus-string-formats.emf",
         {inked({0.1, 0.3, 0.1, 0.15}, 5), blank({0, 0.6, 0.25, 0.4}), inked({0.6, 0.05, 0.12, 0.2}, 5),
          blank({0.27, 0, 0.25, 0.45}), inked({0.26, 0.55, 0.08, 0.3}, 5), blank({0.36, 0.5, 0.2, 0.5}),
          inked({0.57, 0.55, 0.08, 0.3}, 5), inked({0.78, 0.6, 0.18, 0.3}, 5)}},
        // Pens: a compound line of two bands with a gap between, an inset line inside its rectangle, a
        // line widened by the pen's own transform, one of a pen wider than Qt's pens go in world units,
        // and one dashed by its dash lengths alone: ink along it, but gaps too.
        {"plus-pens.emf",
         {all({0.1, 0.09, 0.3, 0.04}, black), all({0.1, 0.18, 0.3, 0.06}, white), all({0.1, 0.28, 0.3, 0.04}, black),
          all({0.59, 0.2, 0.05, 0.3}, black), all({0.52, 0.05, 0.04, 0.5}, white), all({0.1, 0.69, 0.3, 0.08}, black),
          all({0.55, 0.875, 0.35, 0.015}, black), Probe{{0.58, 0.63, 0.35, 0.03}, black, 25, 75}}},
        // Image effects: a colour matrix swapping red and blue, and a blur that spreads a red half into
        // the white one.
        {"plus-image-effects.emf",
         {all({0.02, 0.04, 0.21, 0.42}, blue), all({0.02, 0.54, 0.21, 0.42}, red),
          all({0.27, 0.54, 0.21, 0.42}, QColor(0, 255, 255)), none({0.6, 0.1, 0.1, 0.8}, red),
          none({0.8, 0.1, 0.1, 0.8}, white)}},
        // Path gradients: each corner of the left square in its own colour around a white centre; on
        // the right preset colours from a red boundary to a blue centre that fills the focus's middle half.
        {"plus-path-gradients.emf",
         {all({0, 0, 0.03, 0.06}, red), all({0.47, 0, 0.03, 0.06}, green), all({0.47, 0.94, 0.03, 0.06}, blue),
          all({0, 0.94, 0.03, 0.06}, yellow), all({0.24, 0.47, 0.02, 0.06}, white), all({0.66, 0.3, 0.16, 0.4}, blue),
          all({0.985, 0.45, 0.015, 0.1}, red)}},
    };
    for (const auto& [file, probes] : rows) {
        QTest::addRow("%s thumbnail", file) << QString::fromLatin1(file) << probes;
        QTest::addRow("%s viewer", file) << QString::fromLatin1(file) << probes;
    }
}

void PicturesTest::emfDrawnAsWritten()
{
    QFETCH(QString, file);
    QFETCH(QList<Probe>, probes);
    const Picture picture = loadPicture(write(file, testData(QStringLiteral("emf/") + file)));
    const QSizeF natural = picture.naturalSize();
    const int width = QByteArray(QTest::currentDataTag()).endsWith("viewer") ? 1200 : 160;
    const QSize size(width, std::max(1, int(std::lround(width * natural.height() / natural.width()))));
    const QImage image = picture.pixels(size);
    if (probes.isEmpty()) {
        QVERIFY(image.isNull());
        QVERIFY_THROWS_EXCEPTION(
            Failure,
            loadPicture(write(QStringLiteral("again-") + file, testData(QStringLiteral("emf/") + file)), size));
        return;
    }
    QCOMPARE(image.size(), size);
    verifyProbes(image, probes);
}

// Text, pens and brushes as writers give them (tests/data/metafiles, README.md there), at thumbnail and
// viewer width, or at one width where what they show depends on the size.
void PicturesTest::metafileTextPensAndBrushes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<Probe>>("probes");
    const QColor black(0, 0, 0), green(0, 255, 0), red(255, 0, 0), blue(0, 0, 255);
    const QList<Probe> regionProbes = {all({0.04, 0.2, 0.06, 0.6}, blue),
                                       all({0.16, 0.25, 0.04, 0.5}, red),
                                       some({0.13, 0.05, 0.1, 0.9}, blue, 10),
                                       all({0.3, 0.2, 0.15, 0.6}, QColor(0, 255, 255)),
                                       all({0.53, 0.2, 0.07, 0.6}, green),
                                       none({0.64, 0, 0.1, 1}, green),
                                       none({0.5, 0, 0.02, 1}, green),
                                       all({0.8, 0.15, 0.15, 0.2}, blue),
                                       all({0.8, 0.6, 0.15, 0.25}, QColor(255, 255, 0))};
    const QList<std::tuple<const char*, const char*, QList<Probe>>> rows = {
        // A missing font's stand-in, wider than the file's advances, is narrowed to them: no letter
        // runs over the next, and the last ends where the advances do.
        {"narrow-advances.emf",
         "substitute font narrowed to the advances",
         {inked({0.05, 0.3, 0.4, 0.35}, 5), blank({0.49, 0, 0.51, 1})}},
        {"narrow-advances.wmf",
         "substitute font narrowed to the advances",
         {inked({0.05, 0.3, 0.38, 0.3}, 5), blank({0.49, 0, 0.51, 1})}},
        // Glyph indices of a font that is not here, read in the standard order: three H.
        {"glyph-indices.emf", "glyph indices", {inked({0.12, 0.35, 0.57, 0.37}, 10)}},
        // Shift-JIS bytes of a CJK font: three strokes half-way up, nothing near the baseline.
        {"cjk-code-page.emf", "double-byte code page", {inked({0.05, 0.42, 0.9, 0.1}, 10), blank({0, 0.55, 1, 0.45})}},
        // Right-to-left text laid out as a string, not spread over its advances one letter at a time.
        {"right-to-left.emf",
         "right-to-left text as a string",
         {inked({0.05, 0.4, 0.4, 0.22}, 10), blank({0.5, 0, 0.5, 1})}},
        // The same in a WMF, whose player hands such text over a character at a time: read whole from
        // its record, all three letters of the Hebrew code page, the last one too.
        {"right-to-left.wmf",
         "right-to-left text of a WMF as a string",
         {inked({0.05, 0.4, 0.4, 0.2}, 10), inked({0.34, 0.4, 0.08, 0.2}, 10), blank({0.47, 0, 0.53, 1})}},
        // A WMF font's positive height is its cells', a negative one its characters': the H of the cell
        // height (right) is smaller, its top lower.
        {"cell-height.wmf",
         "cell and character height in a WMF",
         {inked({0.02, 0.33, 0.4, 0.05}, 5), blank({0.52, 0.33, 0.46, 0.05}), inked({0.52, 0.42, 0.46, 0.4}, 5)}},
        // The escapement turns counter-clockwise in logical units: under a window whose y axis points up,
        // down the picture from (100, 50).
        {"y-up-escapement.wmf",
         "escapement under a y axis upwards in a WMF",
         {inked({0.5, 0.55, 0.1, 0.35}, 10), blank({0, 0, 1, 0.45}), blank({0, 0, 0.48, 1})}},
        // Right-aligned WMF text ends at its reference point, with advances or without; text aligned by
        // the bottom of its cells has its descenders end there.
        {"alignment.wmf",
         "right and bottom alignment in a WMF",
         {inked({0.7, 0.15, 0.25, 0.2}, 5), inked({0.65, 0.5, 0.3, 0.18}, 5), blank({0.955, 0, 0.045, 0.75}),
          inked({0.03, 0.7, 0.2, 0.2}, 5), blank({0, 0.93, 0.5, 0.07})}},
        // Advances in a window five times as wide as high: each H keeps its width (its right stem from
        // x = 21 to 23 of 200), not squeezed by the window's shape into the left third of its advance.
        {"wide-window.wmf",
         "advances in a window wider than high",
         {inked({0.1, 0.4, 0.02, 0.1}, 30), inked({0.175, 0.4, 0.02, 0.1}, 30), blank({0.36, 0, 0.64, 1})}},
        // Advances along and up (ETO_PDY): a column of letters up the picture, not a pile at its foot.
        {"path-text.emf",
         "advances along and up",
         {inked({0.35, 0.05, 0.2, 0.25}, 3), inked({0.35, 0.7, 0.2, 0.25}, 3)}},
        // Text in path brackets is its outlines: filled red on the left, the clip of a green fill on the
        // right, and nothing in the text colour.
        {"path-bracket-text.emf",
         "text in a path",
         {some({0, 0.4, 0.5, 0.45}, red, 15), some({0.5, 0.4, 0.5, 0.45}, green, 15), none({0, 0, 1, 1}, black),
          none({0.5, 0, 0.5, 0.35}, green)}},
        // Under GM_ADVANCED the orientation turns the characters apart from the escapement: an upright
        // "I" on the left; under GM_COMPATIBLE it follows the escapement: an "I" on its side on the right.
        {"orientation.emf",
         "orientation apart from the escapement",
         {inked({0.25, 0.4, 0.15, 0.35}, 10), blank({0, 0.45, 0.24, 0.35}), inked({0.52, 0.65, 0.24, 0.12}, 10),
          blank({0.77, 0.25, 0.2, 0.3})}},
        // The current position follows the escapement: four H in a column up from (100, 95), none to its right.
        {"current-position.emf",
         "current position along the baseline",
         {inked({0.38, 0.05, 0.12, 0.4}, 10), inked({0.38, 0.5, 0.12, 0.4}, 10), blank({0.52, 0, 0.48, 1})}},
        // The current position follows advances up too (ETO_PDY): the third O at (60, 30), where the
        // first two end, none on their first baseline to the right of them.
        {"current-position-up.emf",
         "current position along and up the advances",
         {inked({0.3, 0.13, 0.08, 0.16}, 10), blank({0.28, 0.62, 0.72, 0.38}), blank({0.4, 0, 0.6, 1})}},
        // A y axis pointing up turns characters over under GM_ADVANCED (left, below the baseline at
        // y = 50) and leaves them upright under GM_COMPATIBLE (right, above it).
        {"y-up-advanced.emf",
         "y axis up in both graphics modes",
         {inked({0.05, 0.52, 0.35, 0.25}, 10), blank({0, 0.1, 0.45, 0.38}), inked({0.55, 0.22, 0.35, 0.25}, 10),
          blank({0.5, 0.56, 0.5, 0.42})}},
        // Symbol fonts' codes as their characters: a Wingdings black square, MT Extra's ellipses.
        {"wingdings.emf", "Wingdings", {all({0.42, 0.5, 0.16, 0.3}, black)}},
        {"mt-extra.wmf", "MT Extra", {inked({0.05, 0.5, 0.6, 0.12}, 3), blank({0, 0.05, 1, 0.45})}},
        // A monochrome pattern takes the colours of when it paints, as GDI paints it: its bits of 0 the
        // text colour.
        {"mono-brush.emf", "monochrome brush", {all({0.2, 0.2, 0.6, 0.6}, red)}},
        // As GDI writes one, with no colour table: its bits of 0 paint in the text colour, red, beside the
        // green of its bits of 1, not all of it in one colour.
        {"mono-brush-gdi.emf",
         "monochrome brush without a colour table",
         {some({0.2, 0.2, 0.6, 0.6}, green, 30), some({0.2, 0.2, 0.6, 0.6}, red, 30)}},
        // A plotting program's fill patterns are monochrome brushes in the colour of the line: its solid
        // pattern (all bits 0) fills the red box, its empty one (all bits 1) leaves the blue box white.
        {"pattern-fills.emf",
         "plot fill patterns",
         {all({0.1, 0.2, 0.3, 0.6}, red), all({0.6, 0.2, 0.3, 0.6}, Qt::white)}},
        // A wide mitred pen along a line that turns back on itself is bevelled at the turn, as GDI joins
        // past the miter limit: nothing to the right of it, where a miter run out to the limit reaches.
        {"mitred-turn.emf", "miter join past the miter limit", {inked({0.05, 0, 0.5, 1}, 5), blank({0.66, 0, 0.3, 1})}},
        // Colours and modes set before a SaveDC hold in the saved state: red text on its baseline over a
        // transparent background, not black, opaque and hanging from its top.
        {"saved-state.wmf",
         "WMF text colours and modes kept by SaveDC",
         {some({0.04, 0.3, 0.3, 0.3}, red, 10), none({0, 0, 1, 1}, blue), blank({0, 0.64, 1, 0.36})}},
        // The rectangle of a WMF's EXTTEXTOUT: filled in the background colour (ETO_OPAQUE) over a
        // transparent background, with characters or without, and the bounds of the characters
        // (ETO_CLIPPED).
        {"text-rectangles.wmf",
         "WMF text rectangle opaque and clipped",
         {all({0.04, 0.07, 0.42, 0.12}, blue), inked({0.53, 0.65, 0.18, 0.25}, 5), blank({0.74, 0.5, 0.26, 0.5}),
          all({0.77, 0.08, 0.2, 0.3}, blue)}},
        // Strings at the current position (TA_UPDATECP) follow each other along the baseline, not a line
        // lower each; the character spacing (SetTextCharacterExtra) spreads the last string.
        {"text-runs.wmf",
         "WMF text at the current position and spaced",
         {inked({0.24, 0.12, 0.14, 0.18}, 5), blank({0, 0.33, 1, 0.3}), inked({0.43, 0.72, 0.07, 0.18}, 5)}},
        // Raster operations of the brush, a 1-bit source and what is there, as GDI mixes them: the green
        // brush where the source is 1, then where it is 0, the red beneath inverted, and XORed with the brush.
        {"raster-operations.emf",
         "brush, source and destination mixed",
         {all({0.02, 0.1, 0.08, 0.8}, green), all({0.15, 0.1, 0.08, 0.8}, red), all({0.27, 0.1, 0.08, 0.8}, red),
          all({0.4, 0.1, 0.08, 0.8}, green), all({0.53, 0.1, 0.19, 0.8}, QColor(0, 255, 255)),
          all({0.78, 0.1, 0.19, 0.8}, QColor(255, 255, 0))}},
        // Regions painted as GDI writes them, in EMF and in WMF: filled, framed around red, inverted,
        // selected as the clip of a green fill, and painted above a brush XORed on red.
        {"regions.emf", "EMF regions painted and clipped to", regionProbes},
        {"regions.wmf", "WMF regions painted and clipped to", regionProbes},
        // WMF bitmaps through a mask (XOR, AND, XOR; and AND, OR) over green: the picture's top row
        // shows, red and blue, and its bottom row leaves the green as it was.
        {"masked-bitmaps.wmf",
         "WMF bitmaps through a mask",
         {all({0.07, 0.15, 0.12, 0.25}, red), all({0.3, 0.15, 0.12, 0.25}, blue), all({0.07, 0.6, 0.35, 0.25}, green),
          all({0.57, 0.15, 0.12, 0.25}, red), all({0.8, 0.15, 0.12, 0.25}, blue), all({0.57, 0.6, 0.35, 0.25}, green)}},
        // A WMF's 1-bit DIB pattern brush paints in its palette's colours, not the text and background
        // colours (red and blue): green and yellow stripes. One made from a monochrome bitmap paints
        // in the text and background colours, as LibreOffice and Inkscape draw a chart's fill of one
        // (testsuites/009): red and blue stripes, neither black nor white.
        {"pattern-brushes.wmf",
         "WMF 1-bit pattern brushes in their own colours",
         {some({0.05, 0.1, 0.4, 0.8}, green, 30), some({0.05, 0.1, 0.4, 0.8}, QColor(255, 255, 0), 30),
          none({0.05, 0.1, 0.4, 0.8}, red), none({0.05, 0.1, 0.4, 0.8}, blue), some({0.55, 0.1, 0.4, 0.8}, red, 30),
          some({0.55, 0.1, 0.4, 0.8}, blue, 30), none({0.55, 0.1, 0.4, 0.8}, black),
          none({0.55, 0.1, 0.4, 0.8}, Qt::white)}},
    };
    for (const auto& [file, what, probes] : rows) {
        QTest::addRow("%s thumbnail", what) << QString::fromLatin1(file) << 160 << probes;
        QTest::addRow("%s viewer", what) << QString::fromLatin1(file) << 1200 << probes;
    }
    // A 1-bit bitmap ANDed on, shown eight times smaller than its pixels: each pixel covers one of its
    // thin black columns and shows it grey, as the columns' share of the pixel. Every eighth pixel
    // taken alone would make them all black or all white.
    QTest::addRow("WMF bitmap combined by its raster operation, reduced")
        << QStringLiteral("reduced-mask.wmf") << 40
        << QList<Probe>{inked({0, 0, 1, 1}, 100), none({0, 0, 1, 1}, black)};
    // A hairline drawn forty times over by LINETO records, shown five times smaller: as faint as it is
    // drawn once, not darker with each time, as a smaller copy of the picture shows it.
    QTest::addRow("WMF line drawn over itself, reduced")
        << QStringLiteral("retraced-line.wmf") << 40
        << QList<Probe>{inked({0.05, 0.4, 0.9, 0.2}, 30), none({0, 0, 1, 1}, QColor(40, 40, 40))};
    // A plot's dotted line, strokes shorter than a pixel and thinner, shown small: each covers its own
    // length, a light dotted line, not strokes lengthened by their ends into a dark solid one.
    QTest::addRow("dotted line of short thin strokes, reduced")
        << QStringLiteral("dotted-line.emf") << 160
        << QList<Probe>{inked({0.02, 0.4, 0.96, 0.2}, 5), none({0.02, 0.4, 0.96, 0.2}, QColor(50, 50, 50))};
    // Drawn at 6.25 times the device's size, a cosmetic pen under a world transform scaling by 4 is
    // still one pixel wide, not 25.
    QTest::addRow("cosmetic pen under a world transform")
        << QStringLiteral("pens.emf") << 1200
        << QList<Probe>{inked({0.02, 496 / 600.0, 0.2, 8 / 600.0}, 5),
                        none({0.02, 489 / 600.0, 0.2, 4 / 600.0}, black)};
    // Written through GDI (make_gdi_pens.c), in pixels of 520 x 220 and 320 x 200, drawn at twice
    // that. A 12-pixel pen of the inside-frame style keeps inside the box of a rectangle (20 to 100
    // across) and an ellipse (120 to 200); a plain one is centred on the box's edge.
    const QColor navy(0, 0, 160), leaf(0, 160, 0);
    for (const char* file : {"inside-frame.emf", "inside-frame.wmf"})
        QTest::addRow("inside-frame pen, %s", file)
            << QString::fromLatin1(file) << 1040
            << QList<Probe>{all({21 / 520.0, 40 / 220.0, 10 / 520.0, 30 / 220.0}, navy),
                            none({13 / 520.0, 40 / 220.0, 5 / 520.0, 30 / 220.0}, navy),
                            all({121 / 520.0, 50 / 220.0, 10 / 520.0, 10 / 220.0}, navy),
                            none({113 / 520.0, 50 / 220.0, 5 / 520.0, 10 / 220.0}, navy),
                            some({15 / 520.0, 140 / 220.0, 4 / 520.0, 30 / 220.0}, navy, 90)};
    // A path keeps where its figures were drawn: a box drawn in units of four pixels and stroked after
    // the transform is reset is an 80-pixel box (20 to 100) with a 3-pixel outline, not a 20-pixel blob;
    // a line stroked under the scale stays where it was drawn with a 12-pixel pen; a clip path drawn in
    // units of four pixels clips the green fill to its box.
    // A wide pen as wide as its width along the x axis maps to: in tenths of a millimetre 8 and 15
    // pixels (at 1024 pixels to 271 mm); where a unit is one pixel across and three down, a pen of 4
    // is 4 pixels thick both ways, not 12 across a horizontal line.
    QTest::addRow("wide pens in a fixed and a stretched mapping")
        << QStringLiteral("pen-widths.emf") << 600
        << QList<Probe>{all({30 / 300.0, 16 / 200.0, 100 / 300.0, 6 / 200.0}, navy),
                        none({30 / 300.0, 25 / 200.0, 100 / 300.0, 22 / 200.0}, navy),
                        all({30 / 300.0, 52 / 200.0, 100 / 300.0, 11 / 200.0}, navy),
                        all({30 / 300.0, 88.5 / 200.0, 100 / 300.0, 3 / 200.0}, navy),
                        none({30 / 300.0, 82 / 200.0, 100 / 300.0, 4 / 200.0}, navy),
                        none({30 / 300.0, 94 / 200.0, 100 / 300.0, 4 / 200.0}, navy),
                        all({198.5 / 300.0, 80 / 200.0, 3 / 300.0, 90 / 200.0}, navy)};
    QTest::addRow("path drawn under one transform, used under another")
        << QStringLiteral("path-transform.emf") << 640
        << QList<Probe>{some({17 / 320.0, 40 / 200.0, 6 / 320.0, 40 / 200.0}, navy, 30),
                        all({30 / 320.0, 30 / 200.0, 60 / 320.0, 60 / 200.0}, Qt::white),
                        all({235 / 320.0, 36 / 200.0, 60 / 320.0, 8 / 200.0}, navy),
                        all({25 / 320.0, 125 / 200.0, 70 / 320.0, 50 / 200.0}, leaf),
                        none({110 / 320.0, 105 / 200.0, 200 / 320.0, 90 / 200.0}, leaf)};
}

// Dashed pens as GDI draws them, measured on its own drawing of the same calls (make_gdi_pens.c
// with `direct`): along one row of pixels of the 1020 x 280 picture, the runs of ink "start+length",
// each within two pixels. A wide pen's dashes are in its widths, its round or square ends inside each
// dash of a standard style but added to those of a user style; a thin pen's are in steps of three
// pixels; an old-style pen (CreatePen, every WMF pen) wider than a unit is solid.
void PicturesTest::metafilePensDashedAsWindowsDashes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("runs");
    QTest::newRow("old-style wide dash") << "pen-dashes.emf" << 15 << 0 << 75 << "7+68";
    QTest::newRow("dash, round ends") << "pen-dashes.emf" << 15 << 170 << 245 << "177+21 205+21 233+12";
    QTest::newRow("dash, flat ends") << "pen-dashes.emf" << 15 << 510 << 585 << "520+21 548+21 576+9";
    QTest::newRow("dash-dot, round ends") << "pen-dashes.emf" << 105 << 170 << 245 << "177+21 205+7 219+21";
    QTest::newRow("dash-dot-dot, flat ends") << "pen-dashes.emf" << 150 << 510 << 585 << "520+21 548+7 562+7 576+9";
    QTest::newRow("user style, round ends") << "pen-dashes.emf" << 240 << 170 << 245 << "177+35 219+14 240+5";
    QTest::newRow("thin dash") << "pen-dashes.emf" << 15 << 850 << 940 << "860+18 884+18 908+18";
    QTest::newRow("thin dot") << "pen-dashes.emf" << 60 << 850 << 895 << "860+3 866+3 872+3 878+3 884+3 890+3";
    QTest::newRow("thin alternate") << "pen-dashes.emf" << 195 << 850 << 870 << "860+1 862+1 864+1 866+1 868+1";
    QTest::newRow("thin user style") << "pen-dashes.emf" << 240 << 850 << 940 << "860+12 878+3 887+12 905+3 914+12";
    QTest::newRow("dash, flat ends, page scale") << "pen-dashes-page.emf" << 15 << 510 << 585 << "520+21 548+13";
    QTest::newRow("thin dash, page scale") << "pen-dashes-page.emf" << 15 << 850 << 940 << "860+18 884+12";
    QTest::newRow("dash, flat ends, world scale") << "pen-dashes-world.emf" << 15 << 510 << 585 << "520+21 548+13";
    QTest::newRow("WMF wide dash") << "pen-dashes.wmf" << 15 << 170 << 245 << "177+68";
    QTest::newRow("WMF thin dash") << "pen-dashes.wmf" << 15 << 850 << 940 << "860+18 884+18 908+18";
}

void PicturesTest::metafilePensDashedAsWindowsDashes()
{
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, runs);
    const QSize size(1020, 280);
    const QImage image = loadPicture(write(file, testData(QStringLiteral("metafiles/") + file)), size)
                             .pixels(size)
                             .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), size);
    QStringList found;
    for (int x = from, start = -1; x <= to; ++x) {
        const QRgb pixel = x < to ? image.pixel(x, row) : qRgb(255, 255, 255);
        const bool ink = qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 600;
        if (ink && start < 0)
            start = x;
        if (!ink && start >= 0)
            found << QStringLiteral("%1+%2").arg(start).arg(x - start), start = -1;
    }
    const QStringList expected = runs.split(u' ');
    bool close = found.size() == expected.size();
    for (qsizetype i = 0; close && i < found.size(); ++i) {
        const QStringList a = found[i].split(u'+'), b = expected[i].split(u'+');
        close = std::abs(a[0].toInt() - b[0].toInt()) <= 2 && std::abs(a[1].toInt() - b[1].toInt()) <= 2;
    }
    QVERIFY2(close, qPrintable(QStringLiteral("runs %1, not %2").arg(found.join(u' '), runs)));
}

void PicturesTest::metafileTextPensAndBrushes()
{
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(QList<Probe>, probes);
    const QString path = write(file, testData(QStringLiteral("metafiles/") + file));
    const Picture picture = loadPicture(path);
    const QSizeF natural = picture.naturalSize();
    const QSize size(width, std::max(1, int(std::lround(width * natural.height() / natural.width()))));
    const QImage image = picture.pixels(size);
    QCOMPARE(image.size(), size);
    verifyProbes(image, probes);
}

// A writer that lacks the face it names writes the advances of the font it measured with instead. Where
// the named face is missing too and a default face fits the advances, the text is drawn in that face,
// as a file naming it draws; where the stand-in for the name fits them, in the stand-in. Each file draws
// "Hello freehep" as its twin does, which names the face its advances were measured in.
void PicturesTest::metafileTextInTheFaceItsAdvancesFit_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("twin");
    QTest::newRow("advances of the default face under a missing name") << "advances-default-face.emf"
                                                                       << "advances-default-face-twin.emf";
    QTest::newRow("advances of the stand-in under the name it stands in for") << "advances-stand-in.emf"
                                                                              << "advances-stand-in-twin.emf";
}

void PicturesTest::metafileTextInTheFaceItsAdvancesFit()
{
    QFETCH(QString, file);
    QFETCH(QString, twin);
    auto drawn = [this](const QString& name) {
        const Picture picture = loadPicture(write(name, testData(QStringLiteral("metafiles/") + name)));
        const QSizeF natural = picture.naturalSize();
        const QSize size(800, std::max(1, int(std::lround(800 * natural.height() / natural.width()))));
        return picture.pixels(size).convertToFormat(QImage::Format_RGB32);
    };
    const QImage a = drawn(file), b = drawn(twin);
    QCOMPARE(a.size(), b.size());
    qsizetype inked = 0, apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int ga = qGray(a.pixel(x, y)), gb = qGray(b.pixel(x, y));
            inked += ga < 128 || gb < 128;
            apart += std::abs(ga - gb) > 96;
        }
    }
    QVERIFY2(inked > 2000, qPrintable(QString::number(inked)));
    QVERIFY2(apart * 20 < inked, qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(apart).arg(inked)));
}

void PicturesTest::metafileRenderedAtExactSize()
{
    const Picture picture = loadPicture(write(QStringLiteral("exact.emf"), testData("text-bitmap.emf")));
    // A metafile fills exactly the size asked for, even one out of proportion such as 97 x 31 for
    // a picture of 2 to 1. The other formats keep their shape and only cover the target.
    QCOMPARE(picture.pixels(QSize(97, 31)).size(), QSize(97, 31));
    // Larger sizes render again, as vectors: sharp edges at every size.
    const QImage large = picture.pixels(QSize(1536, 768));
    QCOMPARE(large.size(), QSize(1536, 768));
    // Four times the scale of the 384 x 192 test, where this point is 300, 100, inside the red
    // bitmap; the next one is 375, 185, in the grey background.
    QVERIFY(near(large.pixel(1200, 400), Qt::red));
    QVERIFY(near(large.pixel(1500, 740), QColor(220, 220, 220)));
}

// Metafiles name the office fonts whatever their text's script, and the players fall back from those
// names to whichever font has the letters: this machine needs one for every script that such files
// commonly carry, or their text comes out as boxes.
void PicturesTest::metafileTextFindsAFontForItsScript_data()
{
    QTest::addColumn<int>("script");
    using Db = QFontDatabase;
    const QList<std::pair<const char*, Db::WritingSystem>> scripts = {
        {"Greek", Db::Greek},       {"Cyrillic", Db::Cyrillic},   {"Hebrew", Db::Hebrew},
        {"Arabic", Db::Arabic},     {"Thai", Db::Thai},           {"Devanagari", Db::Devanagari},
        {"Bengali", Db::Bengali},   {"Gurmukhi", Db::Gurmukhi},   {"Gujarati", Db::Gujarati},
        {"Oriya", Db::Oriya},       {"Tamil", Db::Tamil},         {"Telugu", Db::Telugu},
        {"Kannada", Db::Kannada},   {"Malayalam", Db::Malayalam}, {"Chinese", Db::SimplifiedChinese},
        {"Japanese", Db::Japanese}, {"Korean", Db::Korean},       {"Khmer", Db::Khmer},
        {"Myanmar", Db::Myanmar},   {"Sinhala", Db::Sinhala},
    };
    for (const auto& [name, script] : scripts)
        QTest::newRow(name) << int(script);
}

void PicturesTest::metafileTextFindsAFontForItsScript()
{
    QFETCH(int, script);
    QVERIFY(!QFontDatabase::families(QFontDatabase::WritingSystem(script)).isEmpty());
}

// Files written by other programs, each drawn wrong or refused once: what each must show.
void PicturesTest::wmfFromOtherPrograms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("probes");
    QTest::newRow("window with the y axis upwards: the arrow on its shadow")
        << "arrow01.wmf" << QSize(256, 239)
        << "0.3,0.5=#fa9493; 0.5,0.3=#fa9493; 0.1,0.9=#bd3430; 0.1,0.3=#ffffff; 0.9,0.9=#ffffff";
    QTest::newRow("placeable box in other units than the window: the formula across it")
        << "formula2.wmf" << QSize(768, 267) << "ink 0-1=0.02-0.98";
    QTest::newRow("centred title within the page, text and fills")
        << "fulltest.wmf" << QSize(994, 768) << "ink 0-0.13=0.05-0.935; 0.08,0.78=#000000; 0.68,0.78=#ffff00";
    QTest::newRow("polypolygon with a polygon of two points: the cloud")
        << "ink-weather-storm-symbolic.wmf" << QSize(128, 128)
        << "0.3,0.3=#2e3436; 0.5,0.9=#2e3436; 0.1,0.1=#ffffff; 0.9,0.9=#ffffff";
    QTest::newRow("brush slot taken by a pen: no crash, the square beside it")
        << "stale-brush.wmf" << QSize(200, 100) << "0.75,0.5=#ff0000; 0.25,0.5=#ffffff";
    QTest::newRow("font slot taken by a pen: the text, from the top of its cell")
        << "stale-font.wmf" << QSize(200, 100) << "ink 0.6-1=0.10-0.50; 0.5,0.3=#ffffff";
    QTest::newRow("RestoreDC several states back and to a named one: the dots where GDI puts them")
        << "restored-states.wmf" << QSize(150, 150)
        << "0.167,0.167=#dc0000; 0.5,0.167=#00a000; 0.833,0.167=#0000dc; 0.167,0.5=#f08c00; 0.5,0.5=#960096; "
           "0.5,0.833=#ffffff";
    QTest::newRow("viewport origin set after a SaveDC and undone by its RestoreDC: the square in place")
        << "restored-viewport.wmf" << QSize(100, 100) << "0.5,0.5=#0000ff; 0.25,0.25=#0000ff; 0.9,0.9=#ffffff";
    QTest::newRow("window set before the mode that scales by it: a thin outline round a white button")
        << "ink-button-outline.wmf" << QSize(496, 701)
        << "0.71,0.1497=#ffffff; 0.71,0.1613=#ffffff; ink 0.14-0.17=0.65-0.766";
    QTest::newRow("no size anywhere: the drawing fills the picture")
        << "unsized.wmf" << QSize(200, 100) << "0.05,0.1=#0000ff; 0.6,0.5=#ff0000; 0.95,0.9=#0000ff";
}

void PicturesTest::wmfFromOtherPrograms()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QString, probes);
    QImage image;
    // Loading with the size makes a refusal throw, so the test can report the loader's own reason
    // and not just a null image.
    try {
        image = loadPicture(write(file, testData(file)), size).pixels(size);
    } catch (const Failure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
    QCOMPARE(image.size(), size);
    const QString unmet = unmetProbes(image, probes);
    QVERIFY2(unmet.isEmpty(), qPrintable(unmet));
}

// A WMF made from an EMF carries it; the EMF is drawn, not the records that approximate it. Here the
// EMF's dark blue text marks it; the WMF's own records draw only a red square on white.
void PicturesTest::wmfCarryingItsEmf_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("probes");
    // The carrier's records put bitmaps down through masks over a green ground, or draw plainly.
    const QByteArray masked = testData("metafiles/masked-bitmaps.wmf"), plain = testData("stale-brush.wmf");
    const QByteArray emf = testData("text-bitmap.emf");
    const QString drawnFromEmf = "0.3,0.5=#000080; 0.75,0.5=#ff0000";
    const QString drawnFromMasks = "0.5,0.95=#00ff00";
    QTest::newRow("EMF in pieces, bitmaps through masks: the EMF") << withEmbeddedEmf(masked, emf, 100) << drawnFromEmf;
    QTest::newRow("EMF in pieces, plain records: the records")
        << withEmbeddedEmf(plain, emf, 100) << "0.3,0.5=#ffffff; 0.75,0.5=#ff0000";
    QTest::newRow("a piece missing: the records") << withEmbeddedEmf(masked, emf, 100, 2) << drawnFromMasks;
    QTest::newRow("pieces announcing more than they hold: the records")
        << withEmbeddedEmf(masked, emf, 100, -1, 1) << drawnFromMasks;
    QTest::newRow("no EMF in the pieces: the records")
        << withEmbeddedEmf(masked, QByteArray(emf.size(), 'x'), 100) << drawnFromMasks;
}

void PicturesTest::wmfCarryingItsEmf()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, probes);
    const QSize size(200, 100);
    QImage image;
    try {
        image = loadPicture(write("carrier.wmf", content), size).pixels(size);
    } catch (const Failure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
    const QString unmet = unmetProbes(image, probes);
    QVERIFY2(unmet.isEmpty(), qPrintable(unmet));
}

// The BMP suite's questionable files, drawn as its pictures show them; channels narrower than 8 bits
// are scaled to the full range, as its good files' pictures have them (a 2-bit red of 3 is 255).
void PicturesTest::bmpVariantsQtGetsWrong_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("probes");
    // The expected colours follow from the scaling: a 2-bit red of 1 is 255 / 3 = 85, or 55 in
    // hex, and a 3-bit green of 3 is 255 x 3 / 7 = 109, or 6d. Together they make #556d00.
    QTest::newRow("16-bit, masks of 2, 3 and 1 bits")
        << "rgb16-231.bmp"
        << "0.1,0.1=#ff6d00; 0.3,0.1=#55ff00; 0.5,0.5=#ffffff; 0.3,0.3=#000000; 0.9,0.9=#556d00";
    QTest::newRow("16-bit with a 1-bit alpha")
        << "rgba16-5551.bmp"
        << "0.1,0.1=#e66262; 0.5,0.1=#ffe6ff; 0.5,0.5=#00000000; 0.9,0.9=#62627b";
    QTest::newRow("32-bit, 10 bits a channel and a 2-bit alpha")
        << "rgba32-1010102.bmp"
        << "0.1,0.1=#e66262; 0.3,0.3=#000000; 0.5,0.5=#00000000; 0.9,0.9=#656577";
    QTest::newRow("2-bit palette") << "pal2.bmp"
                                   << "0.1,0.1=#aaaaaa; 0.1,0.3=#555555; 0.3,0.3=#000000; 0.5,0.5=#ffffff";
    QTest::newRow("run-length codes ending early: the rest in the first colour")
        << "pal4rlecut.bmp"
        << "0.1,0.1=#ff8000; 0.5,0.5=#8000ff; 0.9,0.3=#8000ff; 0.9,0.9=#000000";
    QTest::newRow("OS/2 run-length coded 24-bit")
        << "rgb24rle24.bmp"
        << "0.1,0.1=#ff8066; 0.3,0.3=#000000; 0.5,0.5=#ffffff; 0.9,0.9=#665566";
    QTest::newRow("52-byte header: opaque, its fourth byte no alpha")
        << "rgb32h52.bmp"
        << "0.1,0.1=#e76363; 0.3,0.3=#000000; 0.5,0.5=#ffffff; 0.9,0.9=#666678";
}

void PicturesTest::bmpVariantsQtGetsWrong()
{
    QFETCH(QString, file);
    QFETCH(QString, probes);
    Picture picture;
    try {
        picture = loadPicture(write(file, testData(file)));
    } catch (const Failure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
    // The suite's pictures are all 127 x 64 pixels, at 15 twips each.
    QCOMPARE(picture.naturalSize(), QSizeF(127 * 15, 64 * 15));
    // A failed decode is null and stays null when converted, so the size check below catches it
    // before any pixel is read.
    const QImage image = picture.pixels(QSize(127, 64)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(127, 64));
    const QString unmet = unmetProbes(image, probes);
    QVERIFY2(unmet.isEmpty(), qPrintable(unmet));
}

// A directory entry that says 16 x 32 for a 16 x 16 image: Qt's reader alone refuses it.
void PicturesTest::iconEntryThatMisstatesItsSize()
{
    const Picture picture
        = loadPicture(write(QStringLiteral("unexpected.ico"), testData(QStringLiteral("hopper_unexpected.ico"))));
    // 240 twips are 16 pixels, so the height comes from the image and not from the 32 in the
    // directory.
    QCOMPARE(picture.naturalSize(), QSizeF(240, 240));
    const QImage image = picture.pixels(QSize(16, 16)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(16, 16));
    const QString unmet = unmetProbes(image, QStringLiteral("0.5,0.1=#674f3a; 0.7,0.5=#274da4; 0.3,0.5=#95471b"));
    QVERIFY2(unmet.isEmpty(), qPrintable(unmet));
}

void PicturesTest::helperFailureCostsOnlyThePicture_data()
{
    QTest::addColumn<QByteArray>("script");
    // The shell ends itself with a signal, so the loader sees a crash and not an ordinary exit
    // code.
    QTest::newRow("crashes") << QByteArray("#!/bin/sh\nkill -SEGV $$\n");
    // exec puts sleep in the place of the shell, so ending the helper ends the sleep too and
    // leaves no process behind.
    QTest::newRow("hangs") << QByteArray("#!/bin/sh\nexec sleep 600\n");
    // The script reads its whole input first, so the failure lies in its answer and not in a
    // broken pipe while the loader is still writing.
    QTest::newRow("writes garbage") << QByteArray("#!/bin/sh\ncat >/dev/null\necho PXMF-not-a-picture\n");
    // About 2 MB of text, 200000 lines of 10 bytes. That is far more than a pipe holds, so a
    // loader that left the error output unread would leave the helper stuck in its write.
    QTest::newRow("floods its error output")
        << QByteArray("#!/bin/sh\ncat >/dev/null\nyes complaint | head -n 200000 >&2\nexit 1\n");
    QTest::newRow("is missing") << QByteArray();
}

void PicturesTest::helperFailureCostsOnlyThePicture()
{
    QFETCH(QByteArray, script);
    const QString helper
        = m_dir.filePath(QStringLiteral("fake-helper-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    // The row without a script writes no file, so the program's path leads nowhere and the start
    // itself fails.
    if (!script.isEmpty()) {
        writeFile(helper, script);
        // Without the execute permission each script would fail to start, and every row would test
        // the same thing as the missing helper.
        QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString path = write(QStringLiteral("helper.wmf"), testData("placeable.wmf"));
    platform::pictures::setMetafileHelperProgram(helper);
    // A failed check returns from the function at once, so only a guard makes sure that later
    // tests don't run with the fake helper.
    const auto restore = qScopeGuard([] { platform::pictures::setMetafileHelperProgram(QString()); });
    const Picture picture = loadPicture(path);
    // The size is known although the helper fails, so it must be found without it. Only the pixels
    // are lost.
    QCOMPARE(picture.naturalSize(), QSizeF(2880, 1440));
    QVERIFY(picture.pixels(QSize(40, 20)).isNull());
    QVERIFY_THROWS_EXCEPTION(Failure, loadPicture(path, QSize(40, 20)));
}

void PicturesTest::concurrentLoads()
{
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths << write(QStringLiteral("c%1.jpg").arg(i), encode(quadrants(300 + i, 200), "jpeg"));
        paths << write(QStringLiteral("c%1.gif").arg(i), testing::gifOf(quadrants(30 + i, 20)));
        paths << write(QStringLiteral("c%1.wmf").arg(i), testData("placeable.wmf"));
        paths << write(QStringLiteral("c%1.emf").arg(i), testData("text-bitmap.emf"));
    }
    QThreadPool pool;
    pool.setMaxThreadCount(16);
    // As the browser asks: the names as the folder holds them, each load on a worker thread.
    const QList<QSizeF> sizes = QtConcurrent::blockingMapped(&pool, paths, [](const QString& path) {
        const Picture picture = loadPicture(QFile::encodeName(path), QSize(60, 40));
        return picture.pixels(QSize(60, 40)).isNull() ? QSizeF() : picture.naturalSize();
    });
    for (int i = 0; i < paths.size(); i += 4) {
        const int step = i / 4;
        QCOMPARE(sizes[i], QSizeF(300 + step, 200) * 15);
        QCOMPARE(sizes[i + 1], QSizeF(30 + step, 20) * 15);
        QCOMPARE(sizes[i + 2], QSizeF(2880, 1440));
        QCOMPARE(sizes[i + 3], QSizeF(2880, 1440));
    }
}

// A picture whose decode would take more than the whole budget is refused before it starts: a blank,
// never an allocation. A JPEG thumbnail takes memory in proportion to the thumbnail, not the picture.
// One that not even its least decode fits can't be loaded at all.
void PicturesTest::heavyPictureCostsABlank_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<bool>("decoded");

    const qint64 MB = qint64(1) << 20;
    const QByteArray photo = encode(quadrants(2000, 1500), "jpeg");
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        if (!writer.write(quadrants(2000, 1500)))
            qFatal("can't write a progressive JPEG");
    }
    QTest::newRow("JPEG thumbnail: a fraction of a megabyte")
        << photo << "photo.jpg" << MB << QSize(50, 50) << true << true;
    QTest::newRow("the same JPEG whole") << photo << "photo.jpg" << MB << QSize(2000, 1500) << true << false;
    QTest::newRow("progressive JPEG: every coefficient at once")
        << progressive << "progressive.jpg" << MB << QSize(50, 50) << false << false;
    QTest::newRow("progressive JPEG within a larger budget")
        << progressive << "progressive.jpg" << 64 * MB << QSize(50, 50) << true << true;
    QTest::newRow("GIF: decoded whole") << testing::gifOf(quadrants(1000, 1000)) << "whole.gif" << 2 * MB
                                        << QSize(50, 50) << false << false;
    QTest::newRow("GIF within a larger budget")
        << testing::gifOf(quadrants(1000, 1000)) << "whole.gif" << 16 * MB << QSize(50, 50) << true << true;
    QTest::newRow("metafile: the helper's share")
        << testData("placeable.wmf") << "helper.wmf" << 16 * MB << QSize(400, 200) << true << false;
}

void PicturesTest::heavyPictureCostsABlank()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(qint64, budget);
    QFETCH(QSize, target);
    QFETCH(bool, loads);
    QFETCH(bool, decoded);
    auto& shared = platform::pictures::DecodeBudget::shared();
    const qint64 machine = shared.capacity();
    shared.setCapacity(budget);
    const auto restore = qScopeGuard([&] { shared.setCapacity(machine); });
    const QString path = write(name, file);
    shared.takePeak();

    if (loads)
        QCOMPARE(loadPicture(path).pixels(target).isNull(), !decoded);
    else
        QVERIFY_THROWS_EXCEPTION(Failure, loadPicture(path));
    if (decoded)
        QVERIFY_THROWS_NO_EXCEPTION(loadPicture(path, target));
    else
        QVERIFY_THROWS_EXCEPTION(Failure, loadPicture(path, target));
    QVERIFY(shared.takePeak() <= budget);
    QCOMPARE(shared.inUse(), 0);
}

// Many decodes at once wait for their turn instead of taking more than the budget; all of them finish.
void PicturesTest::decodesInFlightStayWithinTheBudget()
{
    auto& shared = platform::pictures::DecodeBudget::shared();
    const qint64 machine = shared.capacity();
    // Room for two or three GIFs of 800 x 600 (2 MB each) at once.
    shared.setCapacity(qint64(6) << 20);
    const auto restore = qScopeGuard([&] { shared.setCapacity(machine); });
    QStringList paths;
    for (int i = 0; i < 16; ++i)
        paths << write(QStringLiteral("budget%1.gif").arg(i), testing::gifOf(quadrants(800 + i, 600)));
    shared.takePeak();
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    const QList<int> widths = QtConcurrent::blockingMapped(&pool, paths, [](const QString& path) {
        return loadPicture(path, QSize(40, 30)).pixels(QSize(40, 30)).width();
    });
    for (int i = 0; i < widths.size(); ++i)
        QVERIFY2(widths[i] >= 40, qPrintable(paths[i]));
    const qint64 peak = shared.takePeak();
    QVERIFY2(peak <= qint64(6) << 20, qPrintable(QString::number(peak)));
    QVERIFY(peak > qint64(2) << 20); // more than one at a time
    QCOMPARE(shared.inUse(), 0);
}

namespace {

constexpr qint64 MiB = qint64(1) << 20;

// A page of 16 BMPs of 6 MB each, through the thumbnails' prefetch under a budget of 24 MB. Once every
// thread has been started (a first round without a limit), the process may take 24 MB for the budget
// and 24 MB of slack beside what it holds, for the short-lived copies a decode makes on its way to a
// thumbnail (two at once on a loaded machine): eight workers that kept a file's bytes outside the
// budget while they waited would take 54 MB more.
PIXOLET_CHILD_SCENARIO(pageOfHeavyBitmapsWithinTheBudget)
{
    // Large blocks straight from the system and back to it, so that what the process holds is what
    // its data size says.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the scenario's own process, before it starts a worker
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    platform::pictures::DecodeBudget::shared().setCapacity(24 * MiB);
    platform::decodingPool().setMaxThreadCount(8);
    const QDir folder(arguments.value(0));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    const auto page = [&] {
        platform::PicturePrefetch prefetch(QSize(48, 48), QSize(48, 48));
        for (const QString& name : names)
            prefetch.request(QFile::encodeName(folder.filePath(name)));
        int shown = 0;
        for (int n = 0; n < prefetch.count(); ++n)
            shown += platform::skipOnFailure([&] { prefetch.take(n); });
        return shown;
    };
    if (page() != names.size())
        return 1;
    if (!testing::limitGrowth(RLIMIT_DATA, 24 * MiB + 24 * MiB))
        return 2;
    return page() == names.size() ? 0 : 1;
}

// The budget the process works out for itself in a child whose address space or data may grow by
// 256 MB: half of that at most, for what decoding does not count.
PIXOLET_CHILD_SCENARIO(budgetUnderALimit)
{
    const bool addressSpace = arguments.value(0) == QLatin1String("address space");
    const int resource = addressSpace ? RLIMIT_AS : RLIMIT_DATA;
    if (!testing::limitGrowth(resource, 256 * MiB))
        return 2;
    const qint64 budget = platform::pictures::machineDecodeBudget();
    std::fprintf(stderr, "budget under a limit of %s: %lld MB\n", qPrintable(arguments.value(0)), budget / MiB);
    return budget > 0 && budget <= 128 * MiB ? 0 : 1;
}

} // namespace

// A worker's read of a file is within the budget until the decode's share takes over: while it waits
// for that share it holds nothing outside it.
void PicturesTest::fileBytesStayWithinTheBudget()
{
    if (!testing::MemoryLimitsHold)
        QSKIP("a data-size limit means nothing under the sanitizers");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray bitmap = encode(quadrants(1500, 1500), "bmp");
    QVERIFY(bitmap.size() > 6 * MiB);
    for (int i = 0; i < 16; ++i)
        writeFile(folder.filePath(QStringLiteral("heavy%1.bmp").arg(i, 2, 10, QLatin1Char('0'))), bitmap);
    QCOMPARE(testing::runChild("pageOfHeavyBitmapsWithinTheBudget", {folder.path()}), 0);
}

// A metafile is drawn by a helper process, whose memory is under its own limits, not this one's: a
// process whose address space leaves decoding less than the helper takes still shows its metafiles.
PIXOLET_CHILD_SCENARIO(metafileUnderAnAddressSpaceLimit)
{
    if (!testing::limitGrowth(RLIMIT_AS, 100 * MiB))
        return 2;
    return platform::skipOnFailure([&] { loadPicture(arguments.value(0), QSize(96, 48)); }) ? 0 : 1;
}

void PicturesTest::metafileHelperOutsideTheProcessLimits()
{
    if (!testing::MemoryLimitsHold)
        QSKIP("an address-space limit means nothing under the sanitizers");
    const QString path = write(QStringLiteral("limited.wmf"), testData("placeable.wmf"));
    QCOMPARE(testing::runChild("metafileUnderAnAddressSpaceLimit", {path}), 0);
}

void PicturesTest::budgetWithinTheProcessLimits_data()
{
    QTest::addColumn<QString>("limit");
    QTest::newRow("address space (ulimit -v)") << "address space";
    QTest::newRow("data") << "data";
}

void PicturesTest::budgetWithinTheProcessLimits()
{
    QFETCH(QString, limit);
    QCOMPARE(testing::runChild("budgetUnderALimit", {limit}), 0);
}

// The control group's limit, through /proc and /sys as a folder of their own gives them.
void PicturesTest::budgetWithinTheControlGroup_data()
{
    QTest::addColumn<QStringList>("files"); // path, content, path, content, ...
    QTest::addColumn<qint64>("budget");
    // A process in the cgroup v2 group `group`, and a group folder's limit, use and statistics.
    const auto inV2 = [](const QString& group) {
        return QStringList{QStringLiteral("proc/self/cgroup"), QStringLiteral("0::%1\n").arg(group),
                           QStringLiteral("proc/self/mountinfo"),
                           QStringLiteral("30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n")};
    };
    const auto v2Group = [](const QString& folder, const QString& max, qint64 current, const QString& stat = {}) {
        const QString at = QStringLiteral("sys/fs/cgroup") + folder;
        QStringList files{at + QStringLiteral("/memory.max"), max, at + QStringLiteral("/memory.current"),
                          QString::number(current)};
        if (!stat.isEmpty())
            files << at + QStringLiteral("/memory.stat") << stat;
        return files;
    };
    const qint64 machine = std::min<qint64>(platform::pictures::currentMemoryRoom().machine / 8, 1024 * MiB);
    QTest::newRow("cgroup v2: the group's limit less its use, the inactive cache not counted")
        << inV2(QStringLiteral("/user.slice/viewer"))
            + v2Group(QStringLiteral("/user.slice/viewer"), QString::number(400 * MiB), 330 * MiB,
                      QStringLiteral("anon 100\ninactive_file %1\n").arg(30 * MiB))
        << 50 * MiB;
    QTest::newRow("cgroup v2: a tighter limit further up") << inV2(QStringLiteral("/user.slice/viewer"))
            + v2Group(QStringLiteral("/user.slice/viewer"), QStringLiteral("max\n"), 100 * MiB)
            + v2Group(QStringLiteral("/user.slice"), QString::number(300 * MiB), 260 * MiB)
                                                           << 20 * MiB;
    QTest::newRow("cgroup v1: the memory hierarchy, mounted at the group")
        << QStringList{QStringLiteral("proc/self/cgroup"),
                       QStringLiteral("5:cpu,cpuacct:/box\n4:memory:/box/viewer\n0::/\n"),
                       QStringLiteral("proc/self/mountinfo"),
                       QStringLiteral("40 36 0:36 /box /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                                      "41 36 0:37 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,cpuacct\n"),
                       QStringLiteral("sys/fs/cgroup/memory/viewer/memory.limit_in_bytes"),
                       QString::number(400 * MiB),
                       QStringLiteral("sys/fs/cgroup/memory/viewer/memory.usage_in_bytes"),
                       QString::number(320 * MiB),
                       QStringLiteral("sys/fs/cgroup/memory/viewer/memory.stat"),
                       QStringLiteral("cache 5\ntotal_inactive_file %1\n").arg(20 * MiB),
                       QStringLiteral("sys/fs/cgroup/memory/memory.limit_in_bytes"),
                       QStringLiteral("9223372036854771712\n")}
        << 50 * MiB;
    QTest::newRow("no limit: the machine's share") << inV2(QStringLiteral("/")) << machine;
    QTest::newRow("a group used beyond its limit: nothing")
        << inV2(QStringLiteral("/full")) + v2Group(QStringLiteral("/full"), QString::number(100 * MiB), 120 * MiB)
        << qint64(0);
}

void PicturesTest::budgetWithinTheControlGroup()
{
    QFETCH(QStringList, files);
    QFETCH(qint64, budget);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (int i = 0; i + 1 < files.size(); i += 2)
        writeFile(root.filePath(files[i]), files[i + 1].toUtf8());
    platform::pictures::MemoryRoom room = platform::pictures::currentMemoryRoom(root.path());
    // The process's own limits are the test's, not the folder's.
    room.addressSpace.reset();
    room.data.reset();
    QCOMPARE(platform::pictures::decodeBudgetIn(room), budget);
}

// At the size it is stored, a picture is decoded pixel for pixel, as Qt's own reader does: no scale of
// libjpeg's that rounds to the same size resamples it.
void PicturesTest::smallJpegDecodedAsQtDecodesIt_data()
{
    QTest::addColumn<QSize>("size");
    // libjpeg rounds scaled sizes up, so at 7/8 a side of 4 becomes 3.5 and then 4 again. The size
    // alone can't show that the picture was resampled; its pixels can.
    QTest::newRow("4 x 4") << QSize(4, 4);
    QTest::newRow("13 x 7") << QSize(13, 7);
    QTest::newRow("33 x 17") << QSize(33, 17);
}

void PicturesTest::smallJpegDecodedAsQtDecodesIt()
{
    QFETCH(QSize, size);
    QImage source(size, QImage::Format_RGB32);
    // Neighbours differ strongly, so any resampling shows: along the first row red goes 0, 97, 194
    // and then, past 255, 35.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            source.setPixel(x, y, qRgb((x * 97 + y * 31) % 256, (x * 53 + y * 151) % 256, (x * 19 + y * 211) % 256));
    const QString path
        = write(QStringLiteral("small-%1x%2.jpg").arg(size.width()).arg(size.height()), encode(source, "jpeg"));
    const QImage ours = loadPicture(path).pixels(size);
    const QImage qts(path);
    QCOMPARE(ours.size(), size);
    QCOMPARE(qts.size(), size);
    // The tolerance is 6 and not the usual 40, because both sides decode the same bytes and may
    // differ by rounding only.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            QVERIFY2(near(ours.pixel(x, y), QColor(qts.pixel(x, y)), 6),
                     qPrintable(QStringLiteral("%1, %2: %3, not %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(QColor(ours.pixel(x, y)).name(), QColor(qts.pixel(x, y)).name())));
}

// A picture drawn much larger than what shows decodes only the part that shows, upright whatever
// the EXIF orientation, at the drawn size's resolution.
void PicturesTest::jpegDecodesOnlyThePartShown_data()
{
    QTest::addColumn<int>("orientation"); // EXIF; 0: none
    QTest::addColumn<QRect>("visible"); // of the upright picture drawn at its natural size
    QTest::addColumn<QColor>("colour"); // what shows there
    // Stored 4000 x 2000: red, green over blue, white; orientation 6 turns it upright to 2000 x 4000
    // with blue top-left, red top-right.
    QTest::newRow("top-left") << 0 << QRect(0, 0, 300, 200) << QColor(Qt::red);
    // Touches the far corner, as 3600 + 400 = 4000 and 1700 + 300 = 2000, so a part widened beyond
    // the picture would have to be clipped.
    QTest::newRow("bottom-right") << 0 << QRect(3600, 1700, 400, 300) << QColor(Qt::white);
    QTest::newRow("middle of the right half") << 0 << QRect(3000, 200, 200, 200) << QColor(Qt::green);
    // The visible rectangles of the turned rows refer to the upright 2000 x 4000 picture. The
    // loader has to turn them back to find the stored pixels.
    QTest::newRow("turned: top-left") << 6 << QRect(0, 0, 300, 200) << QColor(Qt::blue);
    QTest::newRow("turned: top-right") << 6 << QRect(1700, 0, 300, 200) << QColor(Qt::red);
    QTest::newRow("turned: bottom-left") << 6 << QRect(0, 3800, 300, 200) << QColor(Qt::white);
}

void PicturesTest::jpegDecodesOnlyThePartShown()
{
    QFETCH(int, orientation);
    QFETCH(QRect, visible);
    QFETCH(QColor, colour);
    const QImage stored = quadrants(4000, 2000);
    const QString path = write(QStringLiteral("part%1.jpg").arg(orientation),
                               orientation ? exifJpeg(stored, orientation) : encode(stored, "jpeg"));
    const Picture picture = loadPicture(path);
    // Twips to pixels, after the turn: 4000 x 2000 for the plain rows and 2000 x 4000 for the
    // turned ones.
    const QSize drawn = (picture.naturalSize() / 15).toSize();
    // Fractions of the upright picture. The area may be larger than the visible rectangle, but it
    // must stay below half in each direction or nothing would be gained.
    const QRectF area = Picture::areaToDecode(drawn, visible);
    QVERIFY(area.width() < 0.5 && area.height() < 0.5);
    const platform::PicturePart part = picture.decode(drawn, area);
    QVERIFY(!part.isNull());
    // The part carries its own area, which may differ from the one asked for, so what matters is
    // that it holds enough at the drawn resolution.
    QVERIFY(part.covers(drawn, area));
    // A twentieth of 8,000,000 pixels is 400,000. The largest visible rectangle has 120,000, which
    // leaves room for a margin around it.
    QVERIFY2(qint64(part.image.width()) * part.image.height() < qint64(drawn.width()) * drawn.height() / 20,
             qPrintable(QStringLiteral("%1x%2").arg(part.image.width()).arg(part.image.height())));
    // Where the visible rectangle's centre falls in the decoded part.
    const QPointF centre(
        (visible.center().x() / double(drawn.width()) - part.area.left()) / part.area.width() * part.image.width(),
        (visible.center().y() / double(drawn.height()) - part.area.top()) / part.area.height() * part.image.height());
    // The part's own area serves as the origin. If it began at 0.8 with a width of 0.2 and had 800
    // columns, a centre at 0.95 would fall on column 0.15 / 0.2 x 800 = 600.
    QVERIFY2(near(part.image.pixel(centre.toPoint()), colour),
             qPrintable(QColor(part.image.pixel(centre.toPoint())).name()));
    // decode() also leaves its result with the picture, as the same image data and not as a second
    // copy.
    QCOMPARE(picture.kept().image.cacheKey(), part.image.cacheKey());
}

void PicturesTest::lookup_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found");
    QTest::newRow("exact") << "photo.Jpeg"
                           << "photo.Jpeg";
    QTest::newRow("upper-cased") << "PHOTO.JPEG"
                                 << "photo.Jpeg";
    QTest::newRow("lower-cased") << "photo.jpeg"
                                 << "photo.Jpeg";
    // The name has six letters before the dot and its upper-case form seven, so comparing letter
    // by letter can't match them.
    QTest::newRow("sharp s upper-cases to SS") << "STRASSE.GIF" << QStringLiteral("straße.gif");
    QTest::newRow("sharp s asked as is") << QStringLiteral("STRAßE.GIF") << QStringLiteral("straße.gif");
    QTest::newRow("accented") << QStringLiteral("ÉTÉ.BMP") << QStringLiteral("été.bmp");
    QTest::newRow("a folder") << "ALBUM"
                              << "Album";
    // Both twin.GIF and Twin.gif exist and match without regard to case; the one spelled as asked
    // has to be returned.
    QTest::newRow("exact name wins over a case twin") << "Twin.gif"
                                                      << "Twin.gif";
    // An empty second column means that the lookup must find nothing.
    QTest::newRow("missing") << "NOPE.GIF"
                             << "";
    QTest::newRow("a prefix is no match") << "PHOTO"
                                          << "";
    QTest::newRow("the empty name") << ""
                                    << "";
}

void PicturesTest::lookup()
{
    QFETCH(QString, asked);
    QFETCH(QString, found);
    // A folder of its own, so that files of other tests can't match by chance.
    QTemporaryDir dir;
    // The two twins differ in case only, so this needs a file system that tells upper and lower
    // case apart.
    for (const QString& name : {QStringLiteral("photo.Jpeg"), QStringLiteral("straße.gif"), QStringLiteral("été.bmp"),
                                QStringLiteral("twin.GIF"), QStringLiteral("Twin.gif")})
        writeFile(dir.filePath(name), "x");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Album")));
    const auto result = platform::findFileIgnoringCase(asked.isEmpty() ? QString() : dir.filePath(asked));
    if (found.isEmpty()) {
        QVERIFY(!result);
    } else {
        QVERIFY(result);
        // The result has the spelling on disk, not the one asked for, since only that one opens
        // the file.
        QCOMPARE(*result, dir.filePath(found));
    }
}

void PicturesTest::lookupFollowsFolderChanges()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("old.gif")), "x");
    // These two lookups come before the changes on purpose. If their answers were remembered, the
    // hit and the miss would both be out of date below.
    QVERIFY(platform::findFileIgnoringCase(dir.filePath(QStringLiteral("OLD.GIF"))));
    QVERIFY(!platform::findFileIgnoringCase(dir.filePath(QStringLiteral("NEW.GIF"))));
    writeFile(dir.filePath(QStringLiteral("new.gif")), "x");
    QCOMPARE(platform::findFileIgnoringCase(dir.filePath(QStringLiteral("NEW.GIF"))),
             std::optional(dir.filePath(QStringLiteral("new.gif"))));
    // A rename leaves the number of files the same, so a change can't be noticed by counting them.
    // The old name must be gone as well as the new one found.
    QVERIFY(QFile::rename(dir.filePath(QStringLiteral("old.gif")), dir.filePath(QStringLiteral("Renamed.Gif"))));
    QVERIFY(!platform::findFileIgnoringCase(dir.filePath(QStringLiteral("OLD.GIF"))));
    QCOMPARE(platform::findFileIgnoringCase(dir.filePath(QStringLiteral("RENAMED.GIF"))),
             std::optional(dir.filePath(QStringLiteral("Renamed.Gif"))));
}

// A Latin-1 name decodes lossily (U+FFFD for the byte that is no UTF-8): the enumeration's own bytes
// open it, and a typed name finds it ignoring case.
void PicturesTest::nameThatIsNotUtf8StillOpens()
{
    QTemporaryDir dir;
    const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xE9.gif";
    const QByteArray content = testing::gifOf(quadrants(8, 6));
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    const auto removeIt = qScopeGuard([&] { ::unlink(native.constData()); });
    const QString asked = dir.filePath(QFile::decodeName("caf\xE9.gif").toUpper());
    QCOMPARE(platform::findNativeFileIgnoringCase(asked), std::optional(native));
    platform::FolderEnumeration folder(dir.path());
    QCOMPARE(folder.next(), QFile::decodeName("caf\xE9.gif"));
    const QByteArray listed = platform::nativeFilePath(dir.path() + u'/', folder.nativeName());
    QCOMPARE(listed, native);
    const Picture picture = loadPicture(listed, QSize(8, 6));
    QCOMPARE(picture.naturalSize(), QSizeF(120, 90));
    QCOMPARE(folder.next(), QString());
    QCOMPARE(folder.nativeName(), QByteArray());
}

// The class is declared in a source file, so the code that moc generates for Q_OBJECT has to be
// included here, behind the declaration; without it the program wouldn't link.
PIXOLET_TEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
