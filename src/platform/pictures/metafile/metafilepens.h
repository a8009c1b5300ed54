#pragma once
// The dash patterns of Windows' pens, shared by the WMF and the EMF players.

#include <QList>

#include <algorithm>

namespace platform::pictures {

// The pen styles' values, the same in both formats.
enum class DashStyle { Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Alternate = 8 };

// A thin (cosmetic) pen's dashes and gaps in device pixels, whatever the mapping.
inline QList<qreal> cosmeticDashes(DashStyle style)
{
    switch (style) {
    case DashStyle::Dash:
        return {18, 6};
    case DashStyle::Dot:
        return {3, 3};
    case DashStyle::DashDot:
        return {9, 6, 3, 6};
    case DashStyle::DashDotDot:
        return {9, 3, 3, 3, 3, 3};
    case DashStyle::Alternate:
        return {1, 1};
    }
    return {};
}

// A wide (geometric) pen's dashes and gaps in pen widths. A round or square end takes its half width
// out of the dash at either end rather than adding to it, so the pattern keeps its length and a dot
// is the cap alone.
inline QList<qreal> geometricDashes(DashStyle style, bool capped)
{
    QList<qreal> dashes;
    switch (style) {
    case DashStyle::Dash:
        dashes = {3, 1};
        break;
    case DashStyle::Dot:
    case DashStyle::Alternate:
        dashes = {1, 1};
        break;
    case DashStyle::DashDot:
        dashes = {3, 1, 1, 1};
        break;
    case DashStyle::DashDotDot:
        dashes = {3, 1, 1, 1, 1, 1};
        break;
    }
    if (capped) {
        for (qsizetype i = 0; i + 1 < dashes.size(); i += 2) {
            // Qt leaves out a dash of no length, whose caps Windows still draws.
            dashes[i] = std::max(dashes[i] - 1, 1e-3);
            dashes[i + 1] += 1;
        }
    }
    return dashes;
}

// A user style's lengths as a pattern Qt repeats: an odd count swaps dashes and gaps on every repeat.
inline QList<qreal> repeatedDashes(QList<qreal> lengths)
{
    if (lengths.size() % 2)
        lengths += QList<qreal>(lengths);
    return lengths;
}

} // namespace platform::pictures
