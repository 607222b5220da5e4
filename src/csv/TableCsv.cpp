#include "TableCsv.h"

#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace plucsv {

namespace {

const char* const kFieldNames[ColumnCount] = {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"};

// Reads at most one byte more than a CSV file may have: a huge file (or a device that never
// ends) is refused without being held in memory.
QString readFileOrExplain(const QString& path, QByteArray& bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("A(z) %1 fájl nem olvasható: %2").arg(shown, f.errorString());
    if (!f.isSequential() && f.size() > kMaxFileBytes)
        return QStringLiteral("A(z) %1 fájl nem tölthető be, a PLU tábla nem változott: %2")
            .arg(shown, tooLargeReason(f.size()));
    bytes = f.read(kMaxFileBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return QStringLiteral("A(z) %1 fájl nem olvasható: %2").arg(shown, f.errorString());
    if (bytes.size() > kMaxFileBytes)
        return QStringLiteral("A(z) %1 fájl nem tölthető be, a PLU tábla nem változott: %2")
            .arg(shown, tooLargeReason(bytes.size()));
    return {};
}

bool isTableFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("db") || suffix == QStringLiteral("px") ||
           (suffix.size() == 3 && (suffix.startsWith(u'x') || suffix.startsWith(u'y')) && suffix[1] == u'g');
}

} // namespace

std::array<int, ColumnCount> columnFields(store::Table& table)
{
    std::array<int, ColumnCount> idx{};
    for (int c = 0; c < ColumnCount; ++c)
        idx[c] = table.fieldByName(QString::fromLatin1(kFieldNames[c])).index();
    return idx;
}

ImportOutcome importCsvFile(store::Table& t, const QString& path, bool replace)
{
    const QString shown = QDir::toNativeSeparators(path);   // as the user's system writes it
    ImportOutcome result;
    QByteArray bytes;
    if (const QString problem = readFileOrExplain(path, bytes); !problem.isEmpty()) {
        result.message = problem;
        return result;
    }
    const ImportData data = readPluCsv(bytes);
    if (!data.errors.empty()) {
        result.message = QStringLiteral("A(z) %1 fájl hibás, a PLU tábla nem változott. Hibás sorok: %2")
                             .arg(shown).arg(data.errors.size());
        result.details = errorReport(data.errors);
        return result;
    }
    if (replace && data.rows.empty()) {
        // Emptying a whole product list by a mistaken file is never what a user wants.
        result.message = QStringLiteral("A(z) %1 fájlban nincs egyetlen PLU sem; a tábla nem ürül ki.").arg(shown);
        return result;
    }
    QSet<qint32> existing;
    const int keyIdx = t.fieldByName(QStringLiteral("PluSz")).index();
    for (int row = 0; row < t.recordCount(); ++row)
        if (const auto* k = std::get_if<qint32>(&t.value(row, keyIdx)))
            existing.insert(*k);
    std::vector<paradox::Record> records;
    records.reserve(data.rows.size());
    QSet<qint32> kept;
    for (const PluRow& r : data.rows) {
        records.push_back(toRecord(r));
        if (existing.contains(r.pluSz))
            kept.insert(r.pluSz);
        else
            ++result.added;
    }
    t.upsertMany(records, replace);
    result.ok = true;
    result.rows = int(data.rows.size());
    result.changed = int(kept.size());
    result.removed = replace ? int(existing.size() - kept.size()) : 0;
    result.message = QStringLiteral("%1 PLU betöltve: %2 új, %3 módosítva")
                         .arg(result.rows).arg(result.added).arg(result.changed);
    if (replace)
        result.message += QStringLiteral(", %1 törölve").arg(result.removed);
    result.message += u'.';
    return result;
}

ExportOutcome exportCsvFile(store::Table& t, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);   // as the user's system writes it
    ExportOutcome result;
    if (isTableFile(path)) {
        result.message = QStringLiteral("A(z) %1 táblafájlnak látszik; az export nem írhatja felül.").arg(shown);
        return result;
    }
    const std::array<int, ColumnCount> idx = columnFields(t);
    std::vector<std::array<QString, ColumnCount>> records;
    records.reserve(size_t(t.recordCount()));
    for (int row = 0; row < t.recordCount(); ++row) {
        std::array<QString, ColumnCount> cells;
        for (int c = 0; c < ColumnCount; ++c) {
            const paradox::Value& v = t.value(row, idx[c]);
            const auto* money = std::get_if<double>(&v);
            if (money && std::isfinite(*money) && std::floor(*money) == *money && std::fabs(*money) < 1e15)
                cells[c] = QString::number(qint64(*money));   // whole forints, no grouping
            else
                cells[c] = t.field(idx[c]).textOf(v);
        }
        records.push_back(std::move(cells));
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(exportCsv(records)) < 0 || !f.commit()) {
        result.message = QStringLiteral("A(z) %1 fájl nem írható: %2").arg(shown, f.errorString());
        return result;
    }
    result.ok = true;
    result.count = int(records.size());
    result.message = QStringLiteral("%1 PLU kiírva: %2").arg(result.count).arg(shown);
    return result;
}

} // namespace plucsv
