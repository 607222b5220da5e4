// Where pxlib has no build (Windows), the tables of other layouts are written by our own writer.
// The layouts are checked against pxlib on Linux; here they only feed the store's file paths.
#include "StoreFixture.h"

#include "store/paradox/Paradox.h"

namespace storetest {

std::vector<PxField> oldLayout()
{
    using T = paradox::FieldType;
    return {{"PluSz", char(T::Long), 4},  {"nev", char(T::Alpha), 24}, {"afa", char(T::Long), 4},
            {"gyujto", char(T::Long), 4}, {"EAN", char(T::Alpha), 13}, {"ar", char(T::Money), 8}};
}

void writeWithPxlib(const QString& path, const std::vector<PxField>& fields,
                    const std::vector<std::vector<PxValue>>& records)
{
    std::vector<paradox::FieldDef> defs;
    for (const PxField& f : fields)
        defs.push_back({QString::fromLatin1(f.name), paradox::FieldType(f.type), f.size});
    std::vector<paradox::Record> out;
    for (const auto& rec : records) {
        paradox::Record r;
        for (const PxValue& v : rec) {
            if (const int* i = std::get_if<int>(&v))
                r.emplace_back(qint32(*i));
            else if (const double* d = std::get_if<double>(&v))
                r.emplace_back(*d);
            else if (const QString* s = std::get_if<QString>(&v))
                r.emplace_back(*s);
            else
                r.emplace_back(std::monostate{});
        }
        out.push_back(std::move(r));
    }
    paradox::writeTable(path, defs, 1, out);
}

} // namespace storetest
