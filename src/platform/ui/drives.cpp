/*
 * Decides which mounts to offer as drives and does the path arithmetic for the lists, working on
 * the text of paths without checking that a folder exists.
 */
#include "platform/ui/drives.h"

#include <QFileInfo>

namespace platform {

bool countsAsDrive(const QString& fileSystemType, const QString& mountPoint, const QString& device)
{
    static const QStringList virtualTypes
        = {"proc",       "sysfs",  "cgroup",     "cgroup2",     "devtmpfs",       "devpts",  "tmpfs",
           "securityfs", "pstore", "debugfs",    "tracefs",     "configfs",       "fusectl", "mqueue",
           "hugetlbfs",  "bpf",    "autofs",     "binfmt_misc", "efivarfs",       "overlay", "squashfs",
           "nsfs",       "ramfs",  "rpc_pipefs", "fuse.portal", "fuse.gvfsd-fuse"};
    // The type is tested before the place, so a tmpfs under /mnt is refused.
    if (virtualTypes.contains(fileSystemType))
        return false;
    if (mountPoint == QLatin1String("/"))
        return true;
    if (mountPoint.startsWith(QLatin1String("/media/")) || mountPoint.startsWith(QLatin1String("/mnt/"))
        || mountPoint.startsWith(QLatin1String("/run/media/")))
        return true;
    // /run/media/ has been accepted above, so the broader /run prefix must stay after it.
    if (mountPoint.startsWith(QLatin1String("/boot")) || mountPoint.startsWith(QLatin1String("/proc"))
        || mountPoint.startsWith(QLatin1String("/sys")) || mountPoint.startsWith(QLatin1String("/dev"))
        || mountPoint.startsWith(QLatin1String("/run")) || mountPoint.startsWith(QLatin1String("/snap")))
        return false;
    return device.startsWith(QLatin1String("/dev/"));
}

bool isWithin(const QString& path, const QString& root)
{
    // The added slash keeps /media/usb2 from counting as inside /media/usb.
    return root == QLatin1String("/") || path == root || path.startsWith(root + QLatin1Char('/'));
}

QStringList folderChain(const QString& folder)
{
    QStringList chain;
    // Walks upwards and prepends, so /home/ann gives /, /home, /home/ann. The second test ends the
    // loop for a relative path, whose parent settles at ".".
    for (QString ancestor = folder;; ancestor = QFileInfo(ancestor).path()) {
        chain.prepend(ancestor);
        if (ancestor == QLatin1String("/") || QFileInfo(ancestor).path() == ancestor)
            break;
    }
    return chain;
}

} // namespace platform
