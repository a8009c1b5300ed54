#pragma once
// Enumerating the ordinary files of a folder: regular files and links to them, hidden ones
// (names that start with ".") and every other kind left out.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Endings that names are tested against once upper-cased (".GIF" for "*.GIF"). Upper-casing maps
// each character on its own, so a name whose last bytes are plain ASCII ends the way those bytes
// do: only other names need converting to know.
class NameEndings {
public:
    explicit NameEndings(const QStringList& upperEndings = {});
    bool isEmpty() const { return m_endings.isEmpty(); }
    // Whether the name (in the file system's own bytes), upper-cased, ends in one of them.
    bool matchUpperCased(const char* nativeName) const;

private:
    QStringList m_endings;
    std::vector<QByteArray> m_ascii;
    std::size_t m_longest = 0;
    bool m_lastByte[128] = {}; // the ASCII bytes an ending ends in, either case
};

class FolderEnumeration {
public:
    // Starts an enumeration of `folder`; a folder that can't be read enumerates nothing.
    explicit FolderEnumeration(const QString& folder);
    ~FolderEnumeration();
    FolderEnumeration(const FolderEnumeration&) = delete;
    FolderEnumeration& operator=(const FolderEnumeration&) = delete;

    // The next file name, without its folder; the empty text when there are no more.
    QString next();
    // Moves to the next file as next() does, without converting its name; false when there are no
    // more.
    bool advance();
    // The name next() or advance() moved to last, as text, and the same upper-cased.
    QString currentName() const;
    QString currentNameUpperCased() const;
    // The same name in the file system's own bytes: the one name that opens that file, also when
    // it is no valid text or when another name differs from it only in case. currentBytes() is
    // valid until the next move.
    QByteArray nativeName() const;
    const char* currentBytes() const;
    // From now on only names that, upper-cased, end in one of `endings` (upper-case themselves).
    // Most names of a large folder are then passed over without being converted to text at all.
    void keepOnlyEndings(const QStringList& endings);
    // Called for every entry read, the ones passed over included: a long run of them can't keep
    // whoever enumerates from doing something else now and then.
    void onEachEntry(std::function<void()> call);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Reading the subfolders of a folder a part at a time: a first part at once, say, and the rest of a
// large folder on a worker. One part at a time, from any thread.
class SubfolderReading {
public:
    explicit SubfolderReading(const QString& folder);
    ~SubfolderReading();
    SubfolderReading(const SubfolderReading&) = delete;
    SubfolderReading& operator=(const SubfolderReading&) = delete;

    // Reads up to `entries` more entries; true once the folder has been read to its end (or could
    // not be read), when names() holds the subfolders, sorted.
    bool read(long long entries);
    const QStringList& names() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The folders inside `folder` whose names don't start with ".", sorted by name ignoring case.
// Reads the folder once and looks at an entry's kind without opening it where the file system
// tells it, so a folder of 100,000 files lists its subfolders at once.
QStringList subfolders(const QString& folder);

} // namespace platform
