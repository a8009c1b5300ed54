#include "platform/pictures/memoryroom.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace platform::pictures {

namespace {

constexpr qint64 MaxBudget = qint64(1) << 30;
// cgroup v1 writes "no limit" as the largest page-aligned 63-bit number.
constexpr qint64 NoLimitAbove = qint64(1) << 60;

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Their files are a few lines; they say they are empty, so they are read until their end.
    return file.readAll();
}

std::optional<qint64> number(const QByteArray& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

// The value of `key` in a file of "key value" lines (memory.stat, /proc/self/status).
std::optional<qint64> keyed(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && (fields[0] == key || fields[0] == key + ':'))
            return number(fields[1]);
    }
    return std::nullopt;
}

struct Mount {
    QString point; // where it is mounted, under the root
    QString groupRoot; // the group its top folder is
};

// The mount of the cgroup2 hierarchy, or of the v1 hierarchy that has the memory controller.
std::optional<Mount> groupMount(const QString& root, bool version2)
{
    for (const QByteArray& line : readSmallFile(root + QStringLiteral("/proc/self/mountinfo")).split('\n')) {
        // id parent major:minor root point options [optional fields] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 5 || dash + 3 >= fields.size())
            continue;
        const QByteArray& type = fields[dash + 1];
        const bool fits
            = version2 ? type == "cgroup2" : type == "cgroup" && fields[dash + 3].split(',').contains("memory");
        if (fits)
            return Mount{root + QString::fromUtf8(fields[4]), QString::fromUtf8(fields[3])};
    }
    return std::nullopt;
}

// The process's group in the hierarchy: v2's line "0::/path", or v1's whose controllers include memory.
std::optional<QString> groupPath(const QString& root, bool version2)
{
    for (const QByteArray& line : readSmallFile(root + QStringLiteral("/proc/self/cgroup")).split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() < 3)
            continue;
        const bool fits = version2 ? fields[0] == "0" && fields[1].isEmpty() : fields[1].split(',').contains("memory");
        if (fits)
            return QString::fromUtf8(line.mid(fields[0].size() + fields[1].size() + 2));
    }
    return std::nullopt;
}

// Limit less use, for the group's folder and each one above it up to the hierarchy's top; the
// inactive file cache is not counted as use, as the kernel takes it back before it fails a charge.
std::optional<qint64> groupRoom(const QString& root, bool version2)
{
    const std::optional<Mount> mount = groupMount(root, version2);
    const std::optional<QString> path = groupPath(root, version2);
    if (!mount || !path)
        return std::nullopt;
    QString relative = *path;
    if (mount->groupRoot != QLatin1String("/") && relative.startsWith(mount->groupRoot))
        relative = relative.mid(mount->groupRoot.size());
    QString folder = QDir::cleanPath(mount->point + u'/' + relative);
    const QString top = QDir::cleanPath(mount->point);
    const QString limitFile = version2 ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes");
    const QString useFile = version2 ? QStringLiteral("/memory.current") : QStringLiteral("/memory.usage_in_bytes");
    const QByteArray inactive = version2 ? "inactive_file" : "total_inactive_file";
    std::optional<qint64> tightest;
    for (;;) {
        const std::optional<qint64> limit = number(readSmallFile(folder + limitFile));
        if (limit && *limit < NoLimitAbove) {
            const qint64 used = number(readSmallFile(folder + useFile)).value_or(0);
            const qint64 cache = keyed(readSmallFile(folder + QStringLiteral("/memory.stat")), inactive).value_or(0);
            const qint64 room = std::max<qint64>(0, *limit - std::max<qint64>(0, used - cache));
            tightest = std::min(tightest.value_or(room), room);
        }
        if (folder == top || !folder.startsWith(top))
            break;
        folder = QDir::cleanPath(folder + QStringLiteral("/.."));
    }
    return tightest;
}

// The resource limit less what /proc/self/status says is used of it (in kB there).
std::optional<qint64> limitRoom(int resource, const QByteArray& statusText, const QByteArray& key)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    const qint64 used = keyed(statusText, key).value_or(0) * 1024;
    return std::max<qint64>(0, qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(NoLimitAbove))) - used);
}

} // namespace

MemoryRoom currentMemoryRoom(const QString& root)
{
    MemoryRoom room;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    room.machine = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : qint64(2) << 30;
    room.group = groupRoom(root, true);
    if (!room.group)
        room.group = groupRoom(root, false);
    const QByteArray status = readSmallFile(root + QStringLiteral("/proc/self/status"));
    room.addressSpace = limitRoom(RLIMIT_AS, status, "VmSize");
    room.data = limitRoom(RLIMIT_DATA, status, "VmData");
    return room;
}

qint64 helperBudgetIn(const MemoryRoom& room)
{
    MemoryRoom shared = room;
    shared.addressSpace.reset();
    shared.data.reset();
    return decodeBudgetIn(shared);
}

qint64 decodeBudgetIn(const MemoryRoom& room)
{
    // An eighth of a machine shared with everything else. Of a limit that is the process's (or its
    // group's) alone, half: the rest is for what decoding does not count, the pixels kept for the
    // thumbnails and the viewer, the window's own, the threads' stacks, the allocator's slack.
    qint64 budget = std::min<qint64>(room.machine / 8, MaxBudget);
    for (const std::optional<qint64>& limited : {room.group, room.addressSpace, room.data})
        if (limited)
            budget = std::min(budget, *limited / 2);
    return std::max<qint64>(budget, 0);
}

} // namespace platform::pictures
