// The documents' rules without an outside reader: barcodes, unit prices, sheets, the choice of
// products, and what the PDF writer is given.
#include "documents/Documents.h"
#include "documents/Ean13.h"
#include "documents/UnitPrice.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace documents;

namespace {

// Formatted amounts may hold no-break spaces, wide or narrow; the expected strings below are typed
// with ordinary ones.
QString plain(QString s)
{
    return s.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

TEST(Ean13, CheckDigitsAndValidity)
{
    const struct {
        const char* code;
        bool valid;
    } cases[] = {
        {"5901234123457", true},  {"4006381333931", true}, {"5990000000016", true}, {"5990000000017", false}, {"0000000000000", true},
        {"5901234123458", false}, {"590123412345", false}, {"59012341234570", false}, {"590123412345a", false},
        {"", false},              {"5901234 23457", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidEan13(QString::fromLatin1(c.code)), c.valid) << c.code;
    // Weights 1 and 3 alternate from the left: the weighted sum is 89, and 1 brings it to 90.
    EXPECT_EQ(ean13CheckDigit(u"400638133393"), 1);
    EXPECT_EQ(ean13CheckDigit(u"40063813339"), std::nullopt);
    // Thirteen digits are not enough: with a wrong check digit no modules come back.
    EXPECT_FALSE(ean13Modules(u"5901234123458").has_value());
}

TEST(Ean13, ModulesOfAKnownCode)
{
    // 5 901234 123457: guards, L/G pattern of the leading 5 (LGGLLG), then R codes.
    const auto m = ean13Modules(u"5901234123457");
    ASSERT_TRUE(m.has_value());
    QString bits;
    for (bool b : *m)
        bits += b ? u'1' : u'0';
    // 3 + 42 + 5 + 42 + 3 = 95 modules. The leading 5 has no bars of its own and shows only in the
    // choice between L and G patterns for the next six digits.
    EXPECT_EQ(bits, QStringLiteral("101" "0001011" "0100111" "0110011" "0010011" "0111101" "0011101" "01010"
                                   "1100110" "1101100" "1000010" "1011100" "1001110" "1000100" "101"));
}

// The price is divided by the quantity in kg, l or db and rounded to the nearest forint: 1999 /
// 0.75 = 2665.33 gives 2 665, and 899 / 10 = 89.9 gives 90. A quantity that is missing, zero or
// open to two readings gives an empty text instead of a guess.
TEST(UnitPrice, ReadableQuantitiesOnly)
{
    const struct {
        const char* name;
        qint64 price;
        const char* expected;   // "" = nothing shown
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
        {"Sör 4x0,5 l", 1200, ""},       // a pack: per can or per litre?
        {"Rizs 1.000 g", 900, ""},       // a point may be a thousand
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
        EXPECT_EQ(plain(unitPriceText(QString::fromUtf8(c.name), c.price)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(LabelTemplates, SheetsFitTheirPages)
{
    const std::vector<LabelTemplate>& list = labelTemplates();
    ASSERT_EQ(list.size(), 5u);
    for (const LabelTemplate& t : list) {
        const QRectF page(QPointF(0, 0), t.page);
        const QRectF last = t.cell(t.perPage());
        EXPECT_TRUE(page.contains(t.cell(1)) && page.contains(last)) << t.name.toStdString();
        // Centred sheets: the same margin on both sides.
        EXPECT_NEAR(t.cell(1).left(), t.page.width() - last.right(), 0.01) << t.name.toStdString();
        // Pointers are compared, so the lookup must return the entry of the shared list and not a
        // copy, whatever the case of the name.
        EXPECT_EQ(findLabelTemplate(t.name.toUpper()), &t);
    }
    EXPECT_EQ(findLabelTemplate(QStringLiteral("a4")), nullptr);
    const LabelTemplate* t = findLabelTemplate(QStringLiteral("a4-4x10"));
    ASSERT_NE(t, nullptr);
    // Counting runs along the rows: 6 is 4 + 2, hence one cell width and one cell height from the
    // page corner.
    EXPECT_EQ(t->cell(6), QRectF(52.5, 29.7, 52.5, 29.7));   // row 2, column 2
}

TEST(Items, FilterByRangeDepartmentAndList)
{
    std::vector<Item> items;
    // PLU modulo 3 serves as the department, so 1, 4, 7 and 10 land in department 1.
    for (uint32_t plu = 1; plu <= 10; ++plu)
        items.push_back({plu, QStringLiteral("T%1").arg(plu), int(plu % 3), 100, {}});
    auto plus = [](const std::vector<Item>& v) {
        std::vector<uint32_t> out;
        for (const Item& i : v)
            out.push_back(i.plu);
        return out;
    };
    ItemFilter f;
    f.pluFrom = 3;
    f.pluTo = 7;
    // Both ends of the range belong to it.
    EXPECT_EQ(plus(filterItems(items, f)), (std::vector<uint32_t>{3, 4, 5, 6, 7}));
    f.department = 1;
    EXPECT_EQ(plus(filterItems(items, f)), (std::vector<uint32_t>{4, 7}));
    f.plus = std::set<uint32_t>{1, 7, 9};
    // The conditions add up: 1 falls outside the range, 9 outside both the range and the
    // department, so 7 is left.
    EXPECT_EQ(plus(filterItems(items, f)), (std::vector<uint32_t>{7}));
}

TEST(Items, FromAnUploadsRecords)
{
    protocol::Memory m;
    m[7] = protocol::Article{7, "\xC1rv\xEDzt\xFBr\xF5", 1, 3, "5990000000079", 1299, 0};   // Windows-1250
    m[9] = protocol::Article{9, "Kifli", 1, 1, protocol::kNoBarcode, 30, 0};
    const std::vector<Item> items = itemsFromArticles(m);
    ASSERT_EQ(items.size(), 2u);
    // The bytes FB and F5 are ű and ő in Windows-1250 but û and õ in Latin-1, so a wrong decoding
    // shows here.
    EXPECT_EQ(items[0].name, QStringLiteral("Árvíztűrő"));
    // The code is passed on as it stands, without a check of its last digit: 599000000007 would
    // take 8.
    EXPECT_EQ(items[0].ean, QStringLiteral("5990000000079"));
    EXPECT_EQ(items[0].department, 3);
    EXPECT_EQ(items[0].price, 1299);
    EXPECT_TRUE(items[1].ean.isEmpty());
}

TEST(Labels, PagesAndTheNextFreePosition)
{
    const LabelTemplate& sheet = *findLabelTemplate(QStringLiteral("a4-3x7"));   // 21 a sheet
    const struct {
        int count, start, pages, next;
    } cases[] = {{1, 1, 1, 2}, {21, 1, 1, 1}, {22, 1, 2, 2}, {5, 18, 2, 2}, {4, 18, 1, 1}, {3, 21, 2, 3}};
    // The next position is (start - 1 + count) mod 21 + 1. Five labels from 18 fill 18 to 21 and
    // put one on a second page, so 2 is next; 21 from 1 fill the sheet exactly, so 1 is next and
    // no empty page is added.
    for (const auto& c : cases) {
        std::vector<Item> items(size_t(c.count), Item{1, QStringLiteral("Alma"), 1, 100, {}});
        LabelsOutcome o;
        const QByteArray pdf = labelsPdf(items, sheet, c.start, &o);
        EXPECT_EQ(o.labels, c.count);
        EXPECT_EQ(o.pages, c.pages) << c.count << " from " << c.start;
        EXPECT_EQ(o.nextPosition, c.next) << c.count << " from " << c.start;
        // The character after Page keeps the page tree's /Type /Pages out of the count.
        EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), c.pages);
    }
    std::vector<Item> bad{{1, QStringLiteral("A"), 1, 1, QStringLiteral("5901234123458")},
                          {2, QStringLiteral("B"), 1, 1, QStringLiteral("5901234123457")},
                          {3, QStringLiteral("C"), 1, 1, {}}};
    LabelsOutcome o;
    labelsPdf(bad, sheet, 1, &o);
    EXPECT_EQ(o.withoutBarcode, 1);
}

TEST(Documents, FontsAreEmbedded)
{
    const QByteArray pdf = labelsPdf({{1, QStringLiteral("Őszibarack ŰŐűő"), 1, 100, {}}}, defaultLabelTemplate(), 1);
    // Searching the raw bytes works only as long as the font dictionaries are written
    // uncompressed.
    EXPECT_TRUE(pdf.contains("/FontFile2")) << "a TrueType font program in the file";
    EXPECT_TRUE(pdf.contains("DejaVuSans"));
}

} // namespace
