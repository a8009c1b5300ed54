/*
 * Reads and changes text values in INI-like files by splitting a file into raw lines and touching
 * just those a write concerns. read() takes no lock: it parses, finds the key's line and decodes
 * the value. write() checks the names, then either adds to the list in m_held, which an open Batch
 * sets up, or goes straight to replace(); Batch::commit() empties that list through the same
 * replace(). The order there matters: folder, lock, leftovers, read, apply, then the new file in
 * the old one's place. encodedValue() and decodedValue() have to agree, or saved text would come
 * back changed.
 */
#include "platform/system/settingsstore.h"

#include "platform/failure.h"
#include "platform/system/replacementfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
// Another writer holding the file this long is not going to let go.
constexpr int LockTimeoutMs = 5000;

// '\r' is not a blank here, so content() has to take it off a line before the line is trimmed.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Covers '\n' and '\r', which would break a line in two if written raw, as well as the tab and
// NUL.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// The file as lines, kept byte for byte so a save changes only the line it means to.
struct Document {
    bool bom = false;
    QList<QByteArray> lines; // without '\n'; a line of a CRLF file keeps its '\r'
};

// A line without its '\r', for looking at.
QByteArray content(const QByteArray& line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// The name ends at the first ']' and what follows it is ignored. In "[ Main ]" the bracket is at
// 7, so the six characters from 1 on are taken and trimmed to "Main". A '[' without a ']' is no
// header, and keyLine() refuses such a line too, so the section before it goes on.
std::optional<QString> sectionName(const QByteArray& line)
{
    const QByteArray text = trimmedBlanks(content(line));
    if (!text.startsWith('['))
        return std::nullopt;
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return QString::fromUtf8(trimmedBlanks(text.mid(1, close - 1)));
}

struct KeyLine {
    QString key;
    QByteArray value; // as written, blanks around it dropped
    qsizetype valueStart = 0; // where the value (after the blanks that follow '=') begins in the line
};

// Gives nothing for blank lines, comments, headers, lines without '=' and lines with nothing
// before it. A key with nothing after the '=' does count, with an empty value.
std::optional<KeyLine> keyLine(const QByteArray& line)
{
    const QByteArray text = content(line);
    const QByteArray trimmed = trimmedBlanks(text);
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#') || trimmed.startsWith('['))
        return std::nullopt;
    // Searched in the untrimmed text, so that valueStart is an offset into the line itself. For
    // "size = 10" the '=' is at 5 and valueStart moves from 6 to 7; apply() keeps those first
    // seven characters, and with them the spacing as it was typed.
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    KeyLine result;
    result.key = QString::fromUtf8(trimmedBlanks(text.left(equals)));
    if (result.key.isEmpty())
        return std::nullopt;
    result.valueStart = equals + 1;
    while (result.valueStart < text.size() && isBlank(text[result.valueStart]))
        ++result.valueStart;
    result.value = trimmedBlanks(text.mid(result.valueStart));
    return result;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works on bytes, before the UTF-8 is decoded, so several \x escapes can make up one character:
// \xC3\xA9 becomes "é".
QByteArray unescaped(const QByteArray& quoted)
{
    QByteArray out;
    out.reserve(quoted.size());
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        // '\0' stands for "nothing follows", so a backslash at the very end is kept as text.
        const char next = i + 1 < quoted.size() ? quoted[i + 1] : '\0';
        if (c != '\\' || next == '\0') {
            out += c;
            continue;
        }
        switch (next) {
        case '\\':
            out += '\\';
            ++i;
            continue;
        case '"':
            out += '"';
            ++i;
            continue;
        case 'n':
            out += '\n';
            ++i;
            continue;
        case 'r':
            out += '\r';
            ++i;
            continue;
        case 't':
            out += '\t';
            ++i;
            continue;
        case 'x':
            // Both digits must lie inside the text, or the backslash stays as it is. \x41 gives 4
            // * 16 + 1 = 65, the letter A, and i skips the three characters after the backslash.
            if (i + 3 < quoted.size() && hexDigit(quoted[i + 2]) >= 0 && hexDigit(quoted[i + 3]) >= 0) {
                out += char(hexDigit(quoted[i + 2]) * 16 + hexDigit(quoted[i + 3]));
                i += 3;
                continue;
            }
            break;
        default:
            break;
        }
        // Not an escape: a hand-written path like "C:\Pictures" keeps its backslash.
        out += c;
    }
    return out;
}

QString decodedValue(const QByteArray& written)
{
    // The size check keeps a lone quote, which both starts and ends the text, from being taken for
    // a quoted value.
    if (written.size() >= 2 && written.startsWith('"') && written.endsWith('"'))
        return QString::fromUtf8(unescaped(written.mid(1, written.size() - 2)));
    return QString::fromUtf8(written);
}

// Mirrors what reading does to a plain value: keyLine() drops the blanks around it and
// decodedValue() takes off a pair of quotes. A value either of them would alter, or one with a
// control character, needs quoting. A backslash alone doesn't, as escapes count only inside
// quotes.
bool readsBackPlain(const QString& value)
{
    if (value.isEmpty())
        return true;
    if (value.front() == u' ' || value.front() == u'\t' || value.back() == u' ' || value.back() == u'\t')
        return false;
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        return false;
    for (const QChar c : value) {
        if (isControl(c))
            return false;
    }
    return true;
}

// Inside the quotes each backslash is doubled, or unescaped() could take it and the next letter
// for an escape. A value of one blank followed by a\b is written as " a\\b", quotes included.
QByteArray encodedValue(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    if (readsBackPlain(value))
        return utf8;
    QByteArray out("\"");
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Where char is signed, the bytes of non-ASCII characters are negative; without the
            // first test they would pass for control characters. The code is padded to two digits
            // because unescaped() wants exactly two: 1 becomes \x01.
            if ((c >= 0 && c < 0x20) || c == 0x7F)
                out += "\\x" + QByteArray::number(int(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out + '"';
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key lives in the document, or where it would go.
struct Place {
    qsizetype valueLine = -1; // the line holding the key
    qsizetype sectionEnd = -1; // after the section's last key line, when the section exists
};

// Looks through every section of that name, so a key in a later one is still found, while
// sectionEnd stays with the first. When valueLine is set it decides, and sectionEnd may be set or
// not.
Place find(const Document& doc, const QString& section, const QString& key)
{
    Place place;
    bool inSection = false;
    bool firstSection = false; // new keys go into the first section of that name
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const QByteArray& line = doc.lines[i];
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            firstSection = inSection && place.sectionEnd < 0;
            if (firstSection)
                place.sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (const auto entry = keyLine(line)) {
            if (sameName(entry->key, key)) {
                place.valueLine = i;
                return place;
            }
            if (firstSection)
                place.sectionEnd = i + 1;
        }
    }
    return place;
}

Document parse(QByteArray bytes)
{
    Document doc;
    // The mark has to come off first: a header on the first line would otherwise not start with
    // '[' and its section would not be found.
    if (bytes.startsWith(Bom)) {
        doc.bom = true;
        bytes.remove(0, Bom.size());
    }
    if (bytes.isEmpty())
        return doc;
    // Without this, split() would give an empty last line and each save would add one more.
    // "a\nb\n" gives two lines; a file whose last line lacks the '\n' gets one when serialized()
    // writes it.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    doc.lines = bytes.split('\n');
    return doc;
}

QByteArray serialized(const Document& doc)
{
    QByteArray out = doc.bom ? Bom : QByteArray();
    for (const QByteArray& line : doc.lines)
        out += line + '\n';
    return out;
}

// The line ending new lines take: the file's own.
QByteArray lineEnd(const Document& doc)
{
    // The first line speaks for the whole file; an empty document gets plain '\n' endings.
    return !doc.lines.isEmpty() && doc.lines.front().endsWith('\r') ? QByteArray("\r") : QByteArray();
}

// The name becomes both a folder and a file name in filePath(). A '/' or ".." would lead out of
// the application's own folder, and a NUL would cut the path short in the system calls.
bool validApplication(const QString& application)
{
    return !application.isEmpty() && application != u"." && application != u".." && !application.contains(u'/')
        && !application.contains(QChar(0));
}

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

bool untrimmed(const QString& text)
{
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// Refuses names that would not read back as written: outer blanks are trimmed, a section name ends
// at its first ']', a key at its first '=', and a line starting with '[', ';' or '#' is no key
// line. read() needs no such check for sections and keys, as such a name just finds nothing.
void checkNames(const QString& application, const QString& section, const QString& key)
{
    if (!validApplication(application))
        throw Failure(QStringLiteral("\"%1\" can't be used as an application name in the settings.").arg(application));
    if (section.isEmpty() || untrimmed(section) || section.contains(u']') || hasControl(section))
        throw Failure(QStringLiteral("\"%1\" can't be used as a section name in the settings.").arg(section));
    if (key.isEmpty() || untrimmed(key) || key.contains(u'=') || hasControl(key) || key.startsWith(u'[')
        || key.startsWith(u';') || key.startsWith(u'#'))
        throw Failure(QStringLiteral("\"%1\" can't be used as a key name in the settings.").arg(key));
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void makeFolder(const QString& folder)
{
    std::error_code error;
    // A folder that exists already is no error here.
    std::filesystem::create_directories(fsPath(folder), error);
    if (error)
        throw Failure(QStringLiteral("Can't create the folder %1: %2.")
                          .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(error.message())));
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void cantWrite(const QString& shownPath, int error)
{
    throw Failure(QStringLiteral("Can't write %1: %2.").arg(shownPath, reason(error)));
}

// Inode numbers are unique only within one file system, so the device has to match too.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Held while a file is read, changed and replaced, so a concurrent writer's keys are not lost: an
// exclusive flock on <file>.lock, which goes away again with the lock. It writes nothing, so a full
// disk or a read-only file system shows up as what it is where the file is written.
class WriteLock {
public:
    // flock belongs to the opened file, not to the process, so two stores in one program keep each
    // other out as well. For the same reason, taking a second lock on the same file while holding
    // one would wait until the deadline and then throw.
    WriteLock(const QByteArray& file, const QString& shownPath) : m_path(file + ".lock")
    {
        const QDeadlineTimer deadline(LockTimeoutMs);
        for (;;) {
            m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m_fd < 0)
                cantWrite(shownPath, errno);
            // Asks without waiting, since a blocking flock would know no deadline.
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                // A holder that let go removed the file: a lock on what it had open locks nothing.
                struct stat held {
                }, named{};
                if (::fstat(m_fd, &held) == 0 && ::stat(m_path.constData(), &named) == 0 && sameFile(held, named))
                    return;
            } else if (errno != EWOULDBLOCK) {
                // Saved first, as close() may change errno. The descriptor is closed by hand
                // because a constructor that throws gets no destructor call.
                const int error = errno;
                ::close(m_fd);
                cantWrite(shownPath, error);
            }
            ::close(m_fd);
            // The next round opens the path again, as the name may by then belong to a new file.
            // The deadline is looked at only after a try, so there is always at least one.
            m_fd = -1;
            if (deadline.hasExpired())
                throw Failure(QStringLiteral("Another program is using %1.").arg(shownPath));
            QThread::msleep(10);
        }
    }
    // Removes the name while the lock is still held. The other way round, another writer could
    // take the lock and pass its check in between, and this would then delete the file it relies
    // on. A writer waiting on the removed file notices the mismatch and opens a new one.
    ~WriteLock()
    {
        ::unlink(m_path.constData());
        ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    QByteArray m_path;
    int m_fd = -1;
};

// Six random letters of both cases, as a save killed in an earlier run left them after the file's
// name; a word such as "backup" that a person gave a copy of the file is none.
bool isLeftoverTail(const QByteArray& tail)
{
    // The character tests of <cctype> are undefined for negative values, which the bytes of
    // non-ASCII names can be.
    const auto ascii = [](char c) { return static_cast<unsigned char>(c); };
    return tail.size() == 6 && std::all_of(tail.begin(), tail.end(), [&](char c) { return std::isalpha(ascii(c)); })
        && std::any_of(tail.begin(), tail.end(), [&](char c) { return std::isupper(ascii(c)); })
        && std::any_of(tail.begin(), tail.end(), [&](char c) { return std::islower(ascii(c)); });
}

// Called under the write lock, when no save of ours is under way.
void removeLeftovers(const QByteArray& folder, const QByteArray& fileName)
{
    // The same prefix that replace() gives its ReplacementFile; the two must stay alike for
    // leftovers to be found. The lock file shares it, but its tail "lock" has four letters, not
    // six.
    const QByteArray prefix = fileName + '.';
    DIR* dir = ::opendir(folder.constData());
    // Tidying up is optional: a folder that can't be listed doesn't stop the save.
    if (!dir)
        return;
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || !isLeftoverTail(name.mid(prefix.size())))
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat info { };
        // lstat doesn't follow links, so links and folders are left alone, as are files of other
        // users.
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

// Changes or adds exactly one entry. A value that exists is replaced where it stands, a new key
// joins its section, and a new section goes to the end of the file.
void apply(Document& doc, const QString& section, const QString& key, const QString& value)
{
    const Place place = find(doc, section, key);
    const QByteArray encoded = encodedValue(value);
    if (place.valueLine >= 0) {
        QByteArray& line = doc.lines[place.valueLine];
        // Taken from this very line, not from lineEnd(), so a file of mixed endings keeps its mix.
        const QByteArray end = line.endsWith('\r') ? QByteArray("\r") : QByteArray();
        // find() gives only lines that keyLine() accepts, so its result can be used unchecked.
        line = line.left(keyLine(line)->valueStart) + encoded + end;
        return;
    }
    const QByteArray end = lineEnd(doc);
    const QByteArray entry = key.toUtf8() + '=' + encoded + end;
    if (place.sectionEnd >= 0) {
        doc.lines.insert(place.sectionEnd, entry);
    } else {
        // Sets the new section apart by a blank line, unless the file is empty or ends in one
        // already.
        if (!doc.lines.isEmpty() && !trimmedBlanks(content(doc.lines.back())).isEmpty())
            doc.lines.append(end);
        doc.lines.append('[' + section.toUtf8() + ']' + end);
        doc.lines.append(entry);
    }
}

} // namespace

SettingsStore::SettingsStore(QString folder) : m_folder(std::move(folder)) { }

QString SettingsStore::defaultFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative paths in XDG variables are to be ignored.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString SettingsStore::filePath(const QString& application) const
{
    return m_folder + u'/' + application + u'/' + application + QStringLiteral(".ini");
}

// Sees only what is in the file: a write held by an open batch doesn't show until its commit. No
// lock is needed, since a save puts a whole new file under the name and this one goes on reading
// the file it opened.
QString SettingsStore::read(const QString& application, const QString& section, const QString& key,
                            const QString& defaultText) const
{
    if (!validApplication(application))
        return defaultText;
    QFile file(filePath(application));
    if (!file.open(QIODevice::ReadOnly))
        return defaultText;
    const Document doc = parse(file.readAll());
    // readAll() returns what it got before an error, so without this a key past that point would
    // look missing or its value cut short.
    if (file.error() != QFileDevice::NoError)
        return defaultText;
    const Place place = find(doc, section, key);
    if (place.valueLine < 0)
        return defaultText;
    return decodedValue(keyLine(doc.lines[place.valueLine])->value);
}

// Names are checked before the write is held, so a bad one throws here, at the call that made it,
// and not at commit().
void SettingsStore::write(const QString& application, const QString& section, const QString& key, const QString& value)
{
    checkNames(application, section, key);
    if (m_held) {
        m_held->push_back({application, section, key, value});
        return;
    }
    replace(application, {{application, section, key, value}});
}

// All writes must be for `application`, as the name in each Write isn't looked at here.
void SettingsStore::replace(const QString& application, const std::vector<Write>& writes)
{
    const QString path = filePath(application);
    const QString shownPath = QDir::toNativeSeparators(path);
    const QString folder = QFileInfo(path).path();
    // Comes before the lock, whose file lies in this folder.
    makeFolder(folder);
    const QByteArray nativePath = QFile::encodeName(path);

    // Declared before the ReplacementFile and so destroyed after it: when a step fails, the
    // temporary file is gone before the next writer gets in.
    const WriteLock lock(nativePath, shownPath);
    removeLeftovers(QFile::encodeName(folder), QFile::encodeName(QFileInfo(path).fileName()));

    Document doc;
    mode_t mode = 0666;
    QFile existing(path);
    // With no file yet, the document stays empty and apply() builds it from nothing.
    if (existing.exists()) {
        // Never replace a file whose other contents we couldn't keep.
        if (!existing.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Can't read %1: %2.").arg(shownPath, existing.errorString()));
        doc = parse(existing.readAll());
        if (existing.error() != QFileDevice::NoError)
            throw Failure(QStringLiteral("Can't read %1: %2.").arg(shownPath, existing.errorString()));
        struct stat info { };
        if (::fstat(existing.handle(), &info) == 0)
            mode = info.st_mode & 07777;
        existing.close();
    }
    // Each write sees the result of those before it, so of two writes to one key the later wins
    // and the key still takes one line.
    for (const Write& write : writes)
        apply(doc, write.section, write.key, write.value);

    // The new file keeps the old one's permissions; a kill leaves the old file as it was.
    ReplacementFile file(nativePath, nativePath + '.');
    if (const int error = file.create(mode))
        cantWrite(shownPath, error);
    if (::fchmod(file.fd(), mode) != 0)
        cantWrite(shownPath, errno);
    const QByteArray bytes = serialized(doc);
    if (const int error = file.writeAll(bytes.constData(), bytes.size()))
        cantWrite(shownPath, error);
    if (const int error = file.sync())
        cantWrite(shownPath, error);
    if (const int error = file.commit())
        cantWrite(shownPath, error);
}

// An engaged m_held, even an empty one, is what makes write() hold back. Batches on one store must
// not overlap: a second one starts the list afresh, and the first to end stops the holding for
// both.
SettingsStore::Batch::Batch(SettingsStore& store) : m_store(store)
{
    m_store.m_held.emplace();
}

// Drops what was not committed; after commit() the list is gone already and this does nothing.
SettingsStore::Batch::~Batch()
{
    m_store.m_held.reset();
}

void SettingsStore::Batch::commit()
{
    // The list is taken out and the holding ended before any file is touched, so the store writes
    // directly again even if replace() throws. A batch can be committed once: with no list there,
    // value() throws std::bad_optional_access.
    std::vector<Write> held = std::move(m_store.m_held.value());
    m_store.m_held.reset();
    // One replace per file, each with every write held for it, in the order they were made.
    while (!held.empty()) {
        // A copy, because the write it comes from is moved away below.
        const QString application = held.front().application;
        // For writes to A, B and A, the first round saves both of A's and leaves B's for the
        // second. The front one always matches its own name, so each round shortens the list and
        // the loop ends.
        std::vector<Write> forFile, rest;
        for (Write& write : held)
            (write.application == application ? forFile : rest).push_back(std::move(write));
        m_store.replace(application, forFile);
        held = std::move(rest);
    }
}

} // namespace platform
