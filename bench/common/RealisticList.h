#pragma once
// A shop's PLU list for the benchmarks, made from the system's Hungarian word list (Debian
// package hunspell-hu) and a seed: the same list for the same seed on every run. Names as
// a shop types them into at most 18 characters (nouns, adjectives and maker-like proper names
// of the word list, sizes such as "0,5l", "250g" or "6x1,5l", fat contents, abbreviations cut
// with a dot, some in capitals), prices ending as shops end them, VAT classes, departments and
// decimals in a shop's proportions, weighed goods with the shop's own codes, EAN-13 (and
// zero-filled EAN-8) codes with valid check digits from a few hundred makers on most records.
#include "protocol/Record.h"
#include "store/paradox/Paradox.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The word list; its affix file (hu_HU.aff, beside it) tells nouns, adjectives and names apart.
inline const char* const kHungarianWords = "/usr/share/hunspell/hu_HU.dic";

// Records numbered 1..n. Empty when the word list is missing.
std::vector<protocol::Article>
realisticArticles(uint32_t n, const QString& wordList = QString::fromLatin1(kHungarianWords),
                  uint64_t seed = 1);

// The list as a user's CSV file: the export form (UTF-8 with byte-order mark, ';', the grid's
// titles, CRLF), rows in the order given.
QByteArray realisticCsv(const std::vector<protocol::Article>& list);

// What import takes from realisticCsv(list): the records as the table holds them, and the rows
// it refused (0 for a sound list).
struct ImportedList {
    std::vector<paradox::Record> records;
    int refused = 0;
};
ImportedList importedList(const std::vector<protocol::Article>& list);

// Prints "<who>: realistic list of n records, import accepts k" on stdout; returns k == n.
bool printImportCheck(const char* who, const std::vector<protocol::Article>& list);

// The records of realisticArticles(n) as import makes them; prints "<who>: realistic list of n
// records (seed s), import accepts k" on stdout. Exits with a message when the word list is
// missing or import refuses a row, so that no figure is measured on another list.
std::vector<paradox::Record> realisticRecords(const char* who, uint32_t n, uint64_t seed = 1);

// Writes PLU.db of the current folder through the table layer with those records.
void writeRealisticTable(const char* who, uint32_t n, uint64_t seed = 1);
