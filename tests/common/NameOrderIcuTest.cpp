// The name order is the one Linux gave through ICU before it was the program's own: checked
// against QCollator on many names made of the characters a product name has.
#include "common/NameOrder.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

TEST(NameOrderIcu, SameOrderAsIcuHungarian)
{
    QCollator icu(QLocale(QLocale::Hungarian, QLocale::Hungary));
    icu.setCaseSensitivity(Qt::CaseInsensitive);

    QStringList pieces;
    for (const char* p : {"cs",  "dz",  "dzs", "gy",  "ly",  "ny",  "sz", "ty", "zs", "ccs", "ddz", "ddzs",
                          "ggy", "lly", "nny", "ssz", "tty", "zzs", "Cs", "SZ", "  ", "…",   "™",   "ß"})
        pieces << QString::fromUtf8(p);
    // Every letter, digit and symbol of Windows-1250.
    const QString cp1250 = QString::fromUtf8(
        "aábcdeéfghiíjklmnoóöőpqrstuúüűvwxyzAÁÉÍÓÖŐÚÜŰ0123456789"
        "ăâäąćčçďđěëęîĺľłńňôŕřśšşťţůýźžżÂĂĄĆÇČĎĐĚËĘÎĹĽŁŃŇÔŔŘŚŠŞŤŢŮÝŹŽŻµ"
        " -_.,;:!?'\"()[]{}/\\&#%@*+<=>|~$€§¶‰†‡•`´^˘˙¨˝¸˛ˇ°©®±÷×¬¦¤–—‘’‚“”„‹›«»·\u00a0\u00ad");
    for (QChar c : cp1250)
        pieces << QString(c);

    QRandomGenerator rng(20261216);
    QStringList names;
    for (int i = 0; i < 6000; ++i) {
        QString s;
        const int n = 1 + int(rng.bounded(6));
        for (int k = 0; k < n; ++k)
            s += pieces.at(int(rng.bounded(qsizetype(pieces.size()))));
        names << s;
    }
    int mismatches = 0;
    for (int i = 0; i + 1 < names.size(); ++i) {
        // Today's Linux build folded case before collating; so does the new order.
        const int want = icu.compare(names[i].toLower(), names[i + 1].toLower());
        const int got = common::compareNames(names[i], names[i + 1]);
        if ((want > 0) != (got > 0) || (want < 0) != (got < 0)) {
            if (++mismatches <= 10)
                ADD_FAILURE() << names[i].toStdString() << " / " << names[i + 1].toStdString() << ": ICU "
                              << want << ", ours " << got;
        }
    }
    EXPECT_EQ(mismatches, 0);
}
