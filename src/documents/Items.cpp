/*
 * Brings products from two sources, a database table and the records of an upload, into the same
 * Item form, and narrows such a list with a filter. Both readers trim the names and keep the order
 * of their source, and filtering keeps it as well.
 */
#include "documents/Items.h"

#include "common/Ansi.h"
#include "store/Field.h"
#include "store/Table.h"

#include <array>
#include <cmath>

namespace documents {

std::vector<Item> itemsFromTable(store::Table& table)
{
    std::array<const store::Field*, 5> fields{};
    std::array<int, 5> index{};
    int n = 0;
    // The order here fixes the slots used below: values[0] is PluSz and values[4] is ar. A change
    // must be made in both places.
    for (const char* name : {"PluSz", "nev", "gyujto", "EAN", "ar"}) {
        fields[size_t(n)] = &table.fieldByName(QString::fromLatin1(name));
        index[size_t(n)] = fields[size_t(n)]->index();
        ++n;
    }
    // A value that does not hold a 32-bit integer counts as 0.
    const auto integer = [](const paradox::Value* v) {
        const auto* i = std::get_if<qint32>(v);
        return i ? *i : 0;
    };
    std::vector<Item> items;
    items.reserve(size_t(table.recordCount()));
    std::array<const paradox::Value*, 5> values{};
    for (int row = 0; row < table.recordCount(); ++row) {
        table.rowValues(row, index, values);
        Item it;
        it.plu = uint32_t(integer(values[0]));
        it.name = fields[1]->textOf(*values[1]).trimmed();
        it.department = integer(values[2]);
        it.ean = fields[3]->textOf(*values[3]).trimmed();
        // Rounds to whole forints, halves away from zero: 1299.5 becomes 1300. Without a double
        // the price stays 0.
        if (const auto* d = std::get_if<double>(values[4]))
            it.price = qint64(std::llround(*d));
        items.push_back(std::move(it));
    }
    return items;
}

std::vector<Item> itemsFromArticles(const protocol::Memory& articles)
{
    std::vector<Item> items;
    items.reserve(articles.size());
    for (const auto& [plu, a] : articles) {
        Item it;
        it.plu = plu;
        it.name = common::fromAnsi(QByteArrayView(a.name.data(), qsizetype(a.name.size()))).trimmed();
        it.department = int(a.department);
        it.price = a.price;
        // The marker for no barcode must not reach ean as text; the field stays empty instead.
        if (a.barcode != protocol::kNoBarcode)
            it.ean = QString::fromLatin1(a.barcode.data(), qsizetype(a.barcode.size()));
        items.push_back(std::move(it));
    }
    return items;
}

// Conditions that are not set let everything through, and those that are set must all hold. A set
// that is present but empty accepts nothing, unlike an absent one.
bool ItemFilter::accepts(const Item& item) const
{
    if (pluFrom && item.plu < *pluFrom)
        return false;
    if (pluTo && item.plu > *pluTo)
        return false;
    if (department && item.department != *department)
        return false;
    if (plus && !plus->contains(item.plu))
        return false;
    return true;
}

std::vector<Item> filterItems(std::vector<Item> items, const ItemFilter& filter)
{
    std::erase_if(items, [&filter](const Item& it) { return !filter.accepts(it); });
    return items;
}

} // namespace documents
