#pragma once
// The data module: owns the two table objects for the whole run, creates PLU.db on first start
// and prepares it at start-up.
#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include "store/Table.h"

namespace store {

class TablePrefetch;

class TaF {
public:
    TaF();
    ~TaF(); // closes the tables; a pending record is discarded

    // Start-up: create PLU.db when missing, try to open it, upgrade an older layout when the
    // open fails, leave the table closed. Errors propagate to the caller (the start-up shows them).
    // LeaveToFirstWrite is for a caller that writes the table at once (an import): a missing
    // PLU.db is not created empty, PluT is only named, and PluT.openNew() lets that write create
    // it, flushing the table once instead of twice.
    enum class Missing { Create, LeaveToFirstWrite };
    void FormCreate(Missing missing = Missing::Create);
    // Starts reading PLU.db of the working folder on a thread of its own (TablePrefetch), for
    // the FormCreate that follows to take instead of reading it there (the window is built
    // meanwhile); or hands it such a read begun already.
    void startReading();
    void startReading(std::unique_ptr<TablePrefetch> reading);

    // Creates the table that the object names when no table of that name exists in the
    // database directory (case-insensitive). True when it created one.
    bool Letrehoz(Table& table, const QString& tableName, const QString& databaseName);

    Table PluT{QStringLiteral("PluT")};
    Table iPluT{QStringLiteral("iPluT")};

    Field* PluTPluSz;
    Field* PluTnev;
    Field* PluTafa;
    Field* PluTgyujto;
    Field* PluTEAN;
    Field* PluTar;
    Field* PluTpd;

    Field* iPluTPluSz;
    Field* iPluTnev;
    Field* iPluTafa;
    Field* iPluTgyujto;
    Field* iPluTEAN;
    Field* iPluTar;

private:
    std::unique_ptr<TablePrefetch> prefetch_;
    // Copies an older six-field PLU.db into iPLU and puts the copy in its place.
    void upgrade(std::exception_ptr openError);
    void rescueFinishedCopy();
    void finishStoppedMove();
    void rebuildStrayIndex(TablePrefetch* prefetch);
    static void moveTableFiles(const QString& fromDb, const QString& toDb);
};

// Called with the name of each upgrade step just completed ("copy created", "copy written",
// "indexes removed", "DB renamed", "PX renamed"); empty in the program. Lets a test stop the
// upgrade at a chosen step.
extern std::function<void(const char* step)> upgradeStepHook;

// The instance created at start-up (as the application's forms are reachable by name).
extern TaF* aF;

} // namespace store
