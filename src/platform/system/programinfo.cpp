/*
 * Gives the program's name, description and version from one constant built at the first call, and
 * the folder it runs from.
 */
#include "platform/system/programinfo.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

const ProgramInfo& programInfo()
{
    static const ProgramInfo info{
        QStringLiteral("Pixolet"),
        QStringLiteral("Pixolet is a small utility to browse your drive and View/Print Images Files"),
        PIXOLET_VERSION_MAJOR,
        PIXOLET_VERSION_MINOR,
        PIXOLET_VERSION_PATCH,
    };
    return info;
}

// Needs the application object to exist, since Qt finds the path through it.
QString programFolder()
{
    // QDir::cleanPath drops a trailing "/" but keeps the root as "/".
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

} // namespace platform
