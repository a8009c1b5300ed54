#pragma once
// The text of one settings file, the INI-like format the settings store reads and writes.
//
// UTF-8, an optional byte-order mark, lines of
//   [section]
//   key=value
// Lines starting with ';' or '#' are comments. Section and key names match without regard to
// letter case; the first occurrence wins. A value is taken literally: commas, backslashes, ';',
// '=' and '#' inside it are plain text, and blanks around it are dropped. A value in double
// quotes keeps its blanks, and inside the quotes \\ \" \n \r \t and \xHH are escapes (any other
// backslash stays as it is). A value is written plain when it reads back so, quoted otherwise, and
// every other line keeps its bytes.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(QByteArray bytes);

    QByteArray bytes() const;

    // The value of the key in the first section of that name, if there is one.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Replaces the key's value where it is, or adds the key at the end of the section's keys,
    // adding the section at the end when there is none.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Throws platform::Failure for a section or key name that would not read back as itself.
    static void checkNames(const QString& section, const QString& key);

private:
    bool m_bom = false;
    QList<QByteArray> m_lines; // without '\n'; a line of a CRLF file keeps its '\r'
};

} // namespace platform
