/*
 * Builds the same table layout and records on every call, so a test can generate its expected data
 * again instead of storing it. Values depend only on the record number, which makes a shorter
 * table a prefix of a longer one.
 */
#pragma once
// Shared pieces of the Paradox tests: the PLU layout and a generator of PLU records.
#include "store/paradox/Paradox.h"

#include <QString>

#include <vector>

namespace testdata {

inline QString fixture(const char* name)
{
    // PARADOX_FIXTURES must be a string literal, as it is joined to the slash at compile time.
    return QStringLiteral(PARADOX_FIXTURES "/") + QLatin1String(name);
}

inline std::vector<paradox::FieldDef> pluFields()
{
    using T = paradox::FieldType;
    // The sizes add up to 61 bytes. Tests that patch bytes at fixed offsets depend on this order
    // and these sizes.
    return {{"PluSz", T::Long, 4}, {"nev", T::Alpha, 24}, {"afa", T::Long, 4}, {"gyujto", T::Long, 4},
            {"EAN", T::Alpha, 13}, {"ar", T::Money, 8},   {"pd", T::Long, 4}};
}

// count records, PLU numbers 1..count, with accented names, blanks spread over every field,
// negative and fractional prices.
inline std::vector<paradox::Record> pluRecords(int count)
{
    static const QString names[] = {QStringLiteral("Őszibarack üveges"),  QStringLiteral("Kenyér fél kg"),
                                    QStringLiteral("Tej 2,8% ÁRVÍZTŰRŐ"), QStringLiteral("tükörfúrógép"),
                                    QStringLiteral("Čaj – zöld"),         QStringLiteral("x")};
    std::vector<paradox::Record> out;
    for (int i = 1; i <= count; ++i) {
        paradox::Record r;
        r.emplace_back(qint32(i));
        // The longest name has 18 characters, leaving 6 of the field's 24 for the number.
        r.emplace_back(i % 11 == 0 ? paradox::Value{} : paradox::Value{names[i % 6] + QString::number(i)});
        r.emplace_back(i % 7 == 0 ? paradox::Value{} : paradox::Value{qint32(i % 5 + 1)});
        r.emplace_back(i % 13 == 0 ? paradox::Value{} : paradox::Value{qint32(i % 12 + 1)});
        // Ten zero-padded digits after 599 fill the 13 characters exactly: record 1 gets
        // 5990000000001.
        r.emplace_back(i % 3 == 0 ? paradox::Value{}
                                  : paradox::Value{QStringLiteral("599%1").arg(i, 10, 10, QLatin1Char('0'))});
        // Record 4 gets -5.0, record 5 gets 500.0 and record 6 gets 6.5.
        const double price = (i % 4 == 0) ? -(i * 1.25) : (i % 4 == 1 ? i * 100.0 : i + 0.5);
        r.emplace_back(i % 17 == 0 ? paradox::Value{} : paradox::Value{price});
        r.emplace_back(i % 5 == 0 ? paradox::Value{} : paradox::Value{qint32(i % 4)});
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace testdata
