#include "platform/system/files.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace platform {
namespace {

struct FolderIndex {
    timespec modified{};
    QHash<QString, QByteArray> byUpperName; // first entry of the listing wins
};

struct FolderCache {
    QMutex mutex;
    QHash<QByteArray, std::shared_ptr<const FolderIndex>> folders;
};

FolderCache& folderCache()
{
    static FolderCache cache;
    return cache;
}

constexpr qsizetype MaxCachedFolders = 64;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::shared_ptr<const FolderIndex> listFolder(const QByteArray& folder, const timespec& modified)
{
    auto index = std::make_shared<FolderIndex>();
    index->modified = modified;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return index;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString upper = QFile::decodeName(name).toUpper();
        if (!index->byUpperName.contains(upper))
            index->byUpperName.insert(upper, name);
    }
    ::closedir(dir);
    return index;
}

// The index of `folder` as it is now: the kept one while the folder's modification time is unchanged.
std::shared_ptr<const FolderIndex> folderIndex(const QByteArray& folder)
{
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    FolderCache& cache = folderCache();
    {
        QMutexLocker lock(&cache.mutex);
        const auto kept = cache.folders.value(folder);
        if (kept && sameTime(kept->modified, info.st_mtim))
            return kept;
    }
    // Listed outside the lock, so a large folder doesn't hold up lookups elsewhere.
    auto fresh = listFolder(folder, info.st_mtim);
    QMutexLocker lock(&cache.mutex);
    if (cache.folders.size() >= MaxCachedFolders && !cache.folders.contains(folder))
        cache.folders.clear();
    cache.folders.insert(folder, fresh);
    return fresh;
}

bool exists(const QByteArray& nativePath)
{
    struct stat info {};
    return ::stat(nativePath.constData(), &info) == 0;
}

} // namespace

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
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const auto index = folderIndex(QFile::encodeName(folder));
    if (!index)
        return std::nullopt;
    const auto found = index->byUpperName.constFind(name.toUpper());
    if (found == index->byUpperName.constEnd())
        return std::nullopt;
    QByteArray result = QFile::encodeName(folder);
    if (!result.endsWith('/'))
        result += '/';
    result += found.value();
    // The index may be stale by a change within the file system's time resolution.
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

} // namespace platform
