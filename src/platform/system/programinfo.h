#pragma once
// What the program knows of itself: the version information and where its file lives.

#include <QString>

namespace platform {

struct ProgramInfo {
    QString productName;
    QString fileDescription;
    int versionMajor = 0;
    int versionMinor = 0;
    int versionRevision = 0;
};

const ProgramInfo& programInfo();

// The folder that holds the program file: no trailing "/" unless it is the root.
QString programFolder();

} // namespace platform
