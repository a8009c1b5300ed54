#pragma once
// File names: the bytes that open a file, and finding a file by a name whose letter case may differ
// from the name on disk; opening a file to read that must be an ordinary one; reading a folder; the
// system's words for an error.

#include <QByteArray>
#include <QString>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>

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

// A file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) { }
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

// Why a file could not be opened as an ordinary file to read.
enum class OpenProblem { None, Missing, Unopened, Folder, NotOrdinary };

struct OrdinaryFile {
    FileDescriptor fd; // open (and blocking) when `problem` is None
    struct stat info { }; // when it opened
    OpenProblem problem = OpenProblem::None;
    int error = 0; // the errno, for Unopened
};

// Opens `nativePath` to read. The open doesn't block, so a named pipe in a file's place can't stall
// it, and anything but an ordinary file is refused; each caller words the problem its own way.
OrdinaryFile openOrdinaryFile(const QByteArray& nativePath);

// Reads up to `count` bytes at offset `at` into `into`, again after an interruption, until `count`
// or the end of the file. Gives the bytes read, or -1 with errno set when the read fails.
qint64 readAt(int fd, void* into, qint64 count, qint64 at);

// The next entry of an open folder, or null at its end (errno tells an end from a failure). Every
// folder stream of the program is read by one thread at a time, which is all readdir asks; its
// reentrant form readdir_r is deprecated.
const dirent* nextEntry(DIR* folder);

// The system's words for an errno value ("Permission denied"), from any thread.
QString errorText(int error);

} // namespace platform
