#pragma once
// The 8-bit code pages at the program's edges. Inside, text is Unicode (QString).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace common {

// Windows-1250: everything the program writes to files or the register.
// Throws EncodingError naming the first character that has no Windows-1250 byte.
QByteArray toAnsi(const QString& text);
// The same into a buffer with room for text.size() bytes; returns the number of bytes written.
qsizetype encodeAnsiInto(QStringView text, char* out);
// The same for text that must also hold no control character (below 32, 127, or U+0080 to
// U+009F): -1, with out's
// bytes undefined, when the text holds one or a character Windows-1250 cannot hold.
qsizetype encodePrintableAnsiInto(QStringView text, char* out);
QString fromAnsi(QByteArrayView bytes);

// The first control character (C0: below 32, 127; C1: U+0080 to U+009F) of the text, described for a message
// ("NUL", "TAB", "ESC", "a(z) 7-es kódú karakter"); empty when there is none. Names and barcodes
// never hold one: a NUL cuts the text, TAB and line ends break the article file's columns.
QString controlCharacterIn(QStringView text);

// Throws what toCodePage would throw for the text, without making its bytes.
void checkCodePage(QStringView text, int codePage);

// True when every character of the text has a Windows-1250 byte.
bool fitsAnsi(QStringView text);

// Decoding by a Paradox header's code page number (1250, 852, 437, 850, 1252, 936).
// Unknown code pages decode as Windows-1250. Bytes that have no character of their own in the
// code page read as U+FFFD, never as nothing.
QString fromCodePage(QByteArrayView bytes, int codePage);
// The characters of a single-byte code page by byte, as fromCodePage decodes them (one UTF-16
// unit a byte), for decoders that fill a buffer of their own; nullptr for a multi-byte one.
const char16_t* singleByteTable(int codePage);
// The bytes of the text in that code page (unknown numbers: Windows-1250). Throws EncodingError
// naming the first character the code page cannot hold; U+FFFD is never written.
QByteArray toCodePage(QStringView text, int codePage);

} // namespace common
