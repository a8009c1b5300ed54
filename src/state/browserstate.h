#pragma once
// What the browser's windows share about the folder being shown. Plain values, no behaviour.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace state {

inline constexpr int ThumbnailsPerPage = 42;

struct BrowserState {
    // Upper-cased picture names in enumeration order, then an empty end marker and one more empty
    // entry: indices 0 .. FileCount. Nothing before the first scan.
    std::optional<QStringList> FileList;
    // Beside each FileList entry, the name as the folder enumeration returned it, in the file
    // system's own bytes; empty where FileList is. Pictures open by it, so two names that differ
    // only in letter case each open their own file. Replaced with FileList.
    QList<QByteArray> DiskNames;
    // The folder being shown, ending in exactly one "/".
    QString CurrentFolder;
    // Counters are 32-bit: a folder may hold more pictures than 16 bits can count.
    int FileCount = 0;
    int PageCount = 0;
    int CurrentPage = 0;
    int PageFirst = 0;
    int PageLast = 0;
    // True exactly while a slide-show viewer is open.
    bool SlideShowOn = false;
};

} // namespace state
