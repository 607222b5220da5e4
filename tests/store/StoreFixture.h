#pragma once
// Helpers for the table tests: a PLU table in a fresh working directory, and an independent
// writer (pxlib) for tables of other layouts.
#include "store/aU.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TempDir.h"

namespace storetest {

// The text of what f throws, or "(no error)".
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

struct Plu {
    std::optional<qint32> pluSz;
    QString nev;
    std::optional<double> ar;
};

// Appends and posts one record through the field objects.
void addPlu(store::TaF& taf, const Plu& p);
// The same through a table object of its own, as another program changes the file.
void addPluElsewhere(const Plu& p);
// PLU numbers in the current order, walking with First/Next.
std::vector<qint32> walkKeys(store::Table& t);
std::vector<QString> walkNames(store::Table& t);

// A field of a table written by pxlib: name, type byte, size.
struct PxField {
    const char* name;
    char type;
    int size;
};
// One value per field: empty optional = blank; ints for Long, doubles for Money, text for Alpha.
using PxValue = std::variant<std::monostate, int, double, QString>;
void writeWithPxlib(const QString& path, const std::vector<PxField>& fields,
                    const std::vector<std::vector<PxValue>>& records);
std::vector<PxField> oldLayout();

// Every file of a directory with its contents, to show that nothing changed.
std::map<QString, QByteArray> snapshotDir(const QString& dir);

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates PLU.db (if missing) and opens PluT.
    void openPlu();

    std::unique_ptr<testsupport::TempWorkDir> dir;
    std::unique_ptr<store::TaF> taf;
    QLocale savedLocale;
};

} // namespace storetest
