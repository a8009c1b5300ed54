#pragma once
// What the browser's windows share about the folder being shown. Plain values, no behaviour.

#include <QString>
#include <QStringList>
#include <optional>

namespace state {

inline constexpr int ThumbnailsPerPage = 42;

struct BrowserState {
    // Upper-cased picture names in enumeration order, then an empty end marker and one more empty
    // entry: indices 0 .. FileCount. Nothing before the first scan.
    std::optional<QStringList> FileList;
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
