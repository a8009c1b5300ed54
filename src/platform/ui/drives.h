#pragma once
// The rules behind the drive and folder lists, as plain functions of paths and mount facts.

#include <QString>
#include <QStringList>

namespace platform {

// Whether a mounted file system is one a person would pick as a drive: removable media under
// /media, /mnt and /run/media, and other file systems on a device, but none of the kernel's and
// the system's own (/proc, /sys, tmpfs, cgroups, /boot, /run, /snap ...). The root and the home
// folder are drives whatever their mount.
bool countsAsDrive(const QString& fileSystemType, const QString& mountPoint, const QString& device);

// Whether `path` is `root` or lies beneath it; every path is within "/".
bool isWithin(const QString& path, const QString& root);

// The folders from the root down to `folder` itself, which is absolute and clean.
QStringList folderChain(const QString& folder);

} // namespace platform
