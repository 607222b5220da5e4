#include "TableCsv.h"

#include "store/Backups.h"
#include "store/Table.h"

#include "common/DurableReplace.h"
#include "common/Errors.h"
#include "common/OsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <optional>
#include <vector>

namespace plucsv {

namespace {

const char* const kFieldNames[ColumnCount] = {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"};

// Why a file cannot be read, in the user's words; the system's own text only when nothing
// plainer fits.
QString unreadableText(const QString& path, const QString& systemText)
{
    const QFileInfo info(path);
    QString why;
    if (!info.exists())
        why = QStringLiteral("nincs ilyen fájl (ellenőrizze a nevét és a mappát)");
    else if (info.isDir())
        why = QStringLiteral("ez mappa, nem fájl");
    else if (!info.isReadable())
        why = QStringLiteral("nincs joga olvasni");
    else
        why = QStringLiteral("a rendszer nem tudja olvasni (%1)").arg(systemText);
    return QStringLiteral("A(z) %1 fájl nem olvasható: %2.").arg(QDir::toNativeSeparators(path), why);
}

// Reads at most one byte more than a CSV file may have: a huge file (or a device that never
// ends) is refused without being held in memory.
QString readFileOrExplain(const QString& path, QByteArray& bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (info.isDir())
        return unreadableText(path, QString());
    if (info.isFile() && info.size() > kMaxFileBytes)
        return QStringLiteral("A(z) %1 fájl nem tölthető be, a PLU tábla nem változott: %2")
            .arg(shown, tooLargeReason(info.size()));
    try {
        // Never waits: a FIFO is refused, a device is read without waiting.
        bytes = common::readWholeFile(path, kMaxFileBytes);
    } catch (const common::FileTooLargeError&) {
        return QStringLiteral("A(z) %1 fájl nem tölthető be, a PLU tábla nem változott: %2")
            .arg(shown, tooLargeReason(kMaxFileBytes + 1));
    } catch (const common::NotRegularFileError& e) {
        return e.text();
    } catch (const common::Error& e) {
        return unreadableText(path, e.text());
    }
    return {};
}

bool isTableFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("db") || suffix == QStringLiteral("px")
        || (suffix.size() == 3 && (suffix.startsWith(u'x') || suffix.startsWith(u'y')) && suffix[1] == u'g');
}

// What the user can do about a write that failed.
QString writeAdvice(const common::IoError& e)
{
    switch (e.code()) {
    case common::IoError::AccessDenied:
        return QStringLiteral(
            "Ellenőrizze, hogy a PLU.db és a PLU.PX nem írásvédett-e, és van-e írási joga a "
            "munkakönyvtárhoz, majd próbálja újra!");
    case common::IoError::DiskFull:
        return QStringLiteral("Szabadítson fel helyet a lemezen, majd próbálja újra!");
    default: return QStringLiteral("Ellenőrizze a munkakönyvtárat és a lemezt, majd próbálja újra!");
    }
}

// Empty when the table was backed up (or there is no table file yet), else why the import stops.
QString backupBeforeImport(store::Table& t)
{
    try {
        store::backupTable(t.filePath(), store::BackupReason::Import);
    } catch (const common::Error& e) {
        return QStringLiteral(
                   "A PLU tábla biztonsági mentése nem sikerült (%1), ezért az importálás elmaradt; "
                   "a PLU tábla nem változott. Ellenőrizze a szabad helyet és a MENTESEK mappát, majd "
                   "próbálja újra!")
            .arg(e.text());
    }
    return {};
}

} // namespace

std::array<int, ColumnCount> columnFields(store::Table& table)
{
    std::array<int, ColumnCount> idx{};
    for (int c = 0; c < ColumnCount; ++c)
        idx[c] = table.fieldByName(QString::fromLatin1(kFieldNames[c])).index();
    return idx;
}

namespace {

// Equal as the table stores them: numbers of either stored type by value, a missing barcode
// like an empty one.
bool sameValue(const paradox::Value& stored, const paradox::Value& incoming)
{
    // The usual case, both of one type, compared directly (as below, by value).
    if (stored.index() == incoming.index()) {
        if (const auto* a = std::get_if<qint32>(&stored))
            return *a == std::get<qint32>(incoming);
        if (const auto* a = std::get_if<double>(&stored))
            return *a == std::get<double>(incoming);
        if (const auto* a = std::get_if<QString>(&stored))
            return QStringView(*a) == QStringView(std::get<QString>(incoming));
        if (std::holds_alternative<std::monostate>(stored))
            return true;
    }
    auto number = [](const paradox::Value& v) -> std::optional<double> {
        if (const auto* i = std::get_if<qint32>(&v))
            return double(*i);
        if (const auto* d = std::get_if<double>(&v))
            return *d;
        return std::nullopt;
    };
    auto text = [](const paradox::Value& v) -> std::optional<QStringView> {
        if (std::holds_alternative<std::monostate>(v))
            return QStringView();
        if (const auto* s = std::get_if<QString>(&v))
            return QStringView(*s);
        return std::nullopt;
    };
    if (const auto a = number(stored), b = number(incoming); a && b)
        return *a == *b;
    if (const auto a = text(stored), b = text(incoming); a && b)
        return *a == *b;
    return false;
}

struct Comparison {
    int added = 0, changed = 0, unchanged = 0, removedByReplace = 0;
};

Comparison compareWithTable(store::Table& t, const std::vector<PluRow>& rows)
{
    const std::array<int, ColumnCount> idx = columnFields(t);
    // A checked row's number is within the register's range: a slot for each, the table's row
    // holding it or -1. A stored number outside the range can match no row of a file.
    std::vector<int> rowOf;
    if (t.recordCount() > 0 && !rows.empty())
        rowOf.assign(size_t(plu::kMaxNumber) + 1, -1);
    const int count = t.recordCount();
    for (int row = 0; row < count && !rowOf.empty(); ++row)
        if (const auto* k = std::get_if<qint32>(&t.value(row, idx[ColPluSz])))
            if (*k >= plu::kMinNumber && *k <= plu::kMaxNumber)
                rowOf[size_t(*k)] = row;
    Comparison c;
    int matched = 0;
    paradox::Record rec(ColumnCount); // one, filled again for each row
    std::array<const paradox::Value*, ColumnCount> stored{};
    for (const PluRow& r : rows) {
        const bool numbered = r.pluSz >= 0 && r.pluSz <= plu::kMaxNumber;
        const int at = rowOf.empty() || !numbered ? -1 : rowOf[size_t(r.pluSz)];
        if (at < 0) {
            ++c.added;
            continue;
        }
        ++matched;
        assignRecord(r, rec);
        t.rowValues(at, idx, stored);
        bool same = true;
        for (int col = 0; col < ColumnCount && same; ++col)
            same = sameValue(*stored[col], rec[col]);
        ++(same ? c.unchanged : c.changed);
    }
    // Records without a number are never in a file, so replacing removes them too.
    c.removedByReplace = t.recordCount() - matched;
    return c;
}

} // namespace

ImportPlan planImport(store::Table& t, const QString& path)
{
    ImportPlan plan;
    QByteArray bytes;
    if (const QString problem = readFileOrExplain(path, bytes); !problem.isEmpty()) {
        plan.message = problem;
        return plan;
    }
    ImportData data = readPluFile(bytes);
    if (data.errors.size() == 1 && data.errors.front().line == 0) {
        // A fault of the whole file (not a spreadsheet, damaged, too many rows): one line.
        plan.message = QStringLiteral("A(z) %1 fájl nem tölthető be, a PLU tábla nem változott: %2")
                           .arg(QDir::toNativeSeparators(path), data.errors.front().reason);
        return plan;
    }
    if (!data.errors.empty()) {
        plan.message = QStringLiteral("A(z) %1 fájl hibás, a PLU tábla nem változott. Hibás sorok: %2")
                           .arg(QDir::toNativeSeparators(path))
                           .arg(data.errors.size());
        plan.details = errorReport(data.errors);
        return plan;
    }
    plan.rows = std::move(data.rows);
    const Comparison c = compareWithTable(t, plan.rows);
    plan.ok = true;
    plan.added = c.added;
    plan.changed = c.changed;
    plan.unchanged = c.unchanged;
    plan.removedByReplace = c.removedByReplace;
    return plan;
}

ImportOutcome applyImport(store::Table& t, const ImportPlan& plan, const QString& path, bool replace)
{
    ImportOutcome result;
    if (!plan.ok) {
        result.message = plan.message;
        result.details = plan.details;
        return result;
    }
    if (replace && plan.rows.empty()) {
        // Emptying a whole product list by a mistaken file is never what a user wants.
        result.message = QStringLiteral("A(z) %1 fájlban nincs egyetlen PLU sem; a tábla nem ürül ki.")
                             .arg(QDir::toNativeSeparators(path));
        return result;
    }
    // The table may have changed since the plan (another process): count against it as it is now.
    const Comparison c = compareWithTable(t, plan.rows);
    result.ok = true;
    result.rows = int(plan.rows.size());
    result.added = c.added;
    result.changed = c.changed;
    result.unchanged = c.unchanged;
    result.removed = replace ? c.removedByReplace : 0;
    if (result.added + result.changed + result.removed > 0) {
        std::vector<paradox::Record> records;
        records.reserve(plan.rows.size());
        for (const PluRow& r : plan.rows)
            records.push_back(toRecord(r));
        // The way back from a wrong file: the table as it was, before it is written.
        if (QString problem = backupBeforeImport(t); !problem.isEmpty()) {
            ImportOutcome stopped;
            stopped.message = problem;
            return stopped;
        }
        try {
            t.upsertMany(std::move(records), replace);
        } catch (const common::IoError& e) {
            ImportOutcome stopped;
            stopped.message =
                QStringLiteral("A(z) %1 tábla nem írható (%2), ezért az importálás elmaradt; a PLU tábla "
                               "nem változott. %3")
                    .arg(QDir::toNativeSeparators(t.filePath()), e.text(), writeAdvice(e));
            return stopped;
        }
        result.written = true;
    }
    result.message = QStringLiteral("%1 PLU betöltve: %2 új, %3 módosítva, %4 változatlan")
                         .arg(result.rows)
                         .arg(result.added)
                         .arg(result.changed)
                         .arg(result.unchanged);
    if (replace)
        result.message += QStringLiteral(", %1 törölve").arg(result.removed);
    result.message += u'.';
    if (!result.written)
        result.message += QStringLiteral(" A PLU tábla nem változott.");
    return result;
}

ImportOutcome importCsvFile(store::Table& t, const QString& path, bool replace)
{
    return applyImport(t, planImport(t, path), path, replace);
}

ExportOutcome exportCsvFile(store::Table& t, const QString& path)
{
    ExportOutcome result;
    if (isTableFile(path)) {
        result.message = QStringLiteral("A(z) %1 táblafájlnak látszik; az export nem írhatja felül.")
                             .arg(QDir::toNativeSeparators(path));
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
                cells[c] = QString::number(qint64(*money)); // whole forints, no grouping
            else
                cells[c] = t.field(idx[c]).textOf(v);
        }
        records.push_back(std::move(cells));
    }
    // Replaced like the table: a cut or a full disk leaves the earlier export whole.
    try {
        common::writeFileAtomically(path, exportCsv(records));
    } catch (const common::Error& e) {
        const QFileInfo info(path);
        const QString why = info.isDir()   ? QStringLiteral(" (ez mappa, nem fájl)")
            : !info.absoluteDir().exists() ? QStringLiteral(" (nincs ilyen mappa)")
                                           : QString();
        result.message = QStringLiteral("A(z) %1 fájl nem írható: %2%3")
                             .arg(QDir::toNativeSeparators(path), e.text(), why);
        return result;
    }
    result.ok = true;
    result.count = int(records.size());
    result.message =
        QStringLiteral("%1 PLU kiírva: %2").arg(result.count).arg(QDir::toNativeSeparators(path));
    return result;
}

} // namespace plucsv
