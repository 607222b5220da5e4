#include "store/TableRecords.h"

#include "common/NameOrder.h"

#include <algorithm>
#include <numeric>

namespace store::detail {

int compareValue(const Value& a, const Value& b)
{
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    if (const auto* x = std::get_if<qint32>(&a)) {
        const qint32 y = std::get<qint32>(b);
        return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    if (const auto* x = std::get_if<QString>(&a))
        return x->compare(std::get<QString>(b));
    if (const auto* x = std::get_if<QByteArray>(&a))
        return x->compare(std::get<QByteArray>(b));
    return 0;
}

int compareKey(const Record& a, const Record& b, int keyCount)
{
    for (int i = 0; i < keyCount; ++i) {
        if (int c = compareValue(a[i], b[i]))
            return c;
    }
    return 0;
}

std::size_t lowerBound(const Rows& r, const Record& probe, int keyCount)
{
    if (keyCount == 0)
        return r.recs.size();
    auto it =
        std::lower_bound(r.recs.begin(), r.recs.end(), probe, [keyCount](const Record& a, const Record& b) {
            return compareKey(a, b, keyCount) < 0;
        });
    return static_cast<std::size_t>(it - r.recs.begin());
}

int locate(const Rows& r, const Record& probe, int keyCount)
{
    if (keyCount == 0) {
        for (std::size_t i = 0; i < r.recs.size(); ++i) {
            if (r.recs[i] == probe)
                return static_cast<int>(i);
        }
        return -1;
    }
    const std::size_t at = lowerBound(r, probe, keyCount);
    if (at < r.recs.size() && compareKey(r.recs[at], probe, keyCount) == 0)
        return static_cast<int>(at);
    return -1;
}

bool sortByKey(Rows& r, int keyCount)
{
    if (keyCount == 0)
        return true;
    auto less = [keyCount](const Record& a, const Record& b) { return compareKey(a, b, keyCount) < 0; };
    if (std::is_sorted(r.recs.begin(), r.recs.end(), less))
        return true;
    std::stable_sort(r.recs.begin(), r.recs.end(), less);
    return false;
}

Rows rowsInKeyOrder(std::vector<Record> records, int keyCount, bool* wereInOrder)
{
    Rows rows;
    rows.recs = std::move(records);
    rows.keys.assign(rows.recs.size(), std::nullopt);
    const bool inOrder = sortByKey(rows, keyCount);
    if (wereInOrder)
        *wereInOrder = inOrder;
    return rows;
}

void nameOrder(Rows& rows, int nameField, std::vector<int>& order)
{
    const int n = static_cast<int>(rows.recs.size());
    order.resize(n);
    std::iota(order.begin(), order.end(), 0);
    if (nameField < 0)
        return;
    for (int i = 0; i < n; ++i) {
        auto& k = rows.keys[i];
        if (!k) {
            const Value& v = rows.recs[i][nameField];
            const auto* s = std::get_if<QString>(&v);
            k.emplace(common::nameSortKey(s ? QStringView(*s) : QStringView()));
        }
    }
    // Stable: equal names stay in key (PLU number) order.
    std::stable_sort(order.begin(), order.end(),
                     [&rows](int a, int b) { return rows.keys[a]->compare(*rows.keys[b]) < 0; });
}

Rows mergeByKey(const Rows& rows, std::vector<Record> converted, std::span<const int> binding, int keyCount,
                bool replaceAll)
{
    // Sort once and merge once, so the row order of the file does not matter. Of rows with
    // the same key the last one wins, as if they had been stored one after the other.
    auto less = [keyCount](const Record& a, const Record& b) { return compareKey(a, b, keyCount) < 0; };
    if (!std::is_sorted(converted.begin(), converted.end(), less)) {
        // Positions are sorted, then the records moved into place along the order's cycles,
        // within the vector they came in: no second vector of records to fill.
        std::vector<int> order(converted.size());
        // The usual key, one whole number in every record, sorted as plain pairs of number and
        // position (stable, as the position breaks ties) without a look at each variant.
        std::vector<std::pair<qint32, int>> numbered;
        if (keyCount == 1) {
            numbered.reserve(converted.size());
            for (std::size_t k = 0; k < converted.size(); ++k) {
                const auto* v = std::get_if<qint32>(&converted[k][0]);
                if (!v)
                    break;
                numbered.emplace_back(*v, int(k));
            }
        }
        if (numbered.size() == converted.size()) {
            std::sort(numbered.begin(), numbered.end());
            for (std::size_t k = 0; k < numbered.size(); ++k)
                order[k] = numbered[k].second;
        } else {
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return compareKey(converted[a], converted[b], keyCount) < 0; });
        }
        for (std::size_t start = 0; start < order.size(); ++start) {
            if (std::size_t(order[start]) == start)
                continue;
            Record held = std::move(converted[start]);
            std::size_t k = start;
            for (;;) {
                const std::size_t from = std::size_t(order[k]);
                order[k] = int(k); // placed
                if (from == start) {
                    converted[k] = std::move(held);
                    break;
                }
                converted[k] = std::move(converted[from]);
                k = from;
            }
        }
    }
    // In key order: equal keys are neighbours, the records stay where they are.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < converted.size(); ++k) {
        if (kept > 0 && compareKey(converted[kept - 1], converted[k], keyCount) == 0)
            converted[kept - 1] = std::move(converted[k]);
        else if (kept++ != k)
            converted[kept - 1] = std::move(converted[k]);
    }
    converted.resize(kept);
    std::vector<Record> incoming = std::move(converted);
    Rows merged;
    if (replaceAll || rows.recs.empty()) {
        merged.recs = std::move(incoming);
        merged.keys.resize(merged.recs.size());
        return merged;
    }
    merged.recs.reserve(rows.recs.size() + incoming.size());
    merged.keys.reserve(rows.recs.size() + incoming.size());
    std::size_t i = 0, j = 0;
    while (i < rows.recs.size() || j < incoming.size()) {
        const int c = i == rows.recs.size() ? 1
            : j == incoming.size()          ? -1
                                            : compareKey(rows.recs[i], incoming[j], keyCount);
        if (c < 0) {
            // Untouched records keep their name-order sort keys.
            merged.recs.push_back(rows.recs[i]);
            merged.keys.push_back(rows.keys[i]);
            ++i;
        } else if (c > 0) {
            merged.recs.push_back(std::move(incoming[j]));
            merged.keys.emplace_back();
            ++j;
        } else {
            // Stored fields that are not declared keep their values.
            Record m = rows.recs[i];
            for (int b : binding)
                m[b] = std::move(incoming[j][b]);
            merged.recs.push_back(std::move(m));
            merged.keys.emplace_back();
            ++i;
            ++j;
        }
    }
    return merged;
}

} // namespace store::detail
