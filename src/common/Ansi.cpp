#include "common/Ansi.h"

#include "common/Errors.h"

#include "common/OsCodec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace common {

namespace {

const char* codecName(int codePage)
{
    switch (codePage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 1252: return "windows-1252";
    case 936: return "GBK";
    default: return "windows-1250";
    }
}

// Single-byte code pages go through a 256-entry table built once from the system converter: creating a codec per
// string costs more than a whole table walk.
struct ByteTable {
    std::array<char16_t, 256> toUnicode{};
    std::vector<unsigned char> fromUnicode; // Windows-1250 only: 65536 entries, 0 = no byte

    explicit ByteTable(const char* name, bool withReverse)
    {
        CodePageDecoder dec(name);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString s = dec.decode(QByteArrayView(&byte, 1));
            dec.resetState();
            toUnicode[b] = s.size() == 1 ? s.at(0).unicode() : u'\uFFFD';
        }
        if (!withReverse)
            return;
        fromUnicode.assign(65536, 0);
        CodePageEncoder enc(name);
        for (int b = 1; b < 256; ++b) {
            // Keep only bytes that round-trip, so undefined bytes never become targets.
            const QByteArray back = enc.encode(QString(QChar(toUnicode[b])));
            enc.resetState();
            if (back.size() == 1 && static_cast<unsigned char>(back[0]) == b)
                fromUnicode[toUnicode[b]] = static_cast<unsigned char>(b);
        }
    }
};

const ByteTable& ansiTable()
{
    static const ByteTable t("windows-1250", true);
    return t;
}

// nullptr for a multi-byte code page. Every unknown number shares the Windows-1250 table.
const ByteTable* tableFor(int codePage)
{
    switch (codePage) {
    case 936: return nullptr;
    case 437: {
        static const ByteTable t(codecName(437), true);
        return &t;
    }
    case 850: {
        static const ByteTable t(codecName(850), true);
        return &t;
    }
    case 852: {
        static const ByteTable t(codecName(852), true);
        return &t;
    }
    case 1252: {
        static const ByteTable t(codecName(1252), true);
        return &t;
    }
    default: return &ansiTable();
    }
}

[[noreturn]] void refuse(QChar c, int codePage = 1250)
{
    const QString hex = QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    const QString page = tableFor(codePage) == &ansiTable()
        ? QStringLiteral("a Windows-1250 kódlap")
        : QStringLiteral("a tábla kódlapja (%1)").arg(codePage);
    throw EncodingError(
        QStringLiteral("A(z) \"%1\" karakter (U+%2) nem írható ki: %3 nem ismeri").arg(c).arg(hex, page));
}

// A multi-byte code page, decoded without state: a sequence cut short at the end must not be
// held back and lost. Bytes that do not read back as they are become U+FFFD, so a text never
// silently stands for other bytes (and U+FFFD is refused when it is written).
QString decodeMultiByte(QByteArrayView bytes, int codePage)
{
    const char* name = codecName(codePage);
    {
        CodePageDecoder dec(name, QStringConverter::Flag::Stateless);
        const QString s = dec.decode(bytes);
        if (!dec.hasError() && !s.contains(QChar::ReplacementCharacter)) {
            CodePageEncoder enc(name, QStringConverter::Flag::Stateless);
            const QByteArray back = enc.encode(s);
            if (!enc.hasError() && back == bytes)
                return s;
        }
    }
    // Rare: one character at a time, each taken only when it reads back as its own bytes.
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        bool taken = false;
        for (qsizetype len = 1; len <= 2 && i + len <= bytes.size() && !taken; ++len) {
            const QByteArrayView part = bytes.sliced(i, len);
            CodePageDecoder dec(name, QStringConverter::Flag::Stateless);
            const QString c = dec.decode(part);
            if (dec.hasError() || c.size() != 1 || c.at(0) == QChar::ReplacementCharacter)
                continue;
            CodePageEncoder enc(name, QStringConverter::Flag::Stateless);
            const QByteArray back = enc.encode(c);
            if (!enc.hasError() && back == part) {
                out += c;
                i += len;
                taken = true;
            }
        }
        if (!taken) {
            out += QChar::ReplacementCharacter;
            ++i;
        }
    }
    return out;
}

// Four UTF-16 units at once, for the plain-ASCII runs that most product names and every
// number and barcode are made of.
constexpr std::uint64_t kLanes = 0x0001000100010001ULL;

std::uint64_t fourUnits(const char16_t* s)
{
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    return w;
}

bool allAscii(std::uint64_t w)
{
    return (w & (0xFF80 * kLanes)) == 0;
}

// No unit below 32 and none equal to 127. Exact as a yes/no answer: a borrow between lanes only
// starts at a lane that matches, and a unit with its top bit set never matches.
bool noControl(std::uint64_t w)
{
    const std::uint64_t below32 = (w - 0x20 * kLanes) & ~w & (0x8000 * kLanes);
    const std::uint64_t x = w ^ (0x7F * kLanes);
    const std::uint64_t is127 = (x - kLanes) & ~x & (0x8000 * kLanes);
    return (below32 | is127) == 0;
}

} // namespace

qsizetype encodeAnsiInto(QStringView text, char* out)
{
    const unsigned char* reverse = ansiTable().fromUnicode.data();
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    char* p = out;
    qsizetype i = 0;
    while (i < n) {
        if (n - i >= 4) {
            if (allAscii(fourUnits(s + i))) {
                p[0] = char(s[i]);
                p[1] = char(s[i + 1]);
                p[2] = char(s[i + 2]);
                p[3] = char(s[i + 3]);
                p += 4;
                i += 4;
                continue;
            }
        }
        const char16_t u = s[i++];
        if (u < 0x80) {
            *p++ = char(u);
            continue;
        }
        const unsigned char b = reverse[u];
        if (b == 0)
            refuse(QChar(u));
        *p++ = char(b);
    }
    return p - out;
}

qsizetype encodePrintableAnsiInto(QStringView text, char* out)
{
    // The encoder's table with the control characters taken out: one look-up a character.
    static const std::vector<unsigned char> printable = [] {
        std::vector<unsigned char> t = ansiTable().fromUnicode;
        for (int c = 0; c < 128; ++c)
            t[size_t(c)] = c >= 32 && c != 127 ? static_cast<unsigned char>(c) : 0;
        for (int c = 0x80; c <= 0x9F; ++c)
            t[size_t(c)] = 0;
        return t;
    }();
    const unsigned char* table = printable.data();
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    bool bad = false;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = table[s[i]];
        out[i] = char(b);
        bad |= b == 0;
    }
    return bad ? -1 : n;
}

QByteArray toAnsi(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    out.truncate(encodeAnsiInto(text, out.data()));
    return out;
}

bool fitsAnsi(QStringView text)
{
    const unsigned char* reverse = ansiTable().fromUnicode.data();
    for (QChar c : text)
        if (c.unicode() >= 0x80 && reverse[c.unicode()] == 0)
            return false;
    return true;
}

QString fromAnsi(QByteArrayView bytes)
{
    return fromCodePage(bytes, 1250);
}

QString fromCodePage(QByteArrayView bytes, int codePage)
{
    const ByteTable* t = tableFor(codePage);
    if (!t)
        return decodeMultiByte(bytes, codePage);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (char b : bytes)
        *p++ = QChar(t->toUnicode[static_cast<unsigned char>(b)]);
    return out;
}

const char16_t* singleByteTable(int codePage)
{
    const ByteTable* t = tableFor(codePage);
    return t ? t->toUnicode.data() : nullptr;
}

QString controlCharacterIn(QStringView text)
{
    const char16_t* s = text.utf16();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (n - i >= 4 && allAscii(fourUnits(s + i)) && noControl(fourUnits(s + i))) {
            i += 4;
            continue;
        }
        const char16_t u = s[i++];
        if (u >= 0x80 && u <= 0x9F)
            return QStringLiteral("U+%1").arg(QString::number(int(u), 16).toUpper().rightJustified(4, u'0'));
        if (u >= 32 && u != 127)
            continue;
        switch (u) {
        case 0: return QStringLiteral("NUL");
        case 9: return QStringLiteral("TAB");
        case 10: return QStringLiteral("soremelés");
        case 13: return QStringLiteral("kocsi vissza");
        case 27: return QStringLiteral("ESC");
        default: return QStringLiteral("a(z) %1-es kódú karakter").arg(int(u));
        }
    }
    return {};
}

void checkCodePage(QStringView text, int codePage)
{
    const ByteTable* t = tableFor(codePage);
    if (!t) {
        (void)toCodePage(text, codePage);
        return;
    }
    // The same tests as the encoders below.
    const unsigned char* reverse = t->fromUnicode.data();
    const char16_t lowest = t == &ansiTable() ? 0x80 : 1;
    for (QChar c : text)
        if (c.unicode() >= lowest && reverse[c.unicode()] == 0)
            refuse(c, codePage);
}

QByteArray toCodePage(QStringView text, int codePage)
{
    const ByteTable* t = tableFor(codePage);
    if (t == &ansiTable()) {
        QByteArray out(text.size(), Qt::Uninitialized);
        out.truncate(encodeAnsiInto(text, out.data()));
        return out;
    }
    if (t) {
        QByteArray out(text.size(), Qt::Uninitialized);
        char* p = out.data();
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const unsigned char b = u == 0 ? 0 : t->fromUnicode[u];
            if (u != 0 && b == 0)
                refuse(c, codePage);
            *p++ = char(b);
        }
        return out;
    }
    // Multi-byte: only text that reads back as itself is written.
    const char* name = codecName(codePage);
    CodePageEncoder enc(name, QStringConverter::Flag::Stateless);
    QByteArray out = enc.encode(text);
    if (!enc.hasError() && !text.contains(QChar::ReplacementCharacter) && fromCodePage(out, codePage) == text)
        return out;
    for (QChar c : text) {
        CodePageEncoder one(name, QStringConverter::Flag::Stateless);
        const QByteArray b = one.encode(QStringView(&c, 1));
        if (one.hasError() || c == QChar::ReplacementCharacter || fromCodePage(b, codePage) != QString(c))
            refuse(c, codePage);
    }
    refuse(text.isEmpty() ? QChar::ReplacementCharacter : text.front(), codePage);
}

} // namespace common
