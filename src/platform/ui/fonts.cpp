#include "platform/ui/fonts.h"

#include <QStringList>

namespace platform {

namespace {

// Look-alikes with the same letter widths, so texts fit the boxes they were designed for.
void insertLookAlikes()
{
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
}

} // namespace

QFont designFont(const QString& family, double points, bool bold)
{
    static const bool lookAlikesKnown = [] {
        insertLookAlikes();
        return true;
    }();
    (void)lookAlikesKnown;
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace platform
