#include "platform/system/settingsstore.h"

#include "platform/failure.h"
#include "platform/system/files.h"
#include "platform/system/inidocument.h"
#include "platform/system/replacementfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Another writer holding the file this long is not going to let go.
constexpr int LockTimeoutMs = 5000;
// As many links as the system follows in a path.
constexpr int MaxLinks = 40;

// The name becomes both a folder and a file name in filePath(). A '/' or ".." would lead out of
// the application's own folder, and a NUL would cut the path short in the system calls.
bool validApplication(const QString& application)
{
    return !application.isEmpty() && application != u"." && application != u".." && !application.contains(u'/')
        && !application.contains(QChar(0));
}

void checkNames(const QString& application, const QString& section, const QString& key)
{
    if (!validApplication(application))
        throw Failure(QStringLiteral("\"%1\" can't be used as an application name in the settings.").arg(application));
    IniDocument::checkNames(section, key);
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void makeFolder(const QString& folder)
{
    std::error_code error;
    // A folder that exists already is no error here.
    std::filesystem::create_directories(fsPath(folder), error);
    if (error)
        throw Failure(QStringLiteral("Can't create the folder %1: %2.")
                          .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(error.message())));
}

[[noreturn]] void cantWrite(const QString& shownPath, int error)
{
    throw Failure(QStringLiteral("Can't write %1: %2.").arg(shownPath, errorText(error)));
}

// Inode numbers are unique only within one file system, so the device has to match too.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The store's own files beside a settings file <name> have hidden names that a person gives no
// file: .<name>.lock, and .<name>.saving-<six letters> for a save written under a name of its
// own. Only these are ever removed.
QByteArray ownName(const QByteArray& file, const char* marker)
{
    const qsizetype slash = file.lastIndexOf('/');
    return file.left(slash + 1) + '.' + file.mid(slash + 1) + marker;
}

const char LockMarker[] = ".lock";
const char SavingMarker[] = ".saving-";

QByteArray folderOf(const QByteArray& file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
}

// Where a save writes: the file a chain of symbolic links leads to, which need not exist yet, so
// that a link (a dotfile manager's) stays a link and its target gets the new text.
QByteArray linkTarget(QByteArray path, const QString& shownPath)
{
    for (int hops = 0;; ++hops) {
        struct stat info { };
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        if (hops == MaxLinks)
            cantWrite(shownPath, ELOOP);
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path.constData(), target.data(), target.size());
        if (size < 0)
            cantWrite(shownPath, errno);
        if (size >= target.size())
            cantWrite(shownPath, ENAMETOOLONG);
        target.truncate(size);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
}

// Held while a file is read, changed and replaced, so a concurrent writer's keys are not lost: an
// exclusive flock on the store's lock file, which goes away again with the lock. It writes nothing,
// so a full disk or a read-only file system shows up as what it is where the file is written.
class WriteLock {
public:
    WriteLock(const QByteArray& file, const QString& shownPath) : m_path(ownName(file, LockMarker))
    {
        const QDeadlineTimer deadline(LockTimeoutMs);
        for (;;) {
            m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m_fd < 0)
                cantWrite(shownPath, errno);
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                // A holder that let go removed the file: a lock on what it had open locks nothing.
                struct stat held {
                }, named{};
                if (::fstat(m_fd, &held) == 0 && ::stat(m_path.constData(), &named) == 0 && sameFile(held, named))
                    return;
            } else if (errno != EWOULDBLOCK) {
                const int error = errno;
                ::close(m_fd);
                cantWrite(shownPath, error);
            }
            ::close(m_fd);
            m_fd = -1;
            if (deadline.hasExpired())
                throw Failure(QStringLiteral("Another program is using %1.").arg(shownPath));
            QThread::msleep(10);
        }
    }
    ~WriteLock()
    {
        ::unlink(m_path.constData());
        ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    QByteArray m_path;
    int m_fd = -1;
};

// Called under the write lock, when no save of ours is under way: what a save killed in an earlier
// run left.
void removeLeftovers(const QByteArray& file)
{
    const QByteArray folder = folderOf(file);
    const QByteArray saving = ownName(file, SavingMarker);
    const QByteArray prefix = saving.mid(saving.lastIndexOf('/') + 1);
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent* entry = nextEntry(dir)) {
        const QByteArray name(entry->d_name);
        const QByteArray tail = name.mid(prefix.size());
        if (!name.startsWith(prefix) || tail.size() != 6 || !std::all_of(tail.begin(), tail.end(), isLetter))
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat info { };
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

} // namespace

SettingsStore::SettingsStore(QString folder) : m_folder(std::move(folder)) { }

QString SettingsStore::defaultFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative paths in XDG variables are to be ignored.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString SettingsStore::filePath(const QString& application) const
{
    return m_folder + u'/' + application + u'/' + application + QStringLiteral(".ini");
}

QString SettingsStore::read(const QString& application, const QString& section, const QString& key,
                            const QString& defaultText) const
{
    if (!validApplication(application))
        return defaultText;
    QFile file(filePath(application));
    if (!file.open(QIODevice::ReadOnly))
        return defaultText;
    const IniDocument doc(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return defaultText;
    return doc.value(section, key).value_or(defaultText);
}

// Names are checked before the write is held, so a bad one throws here, at the call that made it,
// and not at commit().
void SettingsStore::write(const QString& application, const QString& section, const QString& key, const QString& value)
{
    checkNames(application, section, key);
    if (m_held) {
        m_held->push_back({application, section, key, value});
        return;
    }
    replace(application, {{application, section, key, value}});
}

void SettingsStore::replace(const QString& application, const std::vector<Write>& writes)
{
    const QString path = filePath(application);
    const QString shownPath = QDir::toNativeSeparators(path);
    makeFolder(QFileInfo(path).path());
    const QByteArray target = linkTarget(QFile::encodeName(path), shownPath);

    const WriteLock lock(target, shownPath);
    removeLeftovers(target);

    IniDocument doc;
    std::optional<mode_t> keptMode;
    QFile existing(QFile::decodeName(target));
    if (existing.exists()) {
        // Never replace a file whose other contents we couldn't keep.
        if (!existing.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Can't read %1: %2.").arg(shownPath, existing.errorString()));
        doc = IniDocument(existing.readAll());
        if (existing.error() != QFileDevice::NoError)
            throw Failure(QStringLiteral("Can't read %1: %2.").arg(shownPath, existing.errorString()));
        struct stat info { };
        if (::fstat(existing.handle(), &info) != 0)
            throw Failure(QStringLiteral("Can't read %1: %2.").arg(shownPath, errorText(errno)));
        // A file no one may write is the user's way of freezing it, even for a user who could
        // write anyway.
        if ((info.st_mode & 0222) == 0 || ::access(target.constData(), W_OK) != 0)
            throw Failure(QStringLiteral("Can't write %1: it is read-only.").arg(shownPath));
        keptMode = info.st_mode & 07777;
        existing.close();
    }
    for (const Write& write : writes)
        doc.setValue(write.section, write.key, write.value);

    // A kill leaves the old file as it was. A new file is made as any other, under the umask; one
    // that replaces a file keeps its permissions.
    ReplacementFile file(target, ownName(target, SavingMarker));
    if (const int error = file.create(keptMode.value_or(0666)))
        cantWrite(shownPath, error);
    if (keptMode && ::fchmod(file.fd(), *keptMode) != 0)
        cantWrite(shownPath, errno);
    const QByteArray bytes = doc.bytes();
    if (const int error = file.writeAll(bytes.constData(), bytes.size()))
        cantWrite(shownPath, error);
    if (const int error = file.sync())
        cantWrite(shownPath, error);
    if (const int error = file.commit())
        cantWrite(shownPath, error);
}

// An engaged m_held, even an empty one, is what makes write() hold back. Batches on one store must
// not overlap: a second one starts the list afresh, and the first to end stops the holding for
// both.
SettingsStore::Batch::Batch(SettingsStore& store) : m_store(store)
{
    m_store.m_held.emplace();
}

// Drops what was not committed; after commit() the list is gone already and this does nothing.
SettingsStore::Batch::~Batch()
{
    m_store.m_held.reset();
}

void SettingsStore::Batch::commit()
{
    // The list is taken out and the holding ended before any file is touched, so the store writes
    // directly again even if replace() throws. A batch can be committed once: with no list there,
    // value() throws std::bad_optional_access.
    std::vector<Write> held = std::move(m_store.m_held.value());
    m_store.m_held.reset();
    // One replace per file, each with every write held for it, in the order they were made.
    while (!held.empty()) {
        // A copy, because the write it comes from is moved away below.
        const QString application = held.front().application;
        // For writes to A, B and A, the first round saves both of A's and leaves B's for the
        // second. The front one always matches its own name, so each round shortens the list and
        // the loop ends.
        std::vector<Write> forFile, rest;
        for (Write& write : held)
            (write.application == application ? forFile : rest).push_back(std::move(write));
        m_store.replace(application, forFile);
        held = std::move(rest);
    }
}

} // namespace platform
