#pragma once
// Text as WMF and EMF files give it: bytes in the code page of the font's character set, and the
// codes of symbol fonts, which say nothing about their characters unless the font is at hand. Both
// players turn them into Unicode here, so that the fonts this machine has can draw them.

#include <QByteArray>
#include <QString>

namespace platform::pictures {

// Bytes of text in the code page of a font's character set (GDI's lfCharSet): double-byte ones for
// Chinese, Japanese and Korean, the single-byte ones, and Windows' Western code page for the rest.
QString textFromCharset(const QByteArray& bytes, int charset);

// The symbol fonts whose characters are known by their codes.
enum class SymbolFont { None, Symbol, MtExtra, Wingdings };
SymbolFont symbolFontOf(const QString& family);
// The symbol font's characters in Unicode. Writers give them as single-byte codes or as the same
// codes in the private use area from U+F000; a code the font has no known character for stays as
// it is.
QString symbolText(QString text, SymbolFont font);

// Right-to-left text, and marks that join the character before them, take their order and shapes
// from the whole string: laid out one character at a time, Arabic comes out reversed and unjoined.
bool needsWholeLayout(const QString& text);

// The Unicode characters of glyph indices given without their characters, as fonts that keep the
// Macintosh order of their first glyphs (most Western TrueType fonts) number them; indices past
// that order become U+FFFD.
QString textFromStandardGlyphs(const QList<quint16>& glyphs);

} // namespace platform::pictures
