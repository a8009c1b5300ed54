#include "platform/system/folders.h"

#include <QFile>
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

} // namespace platform
