// pixolet-corpus: renders pictures through the program's own loader and compares them with other
// readers' renderings. Not a test: tools/corpus/check.sh runs it over the shared corpus (README.md).
//
//   pixolet-corpus render FILE PREFIX     writes PREFIX.thumb.png and PREFIX.view.png; prints
//                                         "ok MS" or "refused REASON"
//   pixolet-corpus compare BOX A.png B.png  prints the distance of the two, each fitted into BOX x BOX
//   pixolet-corpus compare-trimmed BOX A.png B.png  the same after cutting the white margins off both
//   pixolet-corpus compare-opaque BOX A.png B.png   the same with B's alpha channel ignored
//   pixolet-corpus sheet LIST OUT.png     a contact sheet: each line of LIST is a label and images,
//                                         separated by tabs

#include "platform/failure.h"
#include "platform/pictures/picture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

// The largest thumbnail cell on a usual screen, and a viewer that fills most of one.
constexpr QSize ThumbnailBox(96, 96);
constexpr QSize ViewerBox(1024, 768);
constexpr QSize ReferenceBox(256, 256);

QSize fitted(QSizeF natural, QSize box, bool enlarge)
{
    if (natural.isEmpty())
        return box;
    double scale = std::min(box.width() / natural.width(), box.height() / natural.height());
    if (!enlarge)
        scale = std::min(scale, 1.0);
    return {std::max(1, int(std::lround(natural.width() * scale))),
            std::max(1, int(std::lround(natural.height() * scale)))};
}

// As the controls draw it: the pixels stretched into the drawn size, over white.
QImage drawn(const platform::Picture& picture, QSize size)
{
    const QImage pixels = picture.pixels(size);
    if (pixels.isNull())
        return {};
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), pixels);
    return out;
}

int render(const QString& file, const QString& prefix)
{
    QElapsedTimer timer;
    timer.start();
    try {
        const platform::Picture header = platform::loadPicture(file);
        const QSizeF natural = header.naturalSize() / 15.0;
        const QSize thumbSize = fitted(natural, ThumbnailBox, true);
        // A metafile smaller than the references is judged as a viewer stretched to their size: it is
        // drawn afresh at any size. A raster picture is judged at its own size.
        QSize viewSize = fitted(natural, ViewerBox, false);
        const bool vector = QFileInfo(file).suffix().compare(QLatin1String("wmf"), Qt::CaseInsensitive) == 0
            || QFileInfo(file).suffix().compare(QLatin1String("emf"), Qt::CaseInsensitive) == 0;
        if (vector && viewSize.width() < ReferenceBox.width() && viewSize.height() < ReferenceBox.height())
            viewSize = fitted(natural, ReferenceBox, true);
        // Each size loads afresh, as a thumbnail and the viewer do.
        const QImage thumb = drawn(platform::loadPicture(file, thumbSize), thumbSize);
        const QImage view = drawn(platform::loadPicture(file, viewSize), viewSize);
        if (thumb.isNull() || view.isNull())
            throw platform::Failure(QStringLiteral("no pixels"));
        thumb.save(prefix + QStringLiteral(".thumb.png"));
        view.save(prefix + QStringLiteral(".view.png"));
        std::printf("ok %lld\n", static_cast<long long>(timer.elapsed()));
    } catch (const platform::Failure& failure) {
        std::printf("refused %s\n", qPrintable(failure.message().simplified()));
    }
    return 0;
}

// Fitted into the box, centred on white: transparency shows as white, as both readers put it on a page.
QImage boxed(const QImage& source, int box)
{
    QImage out(box, box, QImage::Format_RGB32);
    out.fill(Qt::white);
    if (source.isNull())
        return out;
    const QSize size = fitted(QSizeF(source.size()), QSize(box, box), true);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((box - size.width()) / 2, (box - size.height()) / 2), size),
                      source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                          .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return out;
}

bool ink(QRgb p)
{
    return qRed(p) < 235 || qGreen(p) < 235 || qBlue(p) < 235;
}

// Mean absolute difference of the channels, 0 (same) to 255, after fitting both into the box, taken
// over the pixels where either draws something (at least a sixteenth of the box): a picture of a few
// thin strokes that is drawn blank must not look near because most of it is white in both.
double distance(const QImage& a, const QImage& b, int box)
{
    const QImage x = boxed(a, box), y = boxed(b, box);
    double sum = 0;
    qint64 drawn = 0;
    for (int row = 0; row < box; ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < box; ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
            drawn += ink(p[col]) || ink(q[col]);
        }
    }
    return sum / (3.0 * std::max<qint64>(drawn, qint64(box) * box / 16));
}

// The part that is not white (nor transparent); a reader that trims its page leaves only that.
QImage trimmed(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) < 16 || (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240))
                continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return source;
    return image.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

enum class Compare { Plain, Trimmed, Opaque };

int compare(int box, const QString& a, const QString& b, Compare how)
{
    QImage x(a), y(b);
    if (how == Compare::Trimmed && !x.isNull() && !y.isNull())
        x = trimmed(x), y = trimmed(y);
    if (how == Compare::Opaque && !y.isNull()) {
        y = y.convertToFormat(QImage::Format_ARGB32);
        for (int row = 0; row < y.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(y.scanLine(row));
            for (int col = 0; col < y.width(); ++col)
                line[col] |= 0xFF000000;
        }
    }
    if (x.isNull() || y.isNull() || box < 8) {
        std::printf("-\n");
        return 0;
    }
    // Never enlarge the rendering to compare it: the readers' enlarging filters differ, the pictures not.
    box = std::max(8, std::min(box, std::max(x.width(), x.height())));
    std::printf("%.1f\n", distance(x, y, box));
    return 0;
}

int sheet(const QString& list, const QString& out)
{
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    QList<QStringList> rows;
    int columns = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList row = in.readLine().split(u'\t');
        if (row.size() < 2)
            continue;
        rows << row;
        columns = std::max(columns, int(row.size()) - 1);
    }
    constexpr int Cell = 160, Label = 22, Gap = 6;
    QImage image((Cell + Gap) * columns + Gap, (Cell + Label + Gap) * int(rows.size()) + Gap, QImage::Format_RGB32);
    image.fill(QColor(200, 200, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font;
    font.setPixelSize(12);
    painter.setFont(font);
    for (int r = 0; r < rows.size(); ++r) {
        const int top = Gap + r * (Cell + Label + Gap);
        painter.setPen(Qt::black);
        painter.drawText(QRect(Gap, top, image.width() - 2 * Gap, Label - 4), Qt::AlignLeft | Qt::AlignVCenter,
                         rows[r][0]);
        for (int c = 1; c < rows[r].size(); ++c) {
            const QRect cell(Gap + (c - 1) * (Cell + Gap), top + Label, Cell, Cell);
            painter.fillRect(cell, Qt::white);
            const QImage picture(rows[r][c]);
            if (picture.isNull()) {
                painter.drawText(cell, Qt::AlignCenter, QStringLiteral("(none)"));
                continue;
            }
            const QSize size = fitted(QSizeF(picture.size()), cell.size(), true);
            painter.drawImage(
                QRect(cell.topLeft() + QPoint((Cell - size.width()) / 2, (Cell - size.height()) / 2), size), picture);
        }
    }
    painter.end();
    return image.save(out) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("render"))
        return render(args[2], args[3]);
    if (args.size() == 5 && args[1] == QLatin1String("compare"))
        return compare(args[2].toInt(), args[3], args[4], Compare::Plain);
    if (args.size() == 5 && args[1] == QLatin1String("compare-trimmed"))
        return compare(args[2].toInt(), args[3], args[4], Compare::Trimmed);
    if (args.size() == 5 && args[1] == QLatin1String("compare-opaque"))
        return compare(args[2].toInt(), args[3], args[4], Compare::Opaque);
    if (args.size() == 4 && args[1] == QLatin1String("sheet"))
        return sheet(args[2], args[3]);
    std::fprintf(
        stderr,
        "usage: pixolet-corpus render FILE PREFIX | compare[-trimmed|-opaque] BOX A.png B.png | sheet LIST OUT.png\n");
    return 2;
}
