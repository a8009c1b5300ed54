#pragma once
// How much memory this process may still take: the machine's, its control group's (cgroup v2 or v1)
// and its own resource limits, each less what is already used of it.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace platform::pictures {

struct MemoryRoom {
    qint64 machine = 0; // the machine's physical memory
    std::optional<qint64> group; // the tightest limit on the control group's path less its use
    std::optional<qint64> addressSpace; // RLIMIT_AS less the process's address space
    std::optional<qint64> data; // RLIMIT_DATA less the process's data
};

// The room as the process sees it now. `root` is where /proc and /sys are found; tests give a folder
// of their own.
MemoryRoom currentMemoryRoom(const QString& root = QStringLiteral("/"));

// What all decoding in flight in this process may hold at once in that room.
qint64 decodeBudgetIn(const MemoryRoom& room);
// What all decoding in flight may hold at once, helper processes included, whose own limits are theirs:
// the machine's share and the control group's.
qint64 helperBudgetIn(const MemoryRoom& room);

} // namespace platform::pictures
