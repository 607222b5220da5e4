/*
 * Checks the gathered input and returns at the first failed check, before anything is written;
 * then it positions the table, writes the fields and posts. Refusals come back as a SaveResult,
 * which saveMessage and inErrorBox turn into a text and a kind of window. A failure while writing
 * or posting is thrown on, after the pending record is cancelled.
 */
#include "editor/PluSave.h"

#include "common/Errors.h"
#include "common/PluRules.h"
#include "store/Field.h"
#include "store/Table.h"

namespace editor {

QString saveMessage(SaveResult r)
{
    switch (r) {
    case SaveResult::DuplicateNumber: return QStringLiteral("Ilyen PLU szám már van!");
    case SaveResult::NoName: return QStringLiteral("A nevet meg kell adni!");
    case SaveResult::NoVat: return QStringLiteral("ÁFA-t meg kell adni!");
    case SaveResult::ShortBarcode: return QStringLiteral("Túl rövid a vonalkód!");
    case SaveResult::RecordGone: return QStringLiteral("A módosított PLU már nincs meg a táblában!");
    case SaveResult::Saved: break;
    }
    return QString();
}

bool inErrorBox(SaveResult r)
{
    return r == SaveResult::DuplicateNumber || r == SaveResult::NoName || r == SaveResult::RecordGone;
}

QString keyViolationText(int kodValue)
{
    return QStringLiteral("Key violation.\n\nA PLU nincs elmentve: már van PLU ezzel a számmal "
                          "(%1). Az üres PLU szám 1-nek számít. Írjon be másik PLU számot, vagy "
                          "nyomja meg a Mégsem gombot.")
        .arg(kodValue);
}

SaveResult savePlu(store::Table& t, const PluInput& in, bool newRecord, qint32 originalKey)
{
    t.first();
    // The lookup runs only when the number differs from the one opened, so an unchanged record
    // does not count as its own duplicate: 5 kept as 5 skips it, 5 changed to 7 looks for 7.
    if (in.kodValue != originalKey && t.findKey(in.kodText))
        return SaveResult::DuplicateNumber;
    if (in.nev.isEmpty())
        return SaveResult::NoName;
    if (in.afaIndex < 0)
        return SaveResult::NoVat;
    // An empty barcode passes; only one begun and left short is refused.
    if (!in.ean.isEmpty() && in.ean.size() < plu::kBarcodeDigits)
        return SaveResult::ShortBarcode;

    if (newRecord) {
        t.append();
    } else {
        // Another program may have changed the file since Modify read the record.
        t.refresh();
        bool found = t.findKey(QString::number(originalKey));
        if (!found && originalKey == 0)
            found = t.findKey(QString()); // the record had no PLU number at all
        if (!found && t.recordCount() > 0)
            return SaveResult::RecordGone;
        t.edit(); // on an empty table this starts a new record
    }
    try {
        t.fieldByName(QStringLiteral("PluSz")).setAsFloat(in.kodValue);
        t.fieldByName(QStringLiteral("nev")).setAsString(in.nev);
        // The list index counts from 0 and the stored VAT number from 1: item 0 is written as 1.
        // The check above has already turned away -1, which would be written as 0.
        t.fieldByName(QStringLiteral("afa")).setAsInteger(in.afaIndex + 1);
        t.fieldByName(QStringLiteral("gyujto")).setAsFloat(in.gyujtoValue);
        t.fieldByName(QStringLiteral("EAN")).setAsString(in.ean);
        t.fieldByName(QStringLiteral("ar")).setAsFloat(in.ar);
        t.fieldByName(QStringLiteral("pd")).setAsInteger(in.pdIndex);
        t.post();
    } catch (const common::KeyViolation&) {
        t.cancel();
        // This replaces the KeyViolation, so the caller gets a DatabaseError with the Hungarian
        // text.
        throw common::DatabaseError(keyViolationText(in.kodValue));
    } catch (...) {
        t.cancel();
        throw;
    }
    t.refresh();
    return SaveResult::Saved;
}

} // namespace editor
