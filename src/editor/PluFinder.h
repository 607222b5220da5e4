#pragma once
// Finding a product in the grid's order: a name that contains the typed text (letter case and
// accents ignored, so "o" finds "ő" and "ő" finds "Ő"), or a PLU number or barcode that starts
// with the typed digits. The folded names are computed once per record set and order, so a
// keystroke is one pass over plain strings.
#include <QString>

#include "common/SearchFold.h"

#include <vector>

namespace store {
class Table;
} // namespace store

namespace editor {

using common::foldForSearch;

class PluFinder {
public:
    struct Entry {
        QString name; // as stored; folded when the entries are set
        QString plu; // decimal digits
        QString ean;
    };

    // Entries in the grid's order.
    void setEntries(std::vector<Entry> entries);
    // Reads every row of the table's current order.
    void readTable(const store::Table& table);
    void clear() { entries_.clear(); }
    int size() const { return int(entries_.size()); }

    bool matches(int row, const QString& foldedText, bool digits) const;
    // The first matching row at or after `from`, going on from the top past the last row;
    // -1 when no row matches or the text is empty.
    int find(const QString& text, int from = 0) const;
    // The first row whose barcode is the scanned code, both read as 13 digits with leading
    // zeros (an EAN-8 or UPC-A code is stored that way); -1 when none has it.
    int findBarcode(const QString& code) const;

private:
    std::vector<Entry> entries_;
};

} // namespace editor
