// Unit prices read from the product's name, shown only for quantities a shopper reads.
#include "documents/UnitPrice.h"

#include <gtest/gtest.h>

using namespace documents;

namespace {

QString plain(QString s)
{
    return s.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

TEST(UnitPrice, ReadableQuantitiesOnly)
{
    const struct {
        const char* name;
        qint64 price;
        const char* expected; // "" = nothing shown
    } cases[] = {
        {"Liszt 1 kg", 2596, "2 596 Ft/kg"},
        {"Kakaó 0,5 kg", 1298, "2 596 Ft/kg"},
        {"Kávé 250 g", 649, "2 596 Ft/kg"},
        {"Sajt 250g", 649, "2 596 Ft/kg"},
        {"Ásványvíz 0,5 l", 149, "298 Ft/l"},
        {"Bor 75 cl", 1999, "2 665 Ft/l"},
        {"Tejföl 2 dl", 329, "1 645 Ft/l"},
        {"Szörp 330 ml", 330, "1 000 Ft/l"},
        {"Tojás 10 db", 899, "90 Ft/db"},
        {"SÖR 0,33 L", 299, "906 Ft/l"},
        {"Sonka 0,125 kg", 1000, "8 000 Ft/kg"},
        {"Őszibarack", 500, ""},
        {"Sör 4x0,5 l", 1200, ""}, // a pack: per can or per litre?
        {"Rizs 1.000 g", 900, ""}, // a point may be a thousand
        {"Tojás 2,5 db", 100, ""},
        {"Liszt 0 kg", 100, ""},
        {"Kg alma", 100, ""},
        {"Póló XL", 100, ""},
        {"Cukor 1-2 kg", 100, ""},
        {"Só 1,0001 kg", 100, ""},
        {"Víz 1,5 literes", 100, ""},
        {"kg", 100, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain(unitPriceText(QString::fromUtf8(c.name), c.price)), QString::fromUtf8(c.expected))
            << c.name;
}

} // namespace
