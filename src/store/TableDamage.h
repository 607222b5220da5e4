#pragma once
// A table the program cannot open, or can list but never write, in the user's words: what is
// wrong (the engine's own text kept inside), that nothing was changed, and the way back (the
// newest readable backup, by the number plutool and the restore window give it).
#include "common/Errors.h"
#include "store/paradox/Paradox.h"

#include <QString>

#include <vector>

namespace store {

// The table file could not be read as a table; what() is the Hungarian text for the user.
class DamagedTable : public common::DatabaseError {
public:
    DamagedTable(const QString& dbPath, const QString& engineText);
    QString engineText() const { return engine_; }

private:
    QString engine_;
};

// "A PLU.db tábla sérült, ezért nem nyitható meg (…). …": the text of DamagedTable.
QString damagedTableText(const QString& dbPath, const QString& engineText);
// For a table that opens but whose next write would fail (a repeated key, a price that is no
// number): what is wrong, that it can be looked at but not saved, and the way back.
QString unwritableTableText(const QString& dbPath, const QString& engineText);
// The way back: the newest readable backup and how to restore it, or what to do without one.
QString wayBackText(const QString& dbPath);

namespace detail {
// Why writing these records would fail, as the engine says it, with the PLU named where it can
// be ("Record 3 is not in key order (or repeats a key); PLU 5"); empty when they can be. Values
// no write takes are looked for always; the whole encoding is tried only with `encode`.
QString writeProblemOf(const std::vector<paradox::FieldDef>& fields, int keyCount,
                       const std::vector<paradox::Record>& records, const QString& tableName,
                       const paradox::Language& language, bool encode);
} // namespace detail

} // namespace store
