#include "platform/system/filecopy.h"

#include "platform/system/files.h"

#include "platform/failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FileCopy", text); }

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

std::optional<struct stat> statOf(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// The exact name when it exists (a dangling link included), otherwise the folder entry whose
// upper-cased name matches.
std::optional<QByteArray> findIgnoringCase(const QString& path)
{
    const QByteArray exact = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(exact.constData(), &info) == 0)
        return exact;
    return findNativeFileIgnoringCase(path);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where the bytes of `destination` end up: the file a link leads to, so the link stays a link.
QByteArray finalTarget(const QByteArray& destination)
{
    if (char* resolved = ::realpath(destination.constData(), nullptr)) {
        QByteArray target(resolved);
        std::free(resolved);
        return target;
    }
    return destination;
}

// A new file beside `target` with a hidden name, so a scan of that folder doesn't list it.
std::pair<QByteArray, int> createTemporaryBeside(const QByteArray& target, mode_t mode)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
    const QByteArray name = target.mid(slash + 1);
    for (int attempt = 0;; ++attempt) {
        const QByteArray candidate = folder + '.' + name + ".copy-"
                                     + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return {candidate, fd};
        if (errno != EEXIST || attempt == 100) {
            const int error = errno;
            const QString where = folder.isEmpty() ? QStringLiteral(".") : QFile::decodeName(folder);
            throw Failure(tr("The copy could not be written in %1: %2.").arg(where, reason(error)));
        }
    }
}

void writeAll(int fd, const char* data, ssize_t size, const QString& destination)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw Failure(tr("The copy could not be written to %1: %2.").arg(destination, reason(errno)));
        }
        data += written;
        size -= written;
    }
}

void copyContent(int from, int to, const QString& source, const QString& destination)
{
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t read = ::read(from, buffer.data(), buffer.size());
        if (read < 0) {
            if (errno == EINTR)
                continue;
            throw Failure(tr("%1 could not be read: %2.").arg(source, reason(errno)));
        }
        if (read == 0)
            return;
        writeAll(to, buffer.data(), read, destination);
    }
}

} // namespace

CopyOutcome copyFile(const QString& source, const QString& destination)
{
    const std::optional<QByteArray> sourcePath = findIgnoringCase(source);
    if (!sourcePath)
        throw Failure(tr("%1 could not be copied: there is no such file.").arg(source));
    return copyFile(*sourcePath, source, destination);
}

CopyOutcome copyFile(const QByteArray& nativeSource, const QString& shownSource, const QString& destination)
{
    const QString& source = shownSource;
    // Not blocking, so a pipe in the file's place can't hang the copy; it is refused below.
    Descriptor from(::open(nativeSource.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (from.fd < 0) {
        if (errno == ENOENT)
            throw Failure(tr("%1 could not be copied: there is no such file.").arg(source));
        throw Failure(tr("%1 could not be copied: %2.").arg(source, reason(errno)));
    }
    struct stat sourceInfo {};
    if (::fstat(from.fd, &sourceInfo) != 0)
        throw Failure(tr("%1 could not be copied: %2.").arg(source, reason(errno)));
    if (S_ISDIR(sourceInfo.st_mode))
        throw Failure(tr("%1 could not be copied: it is a folder.").arg(source));
    if (!S_ISREG(sourceInfo.st_mode))
        throw Failure(tr("%1 could not be copied: it is not an ordinary file.").arg(source));
    ::fcntl(from.fd, F_SETFL, ::fcntl(from.fd, F_GETFL) & ~O_NONBLOCK);

    const QByteArray target = finalTarget(QFile::encodeName(destination));
    const std::optional<struct stat> existing = statOf(target);
    if (const std::optional<QByteArray> named = findIgnoringCase(destination)) {
        const std::optional<struct stat> namedInfo = statOf(*named);
        if (namedInfo && sameFile(*namedInfo, sourceInfo))
            return CopyOutcome::SameFile;
    }
    mode_t mode = 0666;
    if (existing) {
        if (S_ISDIR(existing->st_mode))
            throw Failure(tr("%1 could not be replaced: it is a folder.").arg(destination));
        if (!S_ISREG(existing->st_mode))
            throw Failure(tr("%1 could not be replaced: it is not an ordinary file.").arg(destination));
        // No write permission for anyone is read-only, even for a user who could write anyway.
        if ((existing->st_mode & 0222) == 0 || ::access(target.constData(), W_OK) != 0)
            throw Failure(tr("%1 could not be replaced: it is read-only.").arg(destination));
        mode = existing->st_mode & 07777;
    }

    const auto created = createTemporaryBeside(target, mode);
    const QByteArray& temporary = created.first;
    Descriptor to(created.second);
    auto removeTemporary = [&] { ::unlink(temporary.constData()); };
    try {
        copyContent(from.fd, to.fd, source, destination);
        if (existing) {
            // The replaced file keeps its mode, and its owner where we may give it away; a copy
            // that stays ours is no loss.
            const bool owned = ::fchown(to.fd, existing->st_uid, existing->st_gid) == 0;
            Q_UNUSED(owned)
            if (::fchmod(to.fd, mode) != 0)
                throw Failure(tr("The copy could not be written to %1: %2.").arg(destination, reason(errno)));
        }
        if (::fsync(to.fd) != 0)
            throw Failure(tr("The copy could not be written to %1: %2.").arg(destination, reason(errno)));
        const int closed = ::close(to.fd);
        to.fd = -1;
        if (closed != 0)
            throw Failure(tr("The copy could not be written to %1: %2.").arg(destination, reason(errno)));
        if (::rename(temporary.constData(), target.constData()) != 0)
            throw Failure(tr("%1 could not be replaced: %2.").arg(destination, reason(errno)));
    } catch (...) {
        removeTemporary();
        throw;
    }
    return CopyOutcome::Copied;
}

} // namespace platform
