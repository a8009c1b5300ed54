#include "platform/system/files.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {
namespace {

bool exists(const QByteArray& nativePath)
{
    struct stat info {};
    return ::stat(nativePath.constData(), &info) == 0;
}

// The first entry of `folder` whose name, upper-cased, is `upperName`.
std::optional<QByteArray> entryByUpperName(const QByteArray& folder, const QString& upperName)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    std::optional<QByteArray> found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (QFile::decodeName(name).toUpper() == upperName) {
            found = name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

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
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    QByteArray result = QFile::encodeName(folder);
    const auto found = entryByUpperName(result, name.toUpper());
    if (!found)
        return std::nullopt;
    if (!result.endsWith('/'))
        result += '/';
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

} // namespace platform
