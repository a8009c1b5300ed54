#include "platform/system/folders.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {

struct FolderEnumeration::State {
    DIR* dir = nullptr;
    QByteArray folder;
};

FolderEnumeration::FolderEnumeration(const QString& folder) : m_state(std::make_unique<State>())
{
    m_state->folder = QFile::encodeName(folder);
    if (!m_state->folder.endsWith('/'))
        m_state->folder += '/';
    m_state->dir = ::opendir(m_state->folder.constData());
}

FolderEnumeration::~FolderEnumeration()
{
    if (m_state->dir)
        ::closedir(m_state->dir);
}

static bool isOrdinaryFile(const QByteArray& folder, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return true;
    case DT_LNK:
    case DT_UNKNOWN: {
        // A link counts when it leads to a regular file; stat() follows it.
        struct stat target {};
        return ::stat((folder + entry->d_name).constData(), &target) == 0 && S_ISREG(target.st_mode);
    }
    default:
        return false;
    }
}

QString FolderEnumeration::next()
{
    if (!m_state->dir)
        return {};
    while (const dirent* entry = ::readdir(m_state->dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (isOrdinaryFile(m_state->folder, entry))
            return QFile::decodeName(entry->d_name);
    }
    ::closedir(m_state->dir);
    m_state->dir = nullptr;
    return {};
}

QStringList subfolders(const QString& folder)
{
    QByteArray path = QFile::encodeName(folder);
    if (!path.endsWith('/'))
        path += '/';
    QStringList names;
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target {};
            isFolder = ::stat((path + entry->d_name).constData(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder)
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace platform
