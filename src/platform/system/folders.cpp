#include "platform/system/folders.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {

struct FolderEnumeration::State {
    DIR* dir = nullptr;
    QByteArray folder;
    QStringList endings;
    std::vector<QByteArray> asciiEndings;
    std::size_t longestEnding = 0;
    const char* current = nullptr; // the last name returned, inside readdir's own entry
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

void FolderEnumeration::keepOnlyEndings(const QStringList& endings)
{
    m_state->endings = endings;
    m_state->asciiEndings.clear();
    m_state->longestEnding = 0;
    for (const QString& ending : endings) {
        m_state->asciiEndings.push_back(ending.toLatin1());
        m_state->longestEnding = std::max(m_state->longestEnding, static_cast<std::size_t>(ending.size()));
    }
}

// Upper-casing maps each character on its own, so a name whose last bytes are plain ASCII ends the
// way those bytes do; only other names need converting to know.
static bool hasEnding(const char* name, const FolderEnumeration::State& state)
{
    if (state.endings.isEmpty())
        return true;
    const std::size_t length = std::strlen(name);
    const std::size_t tail = std::min(length, state.longestEnding);
    for (std::size_t i = length - tail; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80) {
            const QString upper = QFile::decodeName(name).toUpper();
            return std::any_of(state.endings.begin(), state.endings.end(),
                               [&](const QString& ending) { return upper.endsWith(ending); });
        }
    }
    return std::any_of(state.asciiEndings.begin(), state.asciiEndings.end(), [&](const QByteArray& ending) {
        const auto size = static_cast<std::size_t>(ending.size());
        return size <= length && ::strncasecmp(name + length - size, ending.constData(), size) == 0;
    });
}

QString FolderEnumeration::next()
{
    if (!m_state->dir)
        return {};
    while (const dirent* entry = ::readdir(m_state->dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (hasEnding(entry->d_name, *m_state) && isOrdinaryFile(m_state->folder, entry)) {
            m_state->current = entry->d_name;
            return QFile::decodeName(entry->d_name);
        }
    }
    ::closedir(m_state->dir);
    m_state->dir = nullptr;
    m_state->current = nullptr;
    return {};
}

// Valid until the next readdir, which only next() calls.
QByteArray FolderEnumeration::nativeName() const
{
    return m_state->current ? QByteArray(m_state->current) : QByteArray();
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
