#pragma once
// File names: the bytes that open a file, and finding a file by a name whose letter case may differ
// from the name on disk.

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The file `name` inside `folder` (which ends in "/"), as the bytes to hand the operating system.
// `name` is in the file system's own bytes, as a folder enumeration gives it.
QByteArray nativeFilePath(const QString& folder, const QByteArray& name);

// The existing file or folder that `path` names: its last component matched exactly first, otherwise
// the first entry of its folder whose upper-cased name matches (so "STRASSE.GIF" finds "straße.gif").
// Nothing when none matches. For names a person typed; a name from a folder enumeration opens as it
// is. Reads the folder at every call and keeps nothing.
std::optional<QString> findFileIgnoringCase(const QString& path);

// The same, as the bytes to hand the operating system: this one also opens a name that is not valid
// UTF-8, which no QString can carry back to the file system.
std::optional<QByteArray> findNativeFileIgnoringCase(const QString& path);

} // namespace platform
