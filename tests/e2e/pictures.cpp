// Paints pictures that look like photographs (landscapes, sunsets, flowers in a garden) for the
// end-to-end tests and the README screenshot. The same name and size always give the same picture.
//
//   pixolet-test-pictures FOLDER NAME WIDTHxHEIGHT [NAME WIDTHxHEIGHT ...]
//
// A name ending in .bmp gives a Windows bitmap, .png a PNG, any other name a JPEG.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Random = std::mt19937;

// Draws the next number from the shared generator. The picture depends on the order of these
// draws, so adding, dropping or moving one changes whatever is drawn after it.
double uniform(Random& random, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

QColor hsv(double hue, double saturation, double value)
{
    return QColor::fromHsvF(std::fmod(hue + 1.0, 1.0), std::clamp(saturation, 0.0, 1.0), std::clamp(value, 0.0, 1.0));
}

// A ridge line across the picture: midpoint displacement, rougher for the nearer ridges.
QPainterPath ridge(Random& random, QSizeF size, double base, double roughness, double tilt = 0)
{
    // 64 intervals need 65 points, and a power of two lets the span halve down to 2 without a
    // remainder. Heights are fractions of the picture's height from the top, so a larger one lies
    // lower.
    std::vector<double> heights(65);
    // A positive tilt raises the left end and lowers the right: base 0.9 and tilt 0.8 give about
    // 0.5 and 1.3, each give or take 0.1.
    heights.front() = base - tilt / 2 + uniform(random, -0.1, 0.1);
    heights.back() = base + tilt / 2 + uniform(random, -0.1, 0.1);
    // Span 64 sets point 32 from the two ends, span 32 sets 16 and 48, and span 2 the odd points.
    // Both neighbours are thus known before a midpoint is taken. The displacement shrinks with the
    // span, from the full roughness to 1/32 of it.
    for (std::size_t span = 64; span > 1; span /= 2) {
        for (std::size_t i = span / 2; i < heights.size(); i += span)
            heights[i] = (heights[i - span / 2] + heights[i + span / 2]) / 2
                + uniform(random, -roughness, roughness) * double(span) / 64.0;
    }
    // The outline starts and ends at the bottom corners, so that filling it paints the ground
    // under the ridge.
    QPainterPath path(QPointF(0, size.height()));
    for (std::size_t i = 0; i < heights.size(); ++i)
        path.lineTo(size.width() * double(i) / 64.0, size.height() * heights[i]);
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    return path;
}

// Fills the whole picture, not just the part above the horizon: below it the gradient goes on in
// its last colour. Later layers can therefore leave gaps without showing unpainted pixels.
void paintSky(QPainter& painter, QSizeF size, double horizon, QColor top, QColor bottom)
{
    QLinearGradient sky(0, 0, 0, size.height() * horizon);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), sky);
}

void paintSun(QPainter& painter, QPointF centre, double radius, QColor core, QColor glow)
{
    // The gradient reaches four radii, so stop 0.25 is the edge of the disc itself. The core turns
    // into the glow by 1.2 radii, and the glow fades out at the rim.
    QRadialGradient light(centre, radius * 4);
    QColor clear = glow;
    clear.setAlphaF(0);
    light.setColorAt(0, core);
    light.setColorAt(0.25, core);
    light.setColorAt(0.3, glow);
    light.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawEllipse(centre, radius * 4, radius * 4);
}

// Ridges from far to near: the far ones pale and bluish, the near ones dark and saturated.
void paintRidges(QPainter& painter, Random& random, QSizeF size, double hue, int count, double top)
{
    for (int layer = 0; layer < count; ++layer) {
        // Runs from 0 for the farthest ridge to 1 for the nearest; three ridges get 0, 0.5 and 1.
        // The max keeps a single ridge from dividing by zero.
        const double nearness = double(layer) / std::max(1, count - 1);
        const QColor far = hsv(0.6, 0.25, 0.8);
        const QColor near = hsv(hue, 0.55, 0.22);
        QColor colour;
        colour.setRgbF(far.redF() + (near.redF() - far.redF()) * nearness,
                       far.greenF() + (near.greenF() - far.greenF()) * nearness,
                       far.blueF() + (near.blueF() - far.blueF()) * nearness);
        painter.setBrush(colour);
        // From a top of 0.45, three ridges have bases 0.45, 0.57 and 0.69 and roughness 0.18, 0.15
        // and 0.12. Keep the count small: at layer 7 the roughness is negative, which would hand
        // uniform() reversed bounds.
        painter.drawPath(ridge(random, size, top + 0.12 * layer, 0.18 - 0.03 * layer));
    }
}

void paintLandscape(QPainter& painter, Random& random, QSizeF size)
{
    const double hue = uniform(random, 0.22, 0.36);
    paintSky(painter, size, 0.6, hsv(0.6, 0.7, uniform(random, 0.55, 0.8)), hsv(0.55, 0.2, 0.97));
    paintSun(painter, QPointF(size.width() * uniform(random, 0.15, 0.85), size.height() * uniform(random, 0.1, 0.3)),
             size.height() * 0.05, QColor(255, 252, 235), QColor(255, 240, 200, 120));
    // paintRidges sets a brush but no pen, so outlines have to be off before it is called.
    painter.setPen(Qt::NoPen);
    paintRidges(painter, random, size, hue, 3, 0.45);
    // A meadow in the front.
    QLinearGradient meadow(0, size.height() * 0.8, 0, size.height());
    meadow.setColorAt(0, hsv(hue, 0.6, 0.55));
    meadow.setColorAt(1, hsv(hue - 0.04, 0.7, 0.3));
    painter.setBrush(meadow);
    painter.drawPath(ridge(random, size, 0.85, 0.06));
}

void paintSunset(QPainter& painter, Random& random, QSizeF size)
{
    const double horizon = uniform(random, 0.58, 0.7);
    const double warm = uniform(random, 0.0, 0.09);
    paintSky(painter, size, horizon, hsv(0.72, 0.6, 0.35), hsv(warm, 0.75, 1.0));
    // The centre is 0.04 of the height above the horizon and the radius is 0.06, so the disc dips
    // below the horizon. The sea, painted afterwards, covers that part and the sun appears to be
    // setting.
    const QPointF sun(size.width() * uniform(random, 0.3, 0.7), size.height() * (horizon - 0.04));
    paintSun(painter, sun, size.height() * 0.06, QColor(255, 245, 210), hsv(warm + 0.03, 0.8, 1.0));
    // The sea mirrors the sky, darker, with a trail of light under the sun.
    QLinearGradient sea(0, size.height() * horizon, 0, size.height());
    sea.setColorAt(0, hsv(warm, 0.6, 0.75));
    sea.setColorAt(1, hsv(0.68, 0.6, 0.2));
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(0, size.height() * horizon, size.width(), size.height()), sea);
    painter.setBrush(QColor(255, 230, 170, 90));
    const double top = size.height() * horizon, step = size.height() * 0.025;
    for (int stroke = 0; top + stroke * step < size.height(); ++stroke) {
        const double y = top + stroke * step;
        // The trail widens towards the viewer: 2 pixels at the horizon, then 0.3 to 0.6 of the
        // distance below it. 200 pixels down, a stroke is 62 to 122 wide.
        const double spread = (y - size.height() * horizon) * uniform(random, 0.3, 0.6) + 2;
        painter.drawRect(QRectF(sun.x() - spread / 2, y, spread, std::max(1.0, size.height() * 0.008)));
    }
    // A headland sloping into the sea from one side.
    painter.setBrush(hsv(0.75, 0.5, 0.12));
    // The tilted ridge can run below the horizon at its low end, where its fill would spill onto
    // the sea; the clip cuts that off.
    painter.setClipRect(QRectF(0, 0, size.width(), size.height() * horizon));
    const double tilt = uniform(random, 0.5, 0.9) * (random() % 2 ? 1 : -1);
    painter.drawPath(ridge(random, QSizeF(size.width(), size.height() * horizon), 0.9, 0.12, tilt));
    painter.setClipping(false);
}

void paintGarden(QPainter& painter, Random& random, QSizeF size)
{
    // Petals in the colours of flowers, never the green of the leaves.
    const double hues[] = {0.0, 0.08, 0.14, 0.6, 0.78, 0.88, 0.95};
    const double hue = hues[random() % std::size(hues)];
    QLinearGradient leaves(0, 0, size.width(), size.height());
    leaves.setColorAt(0, hsv(0.3, 0.6, 0.25));
    leaves.setColorAt(1, hsv(0.25, 0.7, 0.5));
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), leaves);
    painter.setPen(Qt::NoPen);
    // Out-of-focus lights behind the flower.
    for (int i = 0; i < 40; ++i) {
        const QPointF at(uniform(random, 0, size.width()), uniform(random, 0, size.height()));
        const double radius = uniform(random, 0.03, 0.12) * size.height();
        QRadialGradient blur(at, radius);
        QColor light = hsv(uniform(random, 0.15, 0.35), 0.4, 0.9);
        light.setAlphaF(uniform(random, 0.1, 0.35));
        QColor clear = light;
        clear.setAlphaF(0);
        blur.setColorAt(0, light);
        // Full strength up to 0.8 of the radius and then a quick fade gives a flat disc with a
        // soft edge.
        blur.setColorAt(0.8, light);
        blur.setColorAt(1, clear);
        painter.setBrush(blur);
        painter.drawEllipse(at, radius, radius);
    }
    const QPointF centre(size.width() * uniform(random, 0.35, 0.65), size.height() * uniform(random, 0.35, 0.6));
    const double length = size.height() * uniform(random, 0.22, 0.32);
    // The conversion drops the fraction, so there are 6 to 12 petals.
    const int petals = int(uniform(random, 6, 13));
    for (int i = 0; i < petals; ++i) {
        painter.save();
        // A petal is drawn along the x axis from the origin, so the origin moves to the flower's
        // centre before the turn. With 8 petals, number 3 points to 135 degrees, give or take 6.
        painter.translate(centre);
        painter.rotate(360.0 * i / petals + uniform(random, -6, 6));
        QLinearGradient petal(0, 0, length, 0);
        petal.setColorAt(0, hsv(hue, 0.9, 0.55));
        petal.setColorAt(1, hsv(hue + 0.03, 0.5, 1.0));
        painter.setBrush(petal);
        painter.drawEllipse(QRectF(0, -length * 0.2, length, length * 0.4));
        painter.restore();
    }
    QRadialGradient heart(centre, length * 0.25);
    heart.setColorAt(0, QColor(250, 210, 60));
    heart.setColorAt(1, QColor(140, 80, 10));
    painter.setBrush(heart);
    painter.drawEllipse(centre, length * 0.22, length * 0.22);
}

// A little sensor grain, so the pictures compress like photographs do.
void addGrain(QImage& image, Random& random)
{
    std::normal_distribution<double> grain(0, 2);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One change serves all three channels, so the grain alters brightness rather than
            // hue. Truncation leaves a pixel alone when the draw lies between -1 and 1.
            const int change = int(grain(random));
            auto channel = [&](int value) { return std::clamp(value + change, 0, 255); };
            line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
}

QImage paint(const QString& name, QSize size)
{
    // The whole name is hashed, extension included. The two multipliers differ so that 640x480 and
    // 480x640 do not cancel into the same seed.
    Random random(static_cast<unsigned>(qHash(name) ^ (size.width() * 7919u) ^ (size.height() * 104729u)));
    // The pixels start uninitialised; each of the three scenes begins by filling the whole
    // picture.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (random() % 3) {
    case 0:
        paintLandscape(painter, random, QSizeF(size));
        break;
    case 1:
        paintSunset(painter, random, QSizeF(size));
        break;
    default:
        paintGarden(painter, random, QSizeF(size));
        break;
    }
    // The painter has to finish before addGrain writes to the pixels directly.
    painter.end();
    addGrain(image, random);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A folder plus pairs makes an odd count, so an even one means a name without a size.
    if (args.size() < 3 || args.size() % 2 == 0) {
        std::fprintf(stderr, "usage: pixolet-test-pictures FOLDER NAME WIDTHxHEIGHT [NAME WIDTHxHEIGHT ...]\n");
        return 2;
    }
    const QDir folder(args[0]);
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QRegularExpressionMatch match = sizePattern.match(args[i + 1]);
        // Without a match both captures are empty and convert to 0, as does a number too large for
        // an int, so the check below turns all of these away along with 0x50.
        const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
        if (!match.hasMatch() || size.isEmpty()) {
            std::fprintf(stderr, "pixolet-test-pictures: %s is no size\n", qPrintable(args[i + 1]));
            return 2;
        }
        // A name without a dot is its own suffix here, so a file called just "png" is written as a
        // PNG.
        const QString suffix = name.section(QLatin1Char('.'), -1).toLower();
        const char* format = suffix == QLatin1String("bmp") ? "BMP" : suffix == QLatin1String("png") ? "PNG" : "JPEG";
        // The format is passed explicitly because the name need not end in a known extension.
        // Saving does not create the folder, so a missing one ends here with status 1.
        if (!paint(name, size).save(folder.filePath(name), format, 88)) {
            std::fprintf(stderr, "pixolet-test-pictures: could not write %s\n", qPrintable(folder.filePath(name)));
            return 1;
        }
    }
    return 0;
}
