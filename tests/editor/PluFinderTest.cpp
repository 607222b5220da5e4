#include "editor/PluFinder.h"

#include <gtest/gtest.h>

using editor::PluFinder;

TEST(PluFinder, FindsByNamePluNumberOrBarcode)
{
    PluFinder f;
    f.setEntries({{QStringLiteral("OLLÓ"), QStringLiteral("7"), {}},
                  {QStringLiteral("alma"), QStringLiteral("12"), QStringLiteral("5990000000011")},
                  {QStringLiteral("ŐSZIBARACK"), QStringLiteral("20"), {}},
                  {QStringLiteral("Őrölt kávé"), QStringLiteral("120"), QStringLiteral("1234567890128")},
                  {QStringLiteral("Cola 0,5"), QStringLiteral("31"), QStringLiteral("7890000000007")}});
    struct Case {
        const char* text;
        int from;
        int row;
    };
    const Case cases[] = {
        {"oszi", 0, 2}, // plain letters find accented capitals
        {"ősz", 0, 2}, // and the accented small letter finds them too
        {"OLLO", 0, 0},   {"KÁVÉ", 0, 3}, {"o", 0, 0}, // the first in the given order
        {"o", 1, 2}, // from the next row on
        {"12", 0, 1}, // PLU number prefix: 12 before 120
        {"12", 2, 3},     {"12", 4, 1}, // past the last row the search goes on from the top
        {"599", 0, 1}, // barcode prefix
        {"123", 0, 3},    {"890", 0, -1}, // digits inside a barcode are no match
        {"0,5", 0, 4}, // a name holding digits
        {"2", 0, 2}, // 20 (its barcode is empty, its number starts with 2)
        {"körte", 0, -1}, {"", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.find(QString::fromUtf8(c.text), c.from), c.row) << c.text << " from " << c.from;
}

TEST(PluFinder, EmptyListFindsNothing)
{
    PluFinder f;
    EXPECT_EQ(f.find(QStringLiteral("a")), -1);
}
