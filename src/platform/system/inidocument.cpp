/*
 * Holds a settings file as a list of raw lines and edits it in place, so lines an edit doesn't
 * touch go out as they came in. The constructor splits the bytes into m_lines and bytes() joins
 * them again. value() and setValue() both start with find(), which sorts lines through
 * sectionName() and keyLine() and gives back line indexes in a Place. decodedValue() and
 * encodedValue() translate between written and real values and must stay in step. setValue()
 * doesn't check names, so checkNames() belongs before it.
 */
#include "platform/system/inidocument.h"

#include "platform/failure.h"

namespace platform {

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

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

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// A line without its '\r', for looking at.
QByteArray content(const QByteArray& line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// Text after the first ']' is ignored: "[ View ] x" gives "View". A line with '[' but no ']' is no
// section, and keyLine() turns it down too, so the section before it stays in force.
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

// The first '=' separates, so "a=b=c" is the key "a" with the value "b=c". For "size = 5 " the key
// is "size", the value "5" and valueStart 7. That index fits the line with its '\r' too, as only
// the end is cut off.
std::optional<KeyLine> keyLine(const QByteArray& line)
{
    const QByteArray text = content(line);
    const QByteArray trimmed = trimmedBlanks(text);
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#') || trimmed.startsWith('['))
        return std::nullopt;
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

// Works on bytes, before any UTF-8 decoding, so \xHH can stand for one byte of a longer character.
// The bytes of such characters lie above 0x7F and can't be mistaken for a backslash.
QByteArray unescaped(const QByteArray& quoted)
{
    QByteArray out;
    out.reserve(quoted.size());
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        // NUL stands for "nothing follows", so a backslash at the very end is kept.
        const char next = i + 1 < quoted.size() ? quoted[i + 1] : '\0';
        if (c != '\\' || next == '\0') {
            out += c;
            continue;
        }
        // After a decoded escape, continue goes on with the loop. A break leads to the line that
        // keeps the backslash, and the character after it is then handled on its own.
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
            // Both digits must lie inside the text: \x4A gives 4 * 16 + 10 = 74, 'J', while \x4 at
            // the end stays as written.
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
    // The size check keeps a lone '"' from counting as both the opening and the closing quote.
    if (written.size() >= 2 && written.startsWith('"') && written.endsWith('"'))
        return QString::fromUtf8(unescaped(written.mid(1, written.size() - 2)));
    return QString::fromUtf8(written);
}

// Must cover what reading would change: outer blanks are trimmed, outer quotes stripped, a '\n'
// splits the line and a final '\r' passes for the line ending. Backslashes need no quoting, as
// they are decoded only between quotes.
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

QByteArray encodedValue(const QString& value)
{
    QByteArray utf8 = value.toUtf8();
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
            // Padded to two digits because unescaped() takes exactly two: byte 1 becomes \x01.
            // Where char is signed, c >= 0 keeps the bytes of non-ASCII characters out of this
            // branch.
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

// A later section of the same name is searched for the key too, but only the first one sets
// sectionEnd, so a new key goes there.
Place find(const QList<QByteArray>& lines, const QString& section, const QString& key)
{
    Place place;
    bool inSection = false;
    bool firstSection = false; // new keys go into the first section of that name
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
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
            // Only key lines move the end, so blank lines and comments after the last key stay
            // below a new one. For the lines "[a]", "x=1" and "" it is 2.
            if (firstSection)
                place.sectionEnd = i + 1;
        }
    }
    return place;
}

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

// isSpace() covers more than the space and tab that reading trims, so names are held to a stricter
// rule than values.
bool untrimmed(const QString& text)
{
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// The line ending new lines take: the file's own.
QByteArray lineEnd(const QList<QByteArray>& lines)
{
    return !lines.isEmpty() && lines.front().endsWith('\r') ? QByteArray("\r") : QByteArray();
}

} // namespace

IniDocument::IniDocument(QByteArray bytes)
{
    if (bytes.startsWith(Bom)) {
        m_bom = true;
        bytes.remove(0, Bom.size());
    }
    if (bytes.isEmpty())
        return;
    // The last '\n' ends a line and doesn't begin another. Without this, "a\n" would become "a"
    // and an empty line, and bytes() would write one line too many.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    m_lines = bytes.split('\n');
}

QByteArray IniDocument::bytes() const
{
    QByteArray out = m_bom ? Bom : QByteArray();
    // A last line that came without '\n' gains one here.
    for (const QByteArray& line : m_lines)
        out += line + '\n';
    return out;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const Place place = find(m_lines, section, key);
    if (place.valueLine < 0)
        return std::nullopt;
    // keyLine() has a result here, since find() chose the line by it.
    return decodedValue(keyLine(m_lines[place.valueLine])->value);
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    const Place place = find(m_lines, section, key);
    const QByteArray encoded = encodedValue(value);
    if (place.valueLine >= 0) {
        QByteArray& line = m_lines[place.valueLine];
        const QByteArray end = line.endsWith('\r') ? QByteArray("\r") : QByteArray();
        // The key's spelling and the spacing before the value stay: setting 7 in "Size = 5" gives
        // "Size = 7". Blanks after the old value go, and the line keeps its own ending, whatever
        // the first line has.
        line = line.left(keyLine(line)->valueStart) + encoded + end;
        return;
    }
    const QByteArray end = lineEnd(m_lines);
    const QByteArray entry = key.toUtf8() + '=' + encoded + end;
    if (place.sectionEnd >= 0) {
        m_lines.insert(place.sectionEnd, entry);
    } else {
        // A blank line sets the new section off, unless the document is empty or already ends in
        // one.
        if (!m_lines.isEmpty() && !trimmedBlanks(content(m_lines.back())).isEmpty())
            m_lines.append(end);
        m_lines.append('[' + section.toUtf8() + ']' + end);
        m_lines.append(entry);
    }
}

void IniDocument::checkNames(const QString& section, const QString& key)
{
    if (section.isEmpty() || untrimmed(section) || section.contains(u']') || hasControl(section))
        throw Failure(QStringLiteral("\"%1\" can't be used as a section name in the settings.").arg(section));
    // An '=' would cut the key short, and a leading '[', ';' or '#' would make keyLine() pass over
    // the line.
    if (key.isEmpty() || untrimmed(key) || key.contains(u'=') || hasControl(key) || key.startsWith(u'[')
        || key.startsWith(u';') || key.startsWith(u'#'))
        throw Failure(QStringLiteral("\"%1\" can't be used as a key name in the settings.").arg(key));
}

} // namespace platform
