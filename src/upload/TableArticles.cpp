// The table's records as the register will receive them, without writing the article file.
#include "upload/ArticleFile.h"
#include "upload/UploadPreview.h"

#include "rexon/ArticleList.h"
#include "rexon/Failure.h"
#include "store/Table.h"

#include <array>

namespace upload {

// Each row is formatted by articleLine and parsed back, so the result holds what the text line
// carries, not the raw table values. Exceptions from either step pass to the caller.
protocol::Memory tableArticles(store::Table& table)
{
    std::array<const store::Field*, 7> fields{};
    std::array<int, 7> index{};
    int n = 0;
    // The order of the names fixes the slots used below: values[0] is PluSz, values[6] is pd.
    for (const char* name : {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"}) {
        fields[size_t(n)] = &table.fieldByName(QString::fromLatin1(name));
        index[size_t(n)] = fields[size_t(n)]->index();
        ++n;
    }
    const auto integer = [](const paradox::Value* v) -> std::optional<qint32> {
        // A value of another type, such as a null, yields nullopt, which the line shows as an
        // empty field.
        if (const auto* i = std::get_if<qint32>(v))
            return *i;
        return std::nullopt;
    };
    protocol::Memory memory;
    std::array<const paradox::Value*, 7> values{};
    for (int row = 0; row < table.recordCount(); ++row) {
        table.rowValues(row, index, values);
        ArticleFields f;
        f.pluSz = integer(values[0]);
        f.nev = fields[1]->textOf(*values[1]);
        f.afa = integer(values[2]);
        f.gyujto = integer(values[3]);
        f.ean = fields[4]->textOf(*values[4]);
        f.ar = fields[5]->textOf(*values[5]);
        f.pd = integer(values[6]);
        // Line numbers as in the article file: three header lines come first.
        protocol::Article a = rexon::parseArticleLine(articleLine(f), row + 4);
        const uint32_t plu = a.plu;
        // A later row with the same PLU replaces the earlier one.
        memory.insert_or_assign(plu, std::move(a));
    }
    return memory;
}

// Only a rexon::Failure becomes nullopt; exceptions of unrelated types still reach the caller.
std::optional<UploadPreview> previewTableUpload(store::Table& table, const QString& dir)
{
    try {
        return previewUpload(tableArticles(table), dir);
    } catch (const rexon::Failure&) {
        return std::nullopt;
    }
}

} // namespace upload
