/*
 * Builds the Hungarian messages shown when a table is damaged, and works out in advance why a
 * write of its records would fail. Both damage messages combine the table's file name, the
 * engine's text and a way back chosen from the backup list. DamagedTable composes its message this
 * way when constructed and also keeps the engine's text by itself.
 */
#include "store/TableDamage.h"

#include "store/Backups.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace store {

namespace {

// The engine's texts end in a full stop or not; inside parentheses they go without one.
QString bare(QString text)
{
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

// Takes the first listed backup with a non-negative record count, so calling it the newest relies
// on the order listBackups returns.
QString wayBackText(const QString& dbPath)
{
    std::vector<BackupInfo> list;
    try {
        // A common::Error here leaves the list empty, so the user still gets the advice for having
        // no backup.
        list = listBackups(dbPath);
    } catch (const common::Error&) {
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const BackupInfo& b = list[i];
        // Skipped entries still count towards the number shown: if the first two are skipped, the
        // text says "plutool restore 3".
        if (b.recordCount < 0)
            continue;
        return QStringLiteral(
                   "A legújabb ép biztonsági mentés a(z) %1. (%2, %3, %4 PLU, %5): visszaállítható "
                   "a táblázat jobb egérgombos menüjének Visszaállítás… parancsával, vagy parancssorból: "
                   "plutool restore %1")
            .arg(int(i) + 1)
            .arg(b.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), reasonText(b.reason))
            .arg(b.recordCount)
            .arg(QDir::toNativeSeparators(QFileInfo(b.path).fileName()));
    }
    return QStringLiteral("A(z) %1 mappában nincs ép biztonsági mentés: ha van másolata a(z) %2 fájlról, "
                          "tegye a helyére (a program bezárása után), vagy nevezze át a sérült fájlt, és a "
                          "program üres táblát hoz létre, amelybe CSV-ből vagy táblázatból importálhat.")
        .arg(QString::fromLatin1(kBackupFolderName), QFileInfo(dbPath).fileName());
}

QString damagedTableText(const QString& dbPath, const QString& engineText)
{
    // One arg call fills all three places, so a percent sign in the engine's text is not taken for
    // a placeholder.
    return QStringLiteral(
               "A(z) %1 tábla sérült, ezért nem nyitható meg (%2). A program nem változtatott rajta. %3")
        .arg(QFileInfo(dbPath).fileName(), bare(engineText), wayBackText(dbPath));
}

QString unwritableTableText(const QString& dbPath, const QString& engineText)
{
    return QStringLiteral("A(z) %1 tábla sérült: megnézhető, de semmilyen változás nem menthető bele (%2). "
                          "A program nem változtatott rajta. %3")
        .arg(QFileInfo(dbPath).fileName(), bare(engineText), wayBackText(dbPath));
}

namespace detail {

// Returns an empty text when no problem is found. The finite-number check runs regardless; encode
// adds a trial serialize whose result is discarded.
QString writeProblemOf(const std::vector<paradox::FieldDef>& fields, int keyCount,
                       const std::vector<paradox::Record>& records, const QString& tableName,
                       const paradox::Language& language, bool encode)
{
    auto plu = [](const paradox::Record& r) {
        // A first field that is empty or not a qint32 adds no PLU suffix.
        const auto* key = r.empty() ? nullptr : std::get_if<qint32>(&r[0]);
        return key ? QStringLiteral("; PLU %1").arg(*key) : QString();
    };
    for (const paradox::Record& r : records)
        for (std::size_t f = 0; f < r.size() && f < fields.size(); ++f)
            if (const auto* v = std::get_if<double>(&r[f]); v && !std::isfinite(*v))
                return QStringLiteral("Field '%1': the value is not a finite number").arg(fields[f].name)
                    + plu(r);
    if (!encode)
        return {};
    try {
        paradox::serialize(fields, keyCount, records, tableName, language);
        return {};
    } catch (const common::Error& e) {
        QString text = e.text();
        // The engine counts records; the user knows PLU numbers.
        bool ok = false;
        // The second word must be a bare number: "Record 3 ..." gives records[2], while "Record
        // 3:" does not parse and leaves the text unchanged.
        const QString rest = text.section(u' ', 1, 1);
        const qsizetype n = rest.toLongLong(&ok);
        if (text.startsWith(QLatin1String("Record ")) && ok && n >= 1 && n <= qsizetype(records.size()))
            text += plu(records[size_t(n - 1)]);
        return text;
    }
}

} // namespace detail

DamagedTable::DamagedTable(const QString& dbPath, const QString& engineText)
    : common::DatabaseError(damagedTableText(dbPath, engineText)), engine_(engineText)
{}

} // namespace store
