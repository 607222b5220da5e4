#pragma once
// Saving the editor panel into the PLU table: the checks in their fixed order, positioning,
// the seven writes, Post and Refresh. No widgets: the window gathers the input and shows the
// message that comes back.
#include <QString>

namespace store {
class Table;
} // namespace store

namespace editor {

struct PluInput {
    int kodValue = 1; // the number field's value (empty or no integer reads as 1)
    QString kodText; // its text, the key text of the duplicate lookup
    QString nev;
    int afaIndex = -1; // selected VAT item, -1 none
    int gyujtoValue = 1;
    QString ean;
    double ar = 0;
    int pdIndex = 3; // selected decimal-places item, -1 none
};

enum class SaveResult {
    Saved,
    DuplicateNumber, // "Ilyen PLU szám már van!"
    NoName, // "A nevet meg kell adni!"
    NoVat, // "ÁFA-t meg kell adni!"
    ShortBarcode, // "Túl rövid a vonalkód!"
    RecordGone, // the record Modify opened is no longer in the table
};

// The user's text for a result other than Saved, and whether it goes to the error message box
// (true) or the information window (false).
QString saveMessage(SaveResult r);
bool inErrorBox(SaveResult r);

// The table's "Key violation." with what it means here, in Hungarian: the number, as read and
// written, is taken (an emptied number field reads as 1, while the lookup used the empty text).
QString keyViolationText(int kodValue);

// Runs the save on a table in PLU-number order. newRecord: the edit began with New PLU;
// originalKey: the PLU number Modify opened (0 after New PLU). Table failures propagate.
// A record opened by Modify is found again by its original number, never by position, so a
// table that changed during the edit cannot make the save overwrite another record.
// A Post that fails leaves no pending record behind: the editors still hold the input, and a
// pending copy would be posted again, and fail again, by the next move of the table.
SaveResult savePlu(store::Table& table, const PluInput& in, bool newRecord, qint32 originalKey);

} // namespace editor
