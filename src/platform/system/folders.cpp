/*
 * Lists a folder entry by entry through readdir: one reader steps through its ordinary files, the
 * other gathers its subfolders in portions and sorts them at the end. File names are filtered as
 * raw bytes first, so most rejected ones cost neither a conversion to text nor a stat(). Each
 * reader closes its stream on reaching the end and sets the pointer to null, which marks it as
 * finished and keeps the destructor from closing it again. The file reader holds only a pointer to
 * the current name, so every move invalidates it.
 */
#include "platform/system/folders.h"

#include "platform/system/files.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace platform {

// Prepares the cheap tests: ".GIF" alone gives a longest ending of 4 and marks "F" and "f" as
// possible last bytes.
NameEndings::NameEndings(const QStringList& upperEndings) : m_endings(upperEndings)
{
    for (const QString& ending : upperEndings) {
        m_ascii.push_back(ending.toLatin1());
        m_longest = std::max(m_longest, static_cast<std::size_t>(ending.size()));
        if (const QChar last = ending.isEmpty() ? QChar() : ending.back(); last.unicode() < 128) {
            m_lastByte[last.toUpper().unicode()] = true;
            m_lastByte[last.toLower().unicode()] = true;
        } else {
            // The table covers ASCII only, so an ending with another last character lets every
            // last byte through to the full comparison.
            std::fill(std::begin(m_lastByte), std::end(m_lastByte), true);
        }
    }
}

bool NameEndings::matchUpperCased(const char* name) const
{
    const std::size_t length = std::strlen(name);
    // An ASCII last character upper-cases to the last character of the name upper-cased: most names
    // are told apart by it alone.
    if (length > 0 && static_cast<unsigned char>(name[length - 1]) < 0x80
        && !m_lastByte[static_cast<unsigned char>(name[length - 1])])
        return false;
    // Only as many bytes as the longest ending has characters need to be ASCII. With ".GIF",
    // "é.gif" (6 bytes in UTF-8) has its last 4 checked and is compared as bytes; with ".JPEG" the
    // check reaches into the "é" and the name is decoded.
    const std::size_t tail = std::min(length, m_longest);
    for (std::size_t i = length - tail; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80) {
            const QString upper = QFile::decodeName(name).toUpper();
            return std::any_of(m_endings.begin(), m_endings.end(),
                               [&](const QString& ending) { return upper.endsWith(ending); });
        }
    }
    return std::any_of(m_ascii.begin(), m_ascii.end(), [&](const QByteArray& ending) {
        const auto size = static_cast<std::size_t>(ending.size());
        // The length test comes first: for a name shorter than the ending, the pointer would lie
        // before the name's start.
        return size <= length && ::strncasecmp(name + length - size, ending.constData(), size) == 0;
    });
}

struct FolderEnumeration::State {
    DIR* dir = nullptr;
    QByteArray folder;
    NameEndings endings;
    std::function<void()> eachEntry;
    const char* current = nullptr; // the last name moved to, inside readdir's own entry
};

FolderEnumeration::FolderEnumeration(const QString& folder) : m_state(std::make_unique<State>())
{
    m_state->folder = QFile::encodeName(folder);
    // The slash lets an entry's name be appended directly when its kind has to be looked up.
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
    // Some file systems don't report the kind, so such an entry needs the same stat() as a link. A
    // link that leads nowhere fails it and is left out.
    case DT_UNKNOWN: {
        // A link counts when it leads to a regular file; stat() follows it.
        struct stat target { };
        return ::stat((folder + entry->d_name).constData(), &target) == 0 && S_ISREG(target.st_mode);
    }
    default:
        return false;
    }
}

void FolderEnumeration::keepOnlyEndings(const QStringList& endings)
{
    // Replaces the earlier endings; an empty list lets every name through again.
    m_state->endings = NameEndings(endings);
}

void FolderEnumeration::onEachEntry(std::function<void()> call)
{
    m_state->eachEntry = std::move(call);
}

bool FolderEnumeration::advance()
{
    // Cleared first, so after the last file the current name reads as empty instead of pointing
    // into a closed stream.
    m_state->current = nullptr;
    if (!m_state->dir)
        return false;
    while (const dirent* entry = nextEntry(m_state->dir)) {
        if (m_state->eachEntry)
            m_state->eachEntry();
        // This passes over "." and ".." as well as hidden files.
        if (entry->d_name[0] == '.')
            continue;
        // The name is tested before the kind, because the kind may cost a stat() and the name is
        // already in memory.
        if ((m_state->endings.isEmpty() || m_state->endings.matchUpperCased(entry->d_name))
            && isOrdinaryFile(m_state->folder, entry)) {
            m_state->current = entry->d_name;
            return true;
        }
    }
    ::closedir(m_state->dir);
    m_state->dir = nullptr;
    return false;
}

QString FolderEnumeration::next()
{
    return advance() ? currentName() : QString();
}

QString FolderEnumeration::currentName() const
{
    return m_state->current ? QFile::decodeName(m_state->current) : QString();
}

QString FolderEnumeration::currentNameUpperCased() const
{
    const char* name = m_state->current;
    if (!name)
        return {};
    const auto length = static_cast<qsizetype>(std::strlen(name));
    // An ASCII name is upper-cased as the case tables do it, without decoding it first.
    if (std::all_of(name, name + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        QString upper(length, Qt::Uninitialized);
        QChar* out = upper.data();
        for (qsizetype i = 0; i < length; ++i) {
            const char c = name[i];
            out[i] = QLatin1Char(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
        }
        return upper;
    }
    // Upper-casing can change the length, as "straße.gif" with 10 characters becomes "STRASSE.GIF"
    // with 11, so the loop above can't serve here.
    return QFile::decodeName(name).toUpper();
}

// Valid until the next readdir, which only a move calls.
const char* FolderEnumeration::currentBytes() const
{
    return m_state->current ? m_state->current : "";
}

QByteArray FolderEnumeration::nativeName() const
{
    // A copy, which unlike currentBytes() outlasts the next move.
    return m_state->current ? QByteArray(m_state->current) : QByteArray();
}

struct SubfolderReading::State {
    QByteArray path;
    DIR* dir = nullptr;
    QStringList names;
};

SubfolderReading::SubfolderReading(const QString& folder) : m_state(std::make_unique<State>())
{
    m_state->path = QFile::encodeName(folder);
    if (!m_state->path.endsWith('/'))
        m_state->path += '/';
    m_state->dir = ::opendir(m_state->path.constData());
}

SubfolderReading::~SubfolderReading()
{
    if (m_state->dir)
        ::closedir(m_state->dir);
}

// `entries` counts everything readdir gives, hidden names and files included, not the subfolders
// found. In a folder of 5 entries, "." and ".." among them, read(5) takes them all but still gives
// false; the next call meets the end, sorts and gives true.
bool SubfolderReading::read(long long entries)
{
    for (; m_state->dir && entries > 0; --entries) {
        const dirent* entry = nextEntry(m_state->dir);
        if (!entry) {
            ::closedir(m_state->dir);
            m_state->dir = nullptr;
            // Sorted once, at the end; until then names() holds the folders in the order they were
            // read.
            std::sort(m_state->names.begin(), m_state->names.end(),
                      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target { };
            // stat() follows the link, so a link to a folder is listed as a subfolder.
            isFolder = ::stat((m_state->path + entry->d_name).constData(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder)
            m_state->names << QFile::decodeName(entry->d_name);
    }
    return !m_state->dir;
}

const QStringList& SubfolderReading::names() const
{
    return m_state->names;
}

QStringList subfolders(const QString& folder)
{
    SubfolderReading reading(folder);
    // With this limit a single call reaches the end, so the names are complete and sorted without
    // looking at the result; a folder that can't be opened gives an empty list.
    reading.read(std::numeric_limits<long long>::max());
    return reading.names();
}

} // namespace platform
