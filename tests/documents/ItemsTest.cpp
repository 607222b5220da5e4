// The products a document lists: the filters, and the records of an upload.
#include "documents/Items.h"

#include <gtest/gtest.h>

using namespace documents;

namespace {

TEST(Items, FilterByRangeDepartmentAndList)
{
    std::vector<Item> items;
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
    EXPECT_EQ(plus(filterItems(items, f)), (std::vector<uint32_t>{3, 4, 5, 6, 7}));
    // The same filter is tightened step by step. PLU 1 and 10 are in department 1 too, but the
    // range still keeps them out.
    f.department = 1;
    EXPECT_EQ(plus(filterItems(items, f)), (std::vector<uint32_t>{4, 7}));
    f.plus = std::set<uint32_t>{1, 7, 9};
    // The list does not override the earlier conditions: 1 and 9 are named in it and still
    // dropped.
    EXPECT_EQ(plus(filterItems(items, f)), (std::vector<uint32_t>{7}));
}

TEST(Items, FromAnUploadsRecords)
{
    protocol::Memory m;
    m[7] = protocol::Article{7, "\xC1rv\xEDzt\xFBr\xF5", 1, 3, "5990000000079", 1299, 0}; // Windows-1250
    m[9] = protocol::Article{9, "Kifli", 1, 1, protocol::kNoBarcode, 30, 0};
    const std::vector<Item> items = itemsFromArticles(m);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, QStringLiteral("Árvíztűrő"));
    // The barcode is copied without a check of its last digit, which for 599000000007 would be 8.
    EXPECT_EQ(items[0].ean, QStringLiteral("5990000000079"));
    EXPECT_EQ(items[0].department, 3);
    EXPECT_EQ(items[0].price, 1299);
    // The marker for no barcode becomes an empty string, the same as in a hand-made Item.
    EXPECT_TRUE(items[1].ean.isEmpty());
}

} // namespace
