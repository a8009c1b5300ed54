#pragma once
// A new file that takes the place of another only once it is whole.

#include <QByteArray>

#include <sys/types.h>

namespace platform {

// Written unnamed (O_TMPFILE) where the file system allows it, so a program killed while writing
// leaves nothing behind; commit() gives it the target's name in one rename, so a reader sees the old
// file or the new one, never a part. Where the file system has no unnamed files it is written under a
// temporary name, the prefix followed by six letters of both cases, which nothing but a kill leaves
// behind.
// The operations give 0 or the errno of what failed.
class ReplacementFile {
public:
    // `target` and `temporaryPrefix` are paths in the file system's bytes; the prefix names a place
    // in the target's folder.
    ReplacementFile(QByteArray target, QByteArray temporaryPrefix);
    // Without commit(), the new file is gone and the target as it was.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Makes the new file with `mode` (the umask applies).
    int create(mode_t mode);
    int fd() const { return m_fd; }
    int writeAll(const char* data, qsizetype size);
    // Puts what was written on the disk.
    int sync();
    // Syncs, and gives the file the target's name, replacing the file that had it.
    int commit();

private:
    int createNamed(mode_t mode);
    int linkTemporaryName();
    QByteArray folder() const;

    QByteArray m_target;
    QByteArray m_prefix;
    QByteArray m_named; // the temporary name the file has, if any
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace platform
