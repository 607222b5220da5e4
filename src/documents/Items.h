#pragma once
// What a label or a price list line shows of a product, taken from the table or from the
// upload's lists, and the choice of which products to print.
#include "protocol/Record.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace store {
class Table;
} // namespace store

namespace documents {

struct Item {
    uint32_t plu = 0;
    QString name;
    int department = 0;
    qint64 price = 0; // whole forints
    QString ean; // as stored; empty for none
};

// The table's records in its current order.
std::vector<Item> itemsFromTable(store::Table& table);
// Records as an upload carries them (the preview's, the last upload's), in PLU order.
std::vector<Item> itemsFromArticles(const protocol::Memory& articles);

struct ItemFilter {
    std::optional<uint32_t> pluFrom, pluTo; // inclusive
    std::optional<int> department;
    std::optional<std::set<uint32_t>> plus; // only these (the grid's selection, an upload's list)
    bool accepts(const Item& item) const;
};
std::vector<Item> filterItems(std::vector<Item> items, const ItemFilter& filter);

} // namespace documents
