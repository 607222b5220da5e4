#pragma once
// The product list's name order: Hungarian alphabetical order, case ignored, computed by this
// program rather than by the system. ICU on Linux and Windows' own tables disagree on
// punctuation (Windows sorts "alma-lé" as "almalé" by default) and on the doubled Hungarian
// letters ("nny", "ssz", "ccs"), so only one implementation gives the same order everywhere.
// The order follows ICU's Hungarian collation at secondary strength for the Windows-1250
// repertoire; characters outside it follow their code after the letters.
#include <QByteArray>
#include <QStringView>

namespace common {

// A key whose bytes, compared as unsigned bytes (QByteArray::compare, memcmp), give the name
// order. Equal keys mean names that differ at most in case.
QByteArray nameSortKey(QStringView name);

// The same order without building keys: <0, 0 or >0.
int compareNames(QStringView a, QStringView b);

} // namespace common
