#pragma once
// Copying a file so that no failure ever loses what the destination held.

#include <QString>

namespace platform {

enum class CopyOutcome { Copied, SameFile };

// Copies the file `source` names over `destination`, replacing a file there. The source is found as
// pictures are, ignoring letter case where the exact name doesn't exist. The copy is written to a
// temporary file beside the destination and renamed over it, so on any failure the destination
// keeps what it held and the temporary file is gone. When both name one file (after resolving case
// and links) nothing is written. Throws Failure saying what failed and why; a read-only destination
// is refused.
CopyOutcome copyFile(const QString& source, const QString& destination);

} // namespace platform
