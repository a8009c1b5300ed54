#include "platform/system/replacementfile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int NameAttempts = 100;

// Of both cases, which tells a temporary name from a word.
QByteArray randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (;;) {
        QByteArray text(6, 'x');
        for (char& c : text)
            c = letters[QRandomGenerator::global()->bounded(52)];
        if (text.toLower() != text && text.toUpper() != text)
            return text;
    }
}

QByteArray selfPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Naming an unnamed file goes through /proc; without it the file gets a name from the start.
bool canNameUnnamedFiles()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

} // namespace

ReplacementFile::ReplacementFile(QByteArray target, QByteArray temporaryPrefix)
    : m_target(std::move(target)), m_prefix(std::move(temporaryPrefix))
{
}

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_named.isEmpty())
        ::unlink(m_named.constData());
}

QByteArray ReplacementFile::folder() const
{
    const qsizetype slash = m_target.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : m_target.left(slash);
}

int ReplacementFile::create(mode_t mode)
{
    if (canNameUnnamedFiles()) {
        m_fd = ::open(folder().constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (m_fd >= 0)
            return 0;
        // The file system (or an old kernel, which sees a folder opened for writing) has no unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    return createNamed(mode);
}

int ReplacementFile::createNamed(mode_t mode)
{
    for (int attempt = 0;; ++attempt) {
        const QByteArray candidate = m_prefix + randomLetters();
        m_fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_named = candidate;
            return 0;
        }
        if (errno != EEXIST || attempt == NameAttempts)
            return errno;
    }
}

int ReplacementFile::writeAll(const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

int ReplacementFile::linkTemporaryName()
{
    for (int attempt = 0;; ++attempt) {
        const QByteArray candidate = m_prefix + randomLetters();
        if (::linkat(AT_FDCWD, selfPath(m_fd).constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_named = candidate;
            return 0;
        }
        if (errno != EEXIST || attempt == NameAttempts)
            return errno;
    }
}

int ReplacementFile::sync()
{
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

int ReplacementFile::commit()
{
    if (const int error = sync())
        return error;
    if (m_named.isEmpty()) {
        // Where no file has the target's name yet, the new one takes it at once, with no name in between.
        if (::linkat(AT_FDCWD, selfPath(m_fd).constData(), AT_FDCWD, m_target.constData(), AT_SYMLINK_FOLLOW) == 0) {
            // Synced already: a late error of close() can't take back what is on disk.
            ::close(m_fd);
            m_fd = -1;
            m_committed = true;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
        if (const int error = linkTemporaryName())
            return error;
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        return errno;
    if (::rename(m_named.constData(), m_target.constData()) != 0)
        return errno;
    m_committed = true;
    return 0;
}

} // namespace platform
