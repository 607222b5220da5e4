#include "common/SearchFold.h"

namespace common {

QString foldForSearch(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            out.append(c.toLower());
            continue;
        }
        // The base letter of a composed one: ő -> o, Ű -> U.
        if (c.decompositionTag() == QChar::Canonical) {
            const QString d = c.decomposition();
            if (!d.isEmpty())
                c = d.at(0);
        }
        if (c.category() == QChar::Mark_NonSpacing)
            continue; // a combining accent typed on its own
        out.append(c.toCaseFolded());
    }
    return out;
}

} // namespace common
