#pragma once
// The one folding of texts for "contains" searches (the find line, the bulk change's name
// filter): letter case and accents ignored, so "o" finds "ő" and "ő" finds "Ő".
#include <QString>

namespace common {

// Lower case, accents dropped ("Őszibarack" -> "oszibarack").
QString foldForSearch(const QString& text);

} // namespace common
