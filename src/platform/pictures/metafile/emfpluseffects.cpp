// Image effects of EMF+ serialised objects: colour matrices (and brightness and contrast as one) and
// blurs, applied to the picture the next DrawImagePoints record draws.

#include "platform/pictures/metafile/emfplayer.h"
#include "platform/pictures/metafile/emfplusobjects.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::pictures::emfplus {
namespace {

// Decodes a serialised image effect and applies it to a picture. readEffect identifies the effect
// by its GUID, checks its parameters and reduces it to either a 5 by 5 matrix or a blur radius;
// appliedEffect takes that result and the picture. The matrix works pixel by pixel on plain
// colours, while the blur runs boxBlur over separate float channels. Nothing is shared between
// calls but constants.
constexpr double MaxRadius = 255;
constexpr qint64 MaxBlurPixels = 1LL << 20;

// A GUID as it is stored: a 32-bit and two 16-bit fields in little-endian order, then eight bytes.
QUuid uuidAt(const Bytes& b)
{
    // Too few bytes give a null id, which readEffect turns into no effect.
    if (!b.has(0, 16))
        return {};
    return QUuid(b.u32le(0), b.u16le(4), b.u16le(6), b.u8(8), b.u8(9), b.u8(10), b.u8(11), b.u8(12), b.u8(13), b.u8(14),
                 b.u8(15));
}

const QUuid ColourMatrixEffect("{718F2615-7933-40E3-A511-5F68FE14DD74}");
const QUuid BrightnessContrastEffect("{D3A1DBE1-8EC4-4C17-9F4C-EA97AD1C343D}");
const QUuid BlurEffect("{633C80A4-1843-482B-9EF2-BE2834C5FDD4}");

std::array<double, 25> identity()
{
    std::array<double, 25> m{};
    for (std::size_t i = 0; i < 5; ++i)
        m[i * 5 + i] = 1;
    return m;
}

// One pass of a box blur of `radius` along rows (or columns), the sums running along.
void boxBlur(std::vector<float>& channel, int width, int height, int radius, bool rows)
{
    const int lines = rows ? height : width, length = rows ? width : height;
    // The line is copied first because results are written in place: the running sum still has to
    // subtract values that at(i) has already overwritten.
    std::vector<float> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return rows ? channel[std::size_t(l) * std::size_t(width) + std::size_t(i)]
                        : channel[std::size_t(i) * std::size_t(width) + std::size_t(l)];
        };
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = at(i);
        double sum = 0;
        // Positions past either end repeat the end pixel, so the window always holds 2 * radius +
        // 1 values. The length must be at least 1.
        auto clampAt = [&](int i) { return line[std::size_t(std::clamp(i, 0, length - 1))]; };
        for (int i = -radius; i <= radius; ++i)
            sum += clampAt(i);
        for (int i = 0; i < length; ++i) {
            at(i) = float(sum / (2 * radius + 1));
            sum += clampAt(i + radius + 1) - clampAt(i - radius);
        }
    }
}

} // namespace

std::optional<ImageEffect> readEffect(const Bytes& b)
{
    const QUuid id = uuidAt(b);
    const quint32 size = b.u32le(16);
    // The parameters start at byte 20, after the GUID and their size, and must lie wholly within
    // the data.
    if (id.isNull() || !b.has(20, size))
        return std::nullopt;
    ImageEffect effect;
    if (id == ColourMatrixEffect && size >= 100) {
        for (int i = 0; i < 25; ++i) {
            const double v = b.f32le(20 + 4 * i);
            // One unusable entry drops the whole effect. The bound also keeps NaN and infinity out
            // of the sums that appliedEffect rounds to integers.
            if (!emf::finite(v) || std::abs(v) > 1e6)
                return std::nullopt;
            effect.matrix[std::size_t(i)] = v;
        }
        return effect;
    }
    if (id == BrightnessContrastEffect && size >= 8) {
        // Brightness from -255 to 255 shifts every colour; contrast from -100 to 100 stretches them
        // away from the middle grey.
        const double brightness = std::clamp(double(b.s32le(20)), -255.0, 255.0) / 255.0;
        const double contrast = std::clamp(double(b.s32le(24)), -100.0, 100.0);
        // Contrast -100 gives 0, everything middle grey; 0 gives 1, no change; 100 gives 4.
        const double k = contrast >= 0 ? 1 + contrast / 100.0 * 3 : 1 + contrast / 100.0;
        effect.matrix = identity();
        for (std::size_t c = 0; c < 3; ++c) {
            effect.matrix[c * 5 + c] = k;
            // Row 4 is added to each colour. The first term holds 0.5 in place: contrast 50 gives
            // k = 2.5 and a shift of -0.75, so 0.5 stays 0.5 and 0.6 becomes 0.75.
            effect.matrix[20 + c] = 0.5 * (1 - k) + brightness;
        }
        return effect;
    }
    if (id == BlurEffect && size >= 8) {
        const double radius = b.f32le(20);
        if (!emf::finite(radius) || radius <= 0)
            return std::nullopt;
        effect.kind = ImageEffect::Blur;
        effect.radius = std::min(radius, MaxRadius);
        return effect;
    }
    return std::nullopt;
}

QImage appliedEffect(const QImage& picture, const ImageEffect& effect)
{
    // A blur of a larger picture costs more than it shows in a thumbnail.
    if (effect.kind == ImageEffect::Blur && qint64(picture.width()) * picture.height() > MaxBlurPixels)
        return picture;
    // Format_ARGB32 isn't premultiplied, so the matrix sees colours independent of their alpha.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return picture;
    const int w = image.width(), h = image.height();
    if (effect.kind == ImageEffect::Matrix) {
        const auto& m = effect.matrix;
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const double in[5] = {qRed(line[x]) / 255.0, qGreen(line[x]) / 255.0, qBlue(line[x]) / 255.0,
                                      qAlpha(line[x]) / 255.0, 1};
                int out[4];
                for (std::size_t c = 0; c < 4; ++c) {
                    double v = 0;
                    // The pixel is a row vector: entry r * 5 + c is what input r adds to output c.
                    // The fifth column is never used.
                    for (std::size_t r = 0; r < 5; ++r)
                        v += in[r] * m[r * 5 + c];
                    out[c] = int(std::lround(std::clamp(v, 0.0, 1.0) * 255));
                }
                line[x] = qRgba(out[0], out[1], out[2], out[3]);
            }
        }
        return image;
    }
    // A Gaussian blur as three box blurs, on premultiplied channels so that clear pixels don't darken.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three passes of a third of the radius reach about the whole radius: 9 gives three passes of
    // 3. The minimum of 1 keeps a small radius from rounding to no blur.
    const int radius = std::max(1, int(std::lround(effect.radius / 3)));
    // Floats keep the fractions between the six passes, where bytes would round each time.
    std::vector<float> channels[4];
    for (auto& c : channels)
        c.resize(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            channels[0][i] = float(qRed(line[x]));
            channels[1][i] = float(qGreen(line[x]));
            channels[2][i] = float(qBlue(line[x]));
            channels[3][i] = float(qAlpha(line[x]));
        }
    }
    for (auto& c : channels)
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(c, w, h, radius, true);
            boxBlur(c, w, h, radius, false);
        }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const int a = std::clamp(int(std::lround(channels[3][i])), 0, 255);
            // A premultiplied colour may not exceed its alpha, which separate sums and rounding
            // could otherwise cause.
            auto value = [&](int c) { return std::clamp(int(std::lround(channels[c][i])), 0, a); };
            line[x] = qRgba(value(0), value(1), value(2), a);
        }
    }
    // The blurred image stays premultiplied, unlike the matrix's result.
    return image;
}

} // namespace platform::pictures::emfplus
