#include "common/NameOrder.h"

#include <QChar>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <cstdint>
#include <cstring>

namespace common {

namespace {

// Primary weights: whitespace controls, symbols, digits, letters, then everything else by
// its code. All are at least 0x0100, so neither byte of a weight's first half is the 0x00 that
// ends the primary part of a key.
constexpr std::uint16_t kControlBase = 0x0101; // TAB LF VT FF CR, before the space
constexpr std::uint16_t kSymbolBase = 0x0110;
constexpr std::uint16_t kDigitBase = 0x0200;
constexpr std::uint16_t kLetterBase = 0x0300;
constexpr std::uint16_t kOtherBase = 0x0800;

// Secondary weights: the accent that tells otherwise equal letters apart.
constexpr std::uint8_t kNoAccent = 0x05;
constexpr std::uint8_t kHungarianLong = 0x46; // ő after ö, ű after ü

// Punctuation and symbols of Windows-1250 in ICU's root order (no-break space reads as space).
constexpr char16_t kSymbols[] =
    u" _-\u2013\u2014,;:!?.\u00b7'\u2018\u2019\u201a\u2039\u203a\"\u201c\u201d\u201e\u00ab\u00bb"
    u"()[]{}\u00a7\u00b6@*/\\&#%\u2030\u2020\u2021\u2022`\u00b4^\u02d8\u02d9\u00a8\u02dd\u00b8"
    u"\u02db\u02c7\u00b0\u00a9\u00ae+\u00b1\u00f7\u00d7<=>\u00ac|\u00a6~\u00a4$\u20ac";

// The Hungarian alphabet; the two- and three-letter ones are single letters.
enum Letter : std::uint8_t {
    A,
    B,
    C,
    CS,
    D,
    DZ,
    DZS,
    E,
    F,
    G,
    GY,
    H,
    I,
    J,
    K,
    L,
    LY,
    M,
    N,
    NY,
    O,
    OE,
    P,
    Q,
    R,
    S,
    SZ,
    T,
    TY,
    U,
    UE,
    V,
    W,
    X,
    Y,
    Z,
    ZS
};
constexpr Letter kAscii[26] = {A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z};

std::uint8_t accentWeight(char16_t mark)
{
    switch (mark) {
    case 0x301: return 0x88; // acute
    case 0x300: return 0x8a; // grave
    case 0x306: return 0x8c; // breve
    case 0x302: return 0x8e; // circumflex
    case 0x30c: return 0x90; // caron
    case 0x30a: return 0x92; // ring
    case 0x308: return 0x96; // diaeresis
    case 0x30b: return 0x98; // double acute
    case 0x303: return 0x9a; // tilde
    case 0x307: return 0x9c; // dot above
    case 0x327: return 0xa0; // cedilla
    case 0x328: return 0xa2; // ogonek
    case 0x304: return 0xa4; // macron
    default: return 0xb0;
    }
}

struct Weight {
    std::uint16_t primary = 0; // 0: ignored
    std::uint8_t secondary = kNoAccent;
    char16_t base = 0; // the plain lower-case ASCII letter, for the letter pairs
};

// One entry for each code below 0x250 (Latin-1 and the Latin extensions), upper case folded.
constexpr char16_t kTableSize = 0x250;

std::array<Weight, kTableSize> makeTable()
{
    std::array<Weight, kTableSize> t{};
    for (char16_t u = 0; u < kTableSize; ++u) {
        Weight& w = t[u];
        if (u >= 9 && u <= 13) {
            w.primary = std::uint16_t(kControlBase + (u - 9));
            continue;
        }
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0xad)
            continue; // controls and the soft hyphen do not count
        if (u >= u'0' && u <= u'9') {
            w.primary = std::uint16_t(kDigitBase + (u - u'0'));
            continue;
        }
        const char16_t lower = char16_t(QChar::toLower(char32_t(u)));
        char16_t letter = lower;
        std::uint8_t accent = kNoAccent;
        const QString parts = QChar(lower).decomposition();
        if (QChar(lower).decompositionTag() == QChar::Canonical && parts.size() >= 2) {
            letter = parts.at(0).unicode();
            accent = accentWeight(parts.at(1).unicode());
        } else if (lower == 0x142 || lower == 0x111) { // ł, đ: stroke
            letter = lower == 0x142 ? u'l' : u'd';
            accent = 0xb2;
        }
        if (letter >= u'a' && letter <= u'z') {
            Letter l = kAscii[letter - u'a'];
            if ((letter == u'o' || letter == u'u') && (accent == 0x96 || accent == 0x98)) {
                l = letter == u'o' ? OE : UE;
                accent = accent == 0x96 ? kNoAccent : kHungarianLong;
            }
            w.primary = std::uint16_t(kLetterBase + l);
            w.secondary = accent;
            if (accent == kNoAccent && l == kAscii[letter - u'a'])
                w.base = letter;
            continue;
        }
        w.primary = std::uint16_t(kOtherBase + lower);
    }
    for (char16_t i = 0; kSymbols[i]; ++i)
        if (kSymbols[i] < kTableSize)
            t[kSymbols[i]].primary = std::uint16_t(kSymbolBase + i);
    t[0xa0].primary = kSymbolBase; // no-break space
    return t;
}

const std::array<Weight, kTableSize>& table()
{
    static const auto t = makeTable();
    return t;
}

// Characters past the table: the symbols above, else the folded code after the letters.
std::uint16_t otherPrimary(char16_t u)
{
    for (char16_t i = 0; kSymbols[i]; ++i)
        if (kSymbols[i] == u)
            return std::uint16_t(kSymbolBase + i);
    if (u >= 0x300 && u < 0x370)
        return 0; // a combining mark left alone
    const char16_t lower = QChar::isSurrogate(u) ? u : char16_t(QChar::toLower(char32_t(u)));
    return lower < 0xffff - kOtherBase ? std::uint16_t(kOtherBase + lower) : 0xffff;
}

// Walks a name as collation elements: letter pairs and triples, doubled letters
// (ccs = cs cs), and the few characters that read as more than one.
class Elements {
public:
    explicit Elements(QStringView s) : s_(s) {}

    // The next element into w; false at the end.
    bool next(Weight& w)
    {
        while (pending_ == 0) {
            if (i_ >= s_.size())
                return false;
            read();
        }
        w = queue_[--pending_];
        return true;
    }

private:
    char16_t baseAt(qsizetype i) const
    {
        if (i >= s_.size())
            return 0;
        const char16_t u = s_[i].unicode();
        return u < kTableSize ? table()[u].base : 0;
    }

    // The letter a pair or triple starting at i makes, and its length; 0 when none.
    int pairAt(qsizetype i, Letter& letter) const
    {
        const char16_t a = baseAt(i), b = baseAt(i + 1);
        switch (a) {
        case u'c': letter = CS; return b == u's' ? 2 : 0;
        case u'd':
            if (b != u'z')
                return 0;
            if (baseAt(i + 2) == u's') {
                letter = DZS;
                return 3;
            }
            letter = DZ;
            return 2;
        case u'g': letter = GY; return b == u'y' ? 2 : 0;
        case u'l': letter = LY; return b == u'y' ? 2 : 0;
        case u'n': letter = NY; return b == u'y' ? 2 : 0;
        case u's': letter = SZ; return b == u'z' ? 2 : 0;
        case u't': letter = TY; return b == u'y' ? 2 : 0;
        case u'z': letter = ZS; return b == u's' ? 2 : 0;
        default: return 0;
        }
    }

    void push(std::uint16_t primary, std::uint8_t secondary = kNoAccent)
    {
        // Queued in reverse: next() takes from the back.
        for (int k = pending_; k > 0; --k)
            queue_[k] = queue_[k - 1];
        queue_[0] = Weight{primary, secondary, 0};
        ++pending_;
    }

    void read()
    {
        const char16_t u = s_[i_].unicode();
        Letter letter;
        // A doubled first letter: ccs, ddz, ddzs, ggy, lly, nny, ssz, tty, zzs.
        if (const char16_t b = baseAt(i_); b && baseAt(i_ + 1) == b) {
            if (const int n = pairAt(i_ + 1, letter); n > 0) {
                push(std::uint16_t(kLetterBase + letter));
                push(std::uint16_t(kLetterBase + letter));
                i_ += 1 + n;
                return;
            }
        }
        if (const int n = pairAt(i_, letter); n > 0) {
            push(std::uint16_t(kLetterBase + letter));
            i_ += n;
            return;
        }
        ++i_;
        if (u < kTableSize) {
            const Weight& w = table()[u];
            if (u == 0xdf) { // ß: ss
                push(std::uint16_t(kLetterBase + S), 0x70);
                push(std::uint16_t(kLetterBase + S));
            } else if (w.primary) {
                push(w.primary, w.secondary);
            }
            return;
        }
        if (u == 0x2026) { // …: three full stops
            for (int k = 0; k < 3; ++k)
                push(otherPrimary(u'.'));
        } else if (u == 0x2122) { // ™: tm
            push(std::uint16_t(kLetterBase + T));
            push(std::uint16_t(kLetterBase + M));
        } else if (const std::uint16_t p = otherPrimary(u)) {
            push(p);
        }
    }

    QStringView s_;
    qsizetype i_ = 0;
    Weight queue_[4];
    int pending_ = 0;
};

} // namespace

QByteArray nameSortKey(QStringView name)
{
    // At most three elements a character (…), each two primary bytes and one secondary.
    QByteArray key(name.size() * 9 + 1, Qt::Uninitialized);
    char* p = key.data();
    QVarLengthArray<char, 64> secondary;
    Elements e(name);
    Weight w;
    while (e.next(w)) {
        *p++ = char(w.primary >> 8);
        *p++ = char(w.primary & 0xff);
        secondary.append(char(w.secondary));
    }
    // Equal primaries mean as many elements, so the secondary parts have equal lengths.
    *p++ = '\0';
    std::memcpy(p, secondary.constData(), size_t(secondary.size()));
    key.truncate(p - key.constData() + secondary.size());
    return key;
}

int compareNames(QStringView a, QStringView b)
{
    return nameSortKey(a).compare(nameSortKey(b));
}

} // namespace common
