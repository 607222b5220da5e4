#pragma once
// The table object's records in primary-key order, with the name-order sort keys beside them and
// the undo journal of a change being written; the key order, the name order and the import's
// merge by key. No files, no cursor.
#include "store/paradox/Paradox.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace store::detail {

using paradox::Record;
using paradox::Value;

// Null sorts first, as a blank key does in the engine's indexes.
int compareValue(const Value& a, const Value& b);

// The records of a table in key order, with the name-order sort keys kept beside them
// (computed only when the name order is wanted). While a change is being written, every
// operation is logged so that a failed write can put the records back without a copy.
struct Rows {
    using SortKey = std::optional<QByteArray>; // name-order key, compared as bytes
    std::vector<Record> recs;
    std::vector<SortKey> keys;

    struct Undo {
        enum class Kind { Inserted, Erased, Replaced, Swapped, ValueReplaced } kind;
        std::size_t at = 0;
        std::size_t field = 0; // ValueReplaced: the stored field
        Value value; // ValueReplaced: the value that was there
        SortKey key;
        // Swapped: the whole former contents; Erased, Replaced: the one record that was there
        // (kept out of the entry, so that a change of many values logs small entries).
        std::vector<Record> allRecs;
        std::vector<SortKey> allKeys;
    };
    std::vector<Undo>* journal = nullptr;

    // Each operation makes room for itself and its log entry first: once it changes anything it
    // cannot fail half-way (the moves below do not throw).
    void insert(std::size_t at, Record r)
    {
        if (recs.size() == recs.capacity())
            recs.reserve(2 * recs.size() + 16);
        if (keys.size() == keys.capacity())
            keys.reserve(2 * keys.size() + 16);
        if (journal)
            journal->push_back({Undo::Kind::Inserted, at, 0, {}, {}, {}, {}});
        recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), std::nullopt);
    }
    void erase(std::size_t at)
    {
        if (journal) {
            std::vector<Record> was;
            was.reserve(1);
            Undo& u = journal->emplace_back(Undo{Undo::Kind::Erased, at, 0, {}, {}, std::move(was), {}});
            u.allRecs.push_back(std::move(recs[at]));
            u.key = std::move(keys[at]);
        }
        recs.erase(recs.begin() + static_cast<std::ptrdiff_t>(at));
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void replace(std::size_t at, Record r)
    {
        if (journal) {
            std::vector<Record> was;
            was.reserve(1);
            Undo& u = journal->emplace_back(Undo{Undo::Kind::Replaced, at, 0, {}, {}, std::move(was), {}});
            u.allRecs.push_back(std::move(recs[at]));
            u.key = std::move(keys[at]);
        }
        recs[at] = std::move(r);
        keys[at].reset();
    }
    // Replaces one stored value of a record in place; its name-order key stays unless
    // dropKey (the value is the name).
    void replaceValue(std::size_t at, std::size_t field, Value v, bool dropKey)
    {
        if (journal) {
            Undo& u = journal->emplace_back(Undo{Undo::Kind::ValueReplaced, at, field, {}, {}, {}, {}});
            u.value = std::move(recs[at][field]);
            if (dropKey)
                u.key = std::move(keys[at]);
        }
        recs[at][field] = std::move(v);
        if (dropKey)
            keys[at].reset();
    }
    // Takes the other's records as a whole.
    void replaceAll(Rows&& other)
    {
        if (journal) {
            Undo& u = journal->emplace_back(Undo{Undo::Kind::Swapped, 0, 0, {}, {}, {}, {}});
            u.allRecs = std::move(recs);
            u.allKeys = std::move(keys);
        }
        recs = std::move(other.recs);
        keys = std::move(other.keys);
    }
    // Reverts the logged operations, newest first. Only moves and vector shifts: the room for
    // them exists already, so this does not fail for want of memory.
    void undo(std::vector<Undo>& log)
    {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            const auto at = static_cast<std::ptrdiff_t>(it->at);
            switch (it->kind) {
            case Undo::Kind::Inserted:
                recs.erase(recs.begin() + at);
                keys.erase(keys.begin() + at);
                break;
            case Undo::Kind::Erased:
                recs.insert(recs.begin() + at, std::move(it->allRecs.front()));
                keys.insert(keys.begin() + at, std::move(it->key));
                break;
            case Undo::Kind::Replaced:
                recs[it->at] = std::move(it->allRecs.front());
                keys[it->at] = std::move(it->key);
                break;
            case Undo::Kind::ValueReplaced:
                recs[it->at][it->field] = std::move(it->value);
                if (it->key)
                    keys[it->at] = std::move(it->key);
                break;
            case Undo::Kind::Swapped:
                recs = std::move(it->allRecs);
                keys = std::move(it->allKeys);
                break;
            }
        }
        log.clear();
    }
};

// The key order over the first keyCount fields (none: a table without a key keeps its order).
int compareKey(const Record& a, const Record& b, int keyCount);
// Index of the record with the same key (the same contents in a table without a key), or -1.
int locate(const Rows& r, const Record& probe, int keyCount);
std::size_t lowerBound(const Rows& r, const Record& probe, int keyCount);
// Sorts by key; returns whether the records were in key order already.
bool sortByKey(Rows& r, int keyCount);
// Records read from a file, in key order, without sort keys yet.
Rows rowsInKeyOrder(std::vector<Record> records, int keyCount, bool* wereInOrder = nullptr);

// The rows in the order of the name index (nameField: the stored name field; -1 none, then in
// key order): order[row] = record. Computes the missing sort keys.
void nameOrder(Rows& rows, int nameField, std::vector<int>& order);

// The import's merge into a keyed table: the incoming records (stored layout) sorted once, the
// last of equal keys winning, merged by key into `rows`; a matched record keeps the stored
// fields that are not bound (binding: declared field -> stored field). replaceAll: the result is
// exactly the incoming records.
Rows mergeByKey(const Rows& rows, std::vector<Record> incoming, std::span<const int> binding, int keyCount,
                bool replaceAll);

} // namespace store::detail
