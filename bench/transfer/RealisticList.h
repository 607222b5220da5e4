#pragma once
// A shop's PLU list made at bench time from the system's Hungarian word list (Debian package
// hunspell-hu): names of one to three words with a size, skewed VAT classes and departments,
// shop-like prices, EAN-13 codes from a few hundred makers on most records.
#include "protocol/Record.h"

#include <QString>

#include <vector>

inline const char* const kHungarianWords = "/usr/share/hunspell/hu_HU.dic";

// Empty when the word list is missing. The same words give the same list on every run.
std::vector<protocol::Article> realisticArticles(uint32_t n, const QString& wordList);
