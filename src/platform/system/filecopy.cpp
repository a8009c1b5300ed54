#include "platform/system/filecopy.h"

#include "platform/system/files.h"
#include "platform/system/replacementfile.h"

#include "platform/failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FileCopy", text);
}

std::optional<struct stat> statOf(const QByteArray& path)
{
    struct stat info { };
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// The exact name when it exists (a dangling link included), otherwise the folder entry whose
// upper-cased name matches.
std::optional<QByteArray> findIgnoringCase(const QString& path)
{
    const QByteArray exact = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(exact.constData(), &info) == 0)
        return exact;
    return findNativeFileIgnoringCase(path);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

// Where the copy is written until it is whole: unnamed, or where the file system has no unnamed
// files, under a hidden name, so a scan of that folder doesn't list it.
QByteArray temporaryPrefix(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1) + ".copy-";
}

QString folderOf(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return slash >= 0 ? QFile::decodeName(target.left(slash + 1)) : QStringLiteral(".");
}

void copyContent(int from, ReplacementFile& to, const QString& source, const QString& destination)
{
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t read = ::read(from, buffer.data(), buffer.size());
        if (read < 0) {
            if (errno == EINTR)
                continue;
            throw Failure(tr("%1 could not be read: %2.").arg(source, errorText(errno)));
        }
        if (read == 0)
            return;
        if (const int error = to.writeAll(buffer.data(), read))
            throw Failure(tr("The copy could not be written to %1: %2.").arg(destination, errorText(error)));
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
    const OrdinaryFile from = openOrdinaryFile(nativeSource);
    switch (from.problem) {
    case OpenProblem::None:
        break;
    case OpenProblem::Missing:
        throw Failure(tr("%1 could not be copied: there is no such file.").arg(source));
    case OpenProblem::Unopened:
        throw Failure(tr("%1 could not be copied: %2.").arg(source, errorText(from.error)));
    case OpenProblem::Folder:
        throw Failure(tr("%1 could not be copied: it is a folder.").arg(source));
    case OpenProblem::NotOrdinary:
        throw Failure(tr("%1 could not be copied: it is not an ordinary file.").arg(source));
    }
    const struct stat& sourceInfo = from.info;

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

    // Unnamed until it is whole: a copy killed half-way leaves nothing in the folder.
    ReplacementFile to(target, temporaryPrefix(target));
    if (const int error = to.create(mode))
        throw Failure(tr("The copy could not be written in %1: %2.").arg(folderOf(target), errorText(error)));
    copyContent(from.fd.get(), to, source, destination);
    if (existing) {
        // The replaced file keeps its mode, and its owner where we may give it away; a copy that
        // stays ours is no loss.
        const bool owned = ::fchown(to.fd(), existing->st_uid, existing->st_gid) == 0;
        Q_UNUSED(owned)
        if (::fchmod(to.fd(), mode) != 0)
            throw Failure(tr("The copy could not be written to %1: %2.").arg(destination, errorText(errno)));
    }
    if (const int error = to.sync())
        throw Failure(tr("The copy could not be written to %1: %2.").arg(destination, errorText(error)));
    if (const int error = to.commit())
        throw Failure(tr("%1 could not be replaced: %2.").arg(destination, errorText(error)));
    return CopyOutcome::Copied;
}

} // namespace platform
