#pragma once
// Copying a file so that no failure ever loses what the destination held.

#include <QByteArray>
#include <QString>

namespace platform {

enum class CopyOutcome { Copied, SameFile };

// Copies the file `source` names over `destination`, replacing a file there. The source is found
// ignoring letter case where the exact name doesn't exist. The copy is written to a file beside the
// destination and renamed over it once whole, so on any failure the destination keeps what it held
// and nothing else is left in its folder. Where the file system allows, that file has no name until
// then, so even a kill leaves nothing behind; elsewhere its name is hidden. When both name one file
// (after resolving case and links) nothing is written. Throws Failure saying what failed and why; a
// read-only destination is refused.
CopyOutcome copyFile(const QString& source, const QString& destination);

// The same for a source named exactly, in the file system's own bytes (a name from a folder
// enumeration): no lookup ignoring case, so it copies that file even when another name differs from it
// only in case. Messages name it as `shownSource`.
CopyOutcome copyFile(const QByteArray& nativeSource, const QString& shownSource, const QString& destination);

} // namespace platform
