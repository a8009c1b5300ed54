#pragma once
// Enumerating the ordinary files of a folder: regular files and links to them, hidden ones
// (names that start with ".") and every other kind left out.

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

class FolderEnumeration {
public:
    // Starts an enumeration of `folder`; a folder that can't be read enumerates nothing.
    explicit FolderEnumeration(const QString& folder);
    ~FolderEnumeration();
    FolderEnumeration(const FolderEnumeration&) = delete;
    FolderEnumeration& operator=(const FolderEnumeration&) = delete;

    // The next file name, without its folder; the empty text when there are no more.
    QString next();
    // The name next() returned last, in the file system's own bytes: the one name that opens that
    // file, also when it is no valid text or when another name differs from it only in case.
    QByteArray nativeName() const;
    // From now on only names that, upper-cased, end in one of `endings` (upper-case themselves).
    // Most names of a large folder are then passed over without being converted to text at all.
    void keepOnlyEndings(const QStringList& endings);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// The folders inside `folder` whose names don't start with ".", sorted by name ignoring case.
// Reads the folder once and looks at an entry's kind without opening it where the file system
// tells it, so a folder of 100,000 files lists its subfolders at once.
QStringList subfolders(const QString& folder);

} // namespace platform
