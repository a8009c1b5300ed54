#pragma once
// Finding files by a name whose letter case may differ from the name on disk.

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The existing file or folder that `path` names: its last component matched exactly first, otherwise
// among the entries of its folder by upper-cased comparison (so "STRASSE.GIF" finds "straße.gif").
// Nothing when none matches. Thread-safe; a folder's upper-cased index is kept and rebuilt only when
// the folder's modification time changes.
std::optional<QString> findFileIgnoringCase(const QString& path);

// The same, as the bytes to hand the operating system: this one also opens a name that is not valid
// UTF-8, which no QString can carry back to the file system.
std::optional<QByteArray> findNativeFileIgnoringCase(const QString& path);

} // namespace platform
