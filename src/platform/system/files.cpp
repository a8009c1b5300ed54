/*
 * Wraps the system calls for finding, opening and reading files so that a failure comes back as a
 * value instead of an exception. A lookup ignoring case tries the exact path first and reads the
 * folder only when that fails; the text form merely decodes what the byte form found. An opened
 * file travels in a move-only descriptor, so one owner at a time closes it.
 */
#include "platform/system/files.h"

#include <QFile>

#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool exists(const QByteArray& nativePath)
{
    struct stat info { };
    // stat() follows links, so a link counts as existing only when its target does.
    return ::stat(nativePath.constData(), &info) == 0;
}

// The first entry of `folder` whose name, upper-cased, is `upperName`.
std::optional<QByteArray> entryByUpperName(const QByteArray& folder, const QString& upperName)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent* entry = nextEntry(dir)) {
        // Copied, because the entry lives in the stream's own storage, which closeDir releases on
        // return.
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (QFile::decodeName(name).toUpper() == upperName)
            return name;
    }
    return std::nullopt;
}

// strerror_r comes in two forms, told apart by what they give back.
[[maybe_unused]] const char* strerrorText(int result, const char* buffer)
{
    // The POSIX form gives 0 and fills the buffer; overload resolution on the result type picks
    // the helper that fits.
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerrorText(const char* result, const char*)
{
    // The GNU form gives the text itself, which need not be in the buffer.
    return result;
}

} // namespace

const dirent* nextEntry(DIR* folder)
{
    return ::readdir(folder); // NOLINT(concurrency-mt-unsafe): one thread per stream, as said above
}

QString errorText(int error)
{
    char buffer[256] = {};
    const char* text = strerrorText(::strerror_r(error, buffer, sizeof buffer), buffer);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("error %1").arg(error);
}

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        // The source gives up the descriptor, otherwise both destructors would close the same
        // number.
        other.m_fd = -1;
    }
    return *this;
}

OrdinaryFile openOrdinaryFile(const QByteArray& nativePath)
{
    OrdinaryFile file;
    file.fd = FileDescriptor(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const int fd = file.fd.get();
    if (fd < 0) {
        // Saved at once, before another call can overwrite errno.
        file.error = errno;
        file.problem = file.error == ENOENT ? OpenProblem::Missing : OpenProblem::Unopened;
    } else if (::fstat(fd, &file.info) != 0) {
        file.error = errno;
        file.problem = OpenProblem::Unopened;
    } else if (S_ISDIR(file.info.st_mode)) {
        file.problem = OpenProblem::Folder;
    } else if (!S_ISREG(file.info.st_mode)) {
        file.problem = OpenProblem::NotOrdinary;
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return file;
    }
    // Closes what was opened but refused, so a descriptor is handed out only with
    // OpenProblem::None.
    file.fd = FileDescriptor();
    return file;
}

QByteArray nativeFilePath(const QString& folder, const QByteArray& name)
{
    return QFile::encodeName(folder) + name;
}

std::optional<QByteArray> findNativeFileIgnoringCase(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    if (exists(native))
        return native;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (name.isEmpty())
        return std::nullopt;
    // "cat.gif" is looked for in ".", "/cat.gif" in "/" and "a/cat.gif" in "a".
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    QByteArray result = QFile::encodeName(folder);
    const auto found = entryByUpperName(result, name.toUpper());
    if (!found)
        return std::nullopt;
    if (!result.endsWith('/'))
        result += '/';
    // The entry's bytes are appended as found on disk, so a name that doesn't survive decoding
    // still opens.
    result += *found;
    // A link that leads nowhere names no file.
    if (!exists(result))
        return std::nullopt;
    return result;
}

std::optional<QString> findFileIgnoringCase(const QString& path)
{
    const auto native = findNativeFileIgnoringCase(path);
    if (!native)
        return std::nullopt;
    return QFile::decodeName(*native);
}

qint64 readAt(int fd, void* into, qint64 count, qint64 at)
{
    qint64 done = 0;
    while (done < count) {
        // pread() leaves the descriptor's own position alone. With `count` 100 and `at` 40, a
        // first read of 60 bytes makes the next one ask for 40 bytes at offset 100, stored 60
        // bytes into the buffer.
        const ssize_t got = ::pread(fd, static_cast<char*>(into) + done, size_t(count - done), off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace platform
