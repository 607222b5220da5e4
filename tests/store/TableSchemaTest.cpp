// Binding the declared fields at open: a stored table whose fields differ is refused with the
// engine's own texts.
#include "StoreFixture.h"

using namespace storetest;
using store::Table;

namespace {

class TableSchemaTest : public StoreTest {};

} // namespace

TEST_F(TableSchemaTest, OpenChecksDeclaredFieldsAndFillsFieldDefs)
{
    // `error` is compared with the whole message that the failed open gives, and `what` only
    // labels a failing case.
    struct Case {
        const char* what;
        std::vector<PxField> fields;
        const char* error;
    };
    // Each layout is wrong in one place: pd absent, nev of 20 bytes where 24 are declared, ar
    // stored as a Long where Currency is declared.
    const std::vector<Case> cases = {
        {"missing pd", oldLayout(), "PluT: Field 'pd' not found"},
        {"nev of 20",
         {{"PluSz", 4, 4},
          {"nev", 1, 20},
          {"afa", 4, 4},
          {"gyujto", 4, 4},
          {"EAN", 1, 13},
          {"ar", 5, 8},
          {"pd", 4, 4}},
         "PluT: Size mismatch for field 'nev', expecting: 24 actual: 20"},
        {"ar as Long",
         {{"PluSz", 4, 4},
          {"nev", 1, 24},
          {"afa", 4, 4},
          {"gyujto", 4, 4},
          {"EAN", 1, 13},
          {"ar", 4, 4},
          {"pd", 4, 4}},
         "PluT: Type mismatch for field 'ar', expecting: Currency actual: Integer"},
    };
    // A new TaF for each case keeps the previous case's field definitions out of the checks.
    for (const Case& c : cases) {
        writeWithPxlib(dir->file(QStringLiteral("PLU.db")), c.fields, {});
        store::TaF fresh;
        fresh.PluT.setTableName(QStringLiteral("PLU"));
        EXPECT_EQ(errorOf([&] { fresh.PluT.open(); }), c.error) << c.what;
        EXPECT_FALSE(fresh.PluT.active());
        // The refused open still fills the definitions from the file, so the count follows the
        // stored layout: six for the one without pd, seven for the others.
        EXPECT_EQ(fresh.PluT.fieldDefs().size(), c.fields.size()) << c.what;
    }
}
