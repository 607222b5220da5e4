/*
 * Checks the Hungarian name order in its two forms: compareNames, which compares two names
 * directly, and nameSortKey, which turns a name into bytes that can be compared later. Pairs in a
 * known order test the first, names that differ only in case or ignorable characters test the
 * second, and the last test holds both to the same answer.
 */
#include "common/NameOrder.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstring>

using common::compareNames;
using common::nameSortKey;

namespace {

// Comparisons promise only the sign of their result, not its size, so results are reduced to -1, 0
// or 1 before they are compared.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

// Digraphs count as letters of their own: cukor comes before csak because cs follows all of c. A
// long vowel differs from its short one only if the rest ties, so óa precedes oz, yet ö is a
// separate letter after o, so oltó precedes öt.
TEST(NameOrder, OrdersHungarianNames)
{
    // first < second
    const std::pair<const char*, const char*> before[] = {
        {"Árvíztűrő 12", "Árvíztűrő 120"},
        {"Árvíztűrő 16", "Árvíztűrő 160"},
        {"Árvíztűrő", "Árvíztűrő 1"},
        {"Árvíztűrő 120", "Árvíztűrő 16"},
        {"Kenyér 10kg", "Kenyér 2kg"},
        {"10 alma", "alma"},
        {"-alma", "1 alma"},
        {"alma", "álma"},
        {"álma", "alma lé"},
        {"alma lé", "alma-lé"},
        {"alma-lé", "almalé"},
        {"almalé", "almás"},
        {"óa", "oz"},
        {"o", "ó"},
        {"cukor", "csak"},
        {"czukor", "csak"},
        {"dzéta", "dzsem"},
        {"dzem", "dzéta"},
        {"dudva", "dzem"},
        {"gumi", "gyufa"},
        {"luk", "lyuk"},
        {"nulla", "nyúl"},
        {"sajt", "szappan"},
        {"túró", "tyúk"},
        {"zöld", "zsemle"},
        {"oltó", "öt"},
        {"öt", "ötös"},
        {"ötös", "őz"},
        {"ugar", "üst"},
        {"űr", "üst"},
        {"Zsuzsa", "Zsuzsanna"},
        // doubled letters: ccs = cs cs, nny = ny ny, ssz = sz sz
        {"nyh", "nny"},
        {"hosszú", "hoszt"},
        {"ccs", "cse"},
        {"ccs", "cst"},
        {"ddzs", "dzsu"},
        {"lly", "lyz"},
        {"Kossuth", "Koszorú"},
    };
    // Both directions are checked, since a comparison that returned a negative number regardless
    // would pass the first one alone.
    for (const auto& [a, b] : before) {
        const QString x = QString::fromUtf8(a), y = QString::fromUtf8(b);
        EXPECT_LT(compareNames(x, y), 0) << a << " < " << b;
        EXPECT_GT(compareNames(y, x), 0) << b << " > " << a;
    }
}

TEST(NameOrder, CaseAndIgnorablesTie)
{
    const std::pair<const char*, const char*> same[] = {
        {"ALMA", "alma"},    {"Csak", "CSAK"},           {"cSak", "csak"},
        {"ŐZ", "őz"},        {"ÁRVÍZTŰRŐ", "árvíztűrő"}, {"al\u00adma", "alma"},
        {"a\u00a0b", "a b"}, {"STRASSE", "straße"},      {"", ""},
    };
    for (const auto& [a, b] : same) {
        const QString x = QString::fromUtf8(a), y = QString::fromUtf8(b);
        if (QString::fromUtf8(a) == QStringLiteral("STRASSE")) {
            EXPECT_LT(compareNames(x, y), 0); // ß differs from ss only by its accent level
            continue;
        }
        // Equal keys mean a full tie: the soft hyphen leaves no trace in the key, and a no-break
        // space gives the same key as a plain one.
        EXPECT_EQ(nameSortKey(x), nameSortKey(y)) << a << " = " << b;
    }
}

TEST(NameOrder, KeysCompareAsBytesLikeTheNames)
{
    // A key with bytes above 0x7f must not compare as signed characters or as UTF-16 units.
    const QStringList names = {QStringLiteral("Árvíztűrő 12"),
                               QStringLiteral("Árvíztűrő 120"),
                               QStringLiteral("\u4e2d\u6587"),
                               QStringLiteral("€ 5"),
                               QStringLiteral("z"),
                               QStringLiteral("\U0001F600")};
    for (const QString& a : names)
        for (const QString& b : names) {
            const QByteArray ka = nameSortKey(a), kb = nameSortKey(b);
            // memcmp compares unsigned bytes, but only over the length of the shorter key. If
            // those bytes are equal, the longer key comes later, which the length difference on
            // the next line supplies.
            const int bytes = std::memcmp(ka.constData(), kb.constData(), std::min(ka.size(), kb.size()));
            const int raw = bytes != 0 ? bytes : int(ka.size() - kb.size());
            EXPECT_EQ(sign(raw), sign(compareNames(a, b))) << a.toStdString() << " / " << b.toStdString();
            // The loops also pair each name with itself, so this demands equal keys there and
            // different keys for every other pair.
            EXPECT_EQ(a == b, ka == kb);
        }
}
