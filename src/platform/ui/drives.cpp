/*
 * Sorts mounted file systems into those offered as drives and those left out, and works out the
 * folders above a path. The drive test leans on the containment test. Paths are handled as text,
 * without a look at the disk.
 */
#include "platform/ui/drives.h"

#include <QFileInfo>

#include <algorithm>

namespace platform {

bool countsAsDrive(const QString& fileSystemType, const QString& mountPoint, const QString& device)
{
    static const QStringList virtualTypes
        = {"proc",       "sysfs",  "cgroup",     "cgroup2",     "devtmpfs",       "devpts",  "tmpfs",
           "securityfs", "pstore", "debugfs",    "tracefs",     "configfs",       "fusectl", "mqueue",
           "hugetlbfs",  "bpf",    "autofs",     "binfmt_misc", "efivarfs",       "overlay", "squashfs",
           "nsfs",       "ramfs",  "rpc_pipefs", "fuse.portal", "fuse.gvfsd-fuse"};
    if (virtualTypes.contains(fileSystemType))
        return false;
    if (mountPoint == QLatin1String("/"))
        return true;
    // By whole folders: /bootstrap is not /boot.
    const auto beneath = [&](const QStringList& roots) {
        return std::any_of(roots.begin(), roots.end(), [&](const QString& root) { return isWithin(mountPoint, root); });
    };
    static const QStringList removableRoots = {"/media", "/mnt", "/run/media"};
    static const QStringList systemRoots = {"/boot", "/proc", "/sys", "/dev", "/run", "/snap"};
    // Must come before the system roots: /run/media/ann/stick also lies beneath /run and would be
    // refused there. A mount on /mnt itself goes on to the device test.
    if (beneath(removableRoots) && !removableRoots.contains(mountPoint))
        return true;
    if (beneath(systemRoots))
        return false;
    return device.startsWith(QLatin1String("/dev/"));
}

bool isWithin(const QString& path, const QString& root)
{
    // The added slash keeps /media2 out of /media. The root is a case of its own because "//"
    // would match no ordinary path.
    return root == QLatin1String("/") || path == root || path.startsWith(root + QLatin1Char('/'));
}

QStringList folderChain(const QString& folder)
{
    QStringList chain;
    // Climbs from the folder and prepends, so /home/ann gives "/", "/home", "/home/ann". A path
    // that is its own parent also ends the climb.
    for (QString ancestor = folder;; ancestor = QFileInfo(ancestor).path()) {
        chain.prepend(ancestor);
        if (ancestor == QLatin1String("/") || QFileInfo(ancestor).path() == ancestor)
            break;
    }
    return chain;
}

} // namespace platform
