#pragma once
// The fonts a window's design names.

#include <QFont>
#include <QString>

namespace platform {

// A font that a window's design names, in points. A family the machine lacks falls back to one of
// the same metrics where one is installed, else to the desktop's sans-serif font.
QFont designFont(const QString& family, double points, bool bold = false);

} // namespace platform
