#pragma once
// The drive list and the folder list, and how a folder list follows its drive list.

#include "platform/ui/widgetcontrol.h"

#include <QString>
#include <functional>

namespace platform {

// The mounted file systems a person would pick from: the root, home and removable media.
class DriveList : public WidgetControl {
public:
    DriveList(Parent parent, QString name);
    // The chosen drive's root folder.
    QString drive() const;
    // Chooses the drive that holds `path`; raises no Change.
    void setDrive(const QString& path);
    std::function<void()> onChange;

private:
    bool m_quiet = false;
};

// The ancestors of a folder and its subfolders, like a classic directory list.
class DirList : public WidgetControl {
public:
    DirList(Parent parent, QString name);
    // No trailing "/" unless it is the root.
    QString path() const { return m_path; }
    // Raises Change at once, on every assignment. The empty text keeps the folder shown; a
    // folder that doesn't exist throws Failure and leaves the list as it was.
    void setPath(const QString&);
    std::function<void()> onChange;

private:
    void fill();
    QString m_path;
    unsigned m_fills = 0;
};

// A drive list's Change: the folder list moves to the chosen drive. A drive that can't be opened
// leaves the folder list where it was and puts the drive list back on the folder's drive.
void followDrive(DirList& folders, DriveList& drives);

} // namespace platform
