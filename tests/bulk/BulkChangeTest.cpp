// Bulk changes: the selection's filters, the plan with its refusals, and the plan written to a
// real table (one backup, one write, nothing when refused or when another program changed the
// table).
#include "bulk/BulkChange.h"
#include "bulk/ChangeArgs.h"

#include "TempDir.h"
#include "common/OsFiles.h"
#include "store/aU.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using namespace bulk;

namespace {

// Six products in ascending PLU order. The expected lists and prices in the tests below are worked
// out from these values, so a change here moves many of them.
std::vector<Product> shop()
{
    auto p = [](qint32 plu, const char* name, qint32 vat, qint32 dept, double price) {
        return Product{plu, QString::fromUtf8(name), vat, dept, std::monostate{}, price, qint32(0)};
    };
    return {p(10, "Őszibarack", 1, 3, 990), p(11, "Tejföl 20%", 2, 1, 450), p(12, "TEJ 2,8%", 2, 1, 329),
            p(200, "Kenyér", 3, 2, 1999),   p(201, "Zsemle", 3, 2, 59),     p(8000, "Pezsgő", 5, 12, 4500)};
}

std::vector<qint32> plusOf(const std::vector<Product>& all, const Selection& s)
{
    // The result follows the order of the products, not that of the selection: asking for 201 and
    // 11 gives 11 and 201.
    std::vector<qint32> out;
    const Matcher m(s);
    for (const Product& p : all) {
        if (m.matches(p))
            out.push_back(std::get<qint32>(p[ColPlu]));
    }
    return out;
}

TEST(BulkSelection, FiltersNarrowTogether)
{
    struct Case {
        const char* what;
        Selection s;
        std::vector<qint32> expected;
    };
    // Builds a Selection inside an expression, so each row of the table can set just the filters
    // it needs. A filter left alone lets every product through.
    auto sel = [](auto f) {
        Selection s;
        f(s);
        return s;
    };
    // Values within one filter are alternatives, while different filters must all hold. The name
    // filter ignores case and accents, so "ÖSZI" finds "Őszibarack" although Ö and Ő are different
    // letters.
    const Case cases[] = {
        {"all", Selection{}, {10, 11, 12, 200, 201, 8000}},
        {"selected rows",
         sel([](Selection& s) {
             s.plus = std::vector<qint32>{201, 11};
         }),
         {11, 201}},
        {"departments",
         sel([](Selection& s) {
             s.departments = {1, 12};
         }),
         {11, 12, 8000}},
        {"VAT classes", sel([](Selection& s) { s.vatClasses = {3}; }), {200, 201}},
        {"PLU range",
         sel([](Selection& s) {
             // Both ends belong to the range: 11 and 200 are themselves expected.
             s.pluFrom = 11;
             s.pluTo = 200;
         }),
         {11, 12, 200}},
        {"name, case and accents ignored",
         sel([](Selection& s) { s.nameContains = QStringLiteral("tej"); }),
         {11, 12}},
        {"name with an accent", sel([](Selection& s) { s.nameContains = QStringLiteral("ÖSZI"); }), {10}},
        {"price range, ends included",
         sel([](Selection& s) {
             s.priceFrom = 329;
             s.priceTo = 990;
         }),
         {10, 11, 12}},
        {"all filters at once",
         sel([](Selection& s) {
             // The departments and VAT classes leave 11, 12, 200 and 201. The price limit drops
             // 200 at 1999 Ft, and the three that remain all have an "e" in their names.
             s.departments = {1, 2};
             s.vatClasses = {2, 3};
             s.priceTo = 500;
             s.nameContains = QStringLiteral("e");
         }),
         {11, 12, 201}},
        {"selected rows and a filter",
         sel([](Selection& s) {
             s.plus = std::vector<qint32>{10, 200};
             // The chosen rows are narrowed like any others: 10 is in department 3 and falls out.
             s.departments = {2};
         }),
         {200}},
    };
    const auto all = shop();
    for (const Case& c : cases) {
        EXPECT_EQ(plusOf(all, c.s), c.expected) << c.what;
        // countMatching must agree with a walk through the Matcher.
        EXPECT_EQ(countMatching(all, c.s), int(c.expected.size())) << c.what;
    }
}

TEST(BulkPlan, ListsOnlyWhatChangesAndRefusesWhole)
{
    const auto all = shop();
    Rules rules;
    rules.setVat = 2; // 11 and 12 have it already
    Selection s;
    s.departments = {1, 2};
    Plan plan = makePlan(all, s, rules);
    // Departments 1 and 2 hold 11, 12, 200 and 201. matched counts all four, changes only the two
    // whose VAT class really moves.
    EXPECT_EQ(plan.matched, 4);
    ASSERT_EQ(plan.changes.size(), 2u);
    EXPECT_FALSE(plan.refused());
    // The VAT class is shown as a letter: 3 reads as C and 2 as B.
    EXPECT_EQ(changeLine(plan.changes[0]), QStringLiteral("PLU 200 Kenyér: ÁFA C → B"));

    // Several fields at once, with the price's change in percent.
    rules.price = std::get<PriceRule>(parsePriceRule(QStringLiteral("+10%")));
    // Rounding comes after the percentage: 59 Ft plus 10% is 64.9, which becomes 65.
    rules.price.rounding = Rounding::To5;
    rules.setDepartment = 4;
    rules.setDecimals = 2;
    plan = makePlan(all, s, rules);
    // With the price and department moving too, 11 and 12 now change as well. The last entry is
    // PLU 201, and its percentage comes from the rounded price: 6 on 59 is 10.17%.
    ASSERT_EQ(plan.changes.size(), 4u);
    EXPECT_EQ(changeLine(plan.changes[3]),
              QStringLiteral(
                  "PLU 201 Zsemle: ár 59 Ft → 65 Ft (+10,17 %); ÁFA C → B; gyüjtő 2 → 4; tizedes 0 → 2"));

    // Any price the register cannot hold refuses the whole change, each product named.
    struct Refusal {
        // The rules are tried on all six products. With "-500", 450, 329 and 59 fall below zero
        // while 990 stays at 490. With "+9999000", 990 becomes 9999990 and still fits, but 1999
        // becomes 10000999 and does not.
        const char* rule;
        std::vector<qint32> refused;
        const char* reason;
    } refusals[] = {
        {"-100%", {10, 11, 12, 200, 201, 8000}, "az ár 0 Ft lenne"},
        {"-500", {11, 12, 201}, "az ár negatív lenne"},
        {"-57", {201}, "az ár 0 Ft lenne"}, // 2 Ft, rounded to 5: 0
        {"+9999000", {200, 8000}, "több a legnagyobb megengedettnél (9 999 999 Ft)"},
        {"=0", {10, 11, 12, 200, 201, 8000}, "az ár 0 Ft lenne"},
    };
    for (const Refusal& r : refusals) {
        Rules rr;
        rr.price = std::get<PriceRule>(parsePriceRule(QString::fromUtf8(r.rule)));
        rr.price.rounding = Rounding::To5;
        const Plan p = makePlan(all, Selection{}, rr);
        EXPECT_TRUE(p.refused()) << r.rule;
        std::vector<qint32> refused;
        for (const Change& c : p.changes) {
            // A refused product stays in the list of changes with its reason filled in, so the
            // refused ones are picked out here.
            if (!c.refusal.isEmpty()) {
                refused.push_back(std::get<qint32>(c.before[ColPlu]));
                EXPECT_TRUE(c.refusal.contains(QString::fromUtf8(r.reason)))
                    << r.rule << ": " << c.refusal.toStdString();
            }
        }
        EXPECT_EQ(refused, r.refused) << r.rule;
        const QString text = refusalText(p);
        // The space after the number keeps a short PLU from matching the start of a longer one.
        for (qint32 plu : r.refused)
            EXPECT_TRUE(text.contains(QStringLiteral("PLU %1 ").arg(plu))) << r.rule;
    }
}

// A PLU table in a fresh folder, written through the table layer.
class BulkApply : public ::testing::Test {
protected:
    void SetUp() override
    {
        taf.FormCreate();
        taf.PluT.open();
        std::vector<paradox::Record> rows;
        for (const Product& p : shop())
            rows.push_back(p);
        taf.PluT.upsertMany(rows, false);
    }
    QString db() const { return taf.PluT.filePath(); }
    // Makes the same plan by both overloads of makePlan and checks that they agree before
    // returning one, so every test that plans through here also compares the two. Prices round to
    // 5 Ft unless the caller asks otherwise.
    Plan plan(const char* price, Selection s = {}, Rounding rounding = Rounding::To5) const
    {
        Rules r;
        r.price = std::get<PriceRule>(parsePriceRule(QString::fromUtf8(price)));
        r.price.rounding = rounding;
        // The plan made from the table itself is the one made from its products.
        Plan fromProducts = makePlan(readProducts(taf.PluT), s, r);
        const Plan fromTable = makePlan(taf.PluT, s, r);
        EXPECT_EQ(fromTable.matched, fromProducts.matched);
        EXPECT_EQ(fromTable.refusedCount, fromProducts.refusedCount);
        EXPECT_EQ(fromTable.changes.size(), fromProducts.changes.size());
        // Bounded by both sizes, because a failed EXPECT on the sizes does not stop the function.
        for (std::size_t k = 0; k < fromTable.changes.size() && k < fromProducts.changes.size(); ++k) {
            const Change &a = fromTable.changes[k], &b = fromProducts.changes[k];
            EXPECT_TRUE(a.before == b.before && a.after == b.after && a.refusal == b.refusal
                        && a.priceChangeBasisPoints == b.priceChangeBasisPoints)
                << changeLine(a).toStdString() << " / " << changeLine(b).toStdString();
        }
        return fromProducts;
    }
    // The time is kept beside the bytes because a rewrite with identical contents would not show
    // in the bytes alone.
    struct DiskState {
        QByteArray bytes;
        QDateTime modified;
        bool operator==(const DiskState&) const = default;
    };
    DiskState disk() const
    {
        return {testsupport::readAll(db()), QFileInfo(db()).fileTime(QFileDevice::FileModificationTime)};
    }

    // Declared before the table so that the folder exists when the table is built and is removed
    // only after the table is gone.
    testsupport::TempWorkDir dir;
    store::TaF taf;
};

TEST_F(BulkApply, OneBackupOneWriteAndRestoreGivesTheBytesBack)
{
    const QByteArray before = testsupport::readAll(db());
    Selection s;
    // Department 1 holds 11 and 12, hence two records written: 450 becomes 495, and 329 becomes
    // 361.9, rounded to 360.
    s.departments = {1};
    const Outcome out = applyPlan(taf.PluT, plan("+10%", s));
    ASSERT_EQ(out.kind, Outcome::Kind::Written) << out.message.toStdString();
    EXPECT_EQ(out.written, 2);
    ASSERT_TRUE(out.backup);
    EXPECT_TRUE(out.message.contains(QFileInfo(out.backup->path).fileName()));
    const auto backups = store::listBackups(db());
    // An ASSERT, since the lines below read the first element.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].reason, store::BackupReason::Bulk);
    EXPECT_TRUE(backups[0].path.contains(QStringLiteral("tomeges")));
    EXPECT_EQ(store::reasonText(backups[0].reason), QStringLiteral("tömeges módosítás előtt"));

    // What another reader of the file sees.
    store::TaF other;
    // A second table object reads the file afresh, so the prices checked are those on disk and not
    // those in the first one's memory.
    other.FormCreate();
    other.PluT.open();
    std::vector<std::pair<qint32, double>> prices;
    for (const Product& p : readProducts(other.PluT))
        prices.emplace_back(std::get<qint32>(p[ColPlu]), std::get<double>(p[ColPrice]));
    EXPECT_EQ(prices,
              (std::vector<std::pair<qint32, double>>{
                  {10, 990}, {11, 495}, {12, 360}, {200, 1999}, {201, 59}, {8000, 4500}}));
    other.PluT.close();

    // The table is closed before the restore replaces the file under it.
    taf.PluT.close();
    store::restoreBackup(db(), backups[0]);
    EXPECT_EQ(testsupport::readAll(db()), before);
}

TEST_F(BulkApply, RefusalsWriteNothing)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a write now would show in the time
    const DiskState before = disk();
    // A product that would get 0 Ft.
    Outcome out = applyPlan(taf.PluT, plan("-100%"));
    EXPECT_EQ(out.kind, Outcome::Kind::Refused);
    EXPECT_TRUE(out.message.contains(QStringLiteral("PLU 201 Zsemle: az ár 0 Ft lenne")));
    // Nothing to change.
    out = applyPlan(taf.PluT, plan("+0%", {}, Rounding::To1));
    // This plan rounds to 1 Ft on purpose: with rounding to 5, "+0%" would still turn 329 into 330
    // and count as a change.
    EXPECT_EQ(out.kind, Outcome::Kind::NothingToChange);
    // One comparison covers both attempts, as neither may touch the file.
    EXPECT_EQ(disk(), before);
    EXPECT_TRUE(store::listBackups(db()).empty());

    // Another program changed the table after the plan was made: refused, its change kept.
    const Plan p = plan("+5%");
    {
        // The inner block ends the other table's life before the disk state is taken. The plan
        // made above still expects 59 Ft for PLU 201.
        store::TaF other;
        other.FormCreate();
        other.PluT.open();
        ASSERT_TRUE(other.PluT.findKey(QStringLiteral("201")));
        other.PluT.edit();
        other.PluT.fieldByName(QStringLiteral("ar")).setAsFloat(61);
        other.PluT.post();
    }
    // Taken after the other program's write, so the later comparison shows that its change was not
    // overwritten.
    const DiskState theirs = disk();
    out = applyPlan(taf.PluT, p);
    // Failed, not Refused: the plan's prices were acceptable, but the table underneath had moved
    // on.
    EXPECT_EQ(out.kind, Outcome::Kind::Failed);
    EXPECT_TRUE(out.message.contains(QStringLiteral("másik program"))) << out.message.toStdString();
    EXPECT_EQ(disk(), theirs);
    EXPECT_TRUE(store::listBackups(db()).empty());
    // The table holds their records now; a plan made again goes through.
    ASSERT_TRUE(taf.PluT.findKey(QStringLiteral("201")));
    EXPECT_EQ(taf.PluT.fieldByName(QStringLiteral("ar")).asFloat(), 61);
    // The new plan starts from 61 Ft, so it no longer conflicts with the file.
    EXPECT_EQ(applyPlan(taf.PluT, plan("+5%")).kind, Outcome::Kind::Written);
}

// A write that fails after the backup (a read-only table) puts every value back: the records,
// their name order, and the bytes the next write starts from.
TEST_F(BulkApply, AFailedWriteLeavesTheTableAsItWas)
{
    // Ordering by name makes the row order something that a faulty undo could disturb.
    taf.PluT.setIndexName(QStringLiteral("nevidx"));
    const int nev = taf.PluT.fieldByName(QStringLiteral("nev")).index();
    // Reads the names row by row as displayed, so the list captures their order as well as their
    // text.
    auto names = [&] {
        QStringList n;
        for (int row = 0; row < taf.PluT.recordCount(); ++row)
            n << taf.PluT.displayText(row, nev);
        return n;
    };
    // Order, records and file bytes are saved separately because the undo has to bring back each
    // of them.
    const QStringList order = names();
    const std::vector<Product> had = readProducts(taf.PluT);
    const QByteArray bytes = testsupport::readAll(db());
    const auto writable = QFile::permissions(db());
    // Only the write to the table file is meant to fail: the file stays readable, and the folder
    // still accepts the backup.
    ASSERT_TRUE(QFile::setPermissions(db(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    const Outcome out = applyPlan(taf.PluT, plan("+10%"));
    // Permissions return before the results are checked, so the file is writable again for the
    // second attempt.
    ASSERT_TRUE(QFile::setPermissions(db(), writable));
    EXPECT_EQ(out.kind, Outcome::Kind::Failed);
    EXPECT_TRUE(out.message.contains(QStringLiteral("nem írható"))) << out.message.toStdString();
    EXPECT_EQ(testsupport::readAll(db()), bytes);
    EXPECT_EQ(readProducts(taf.PluT), had);
    EXPECT_EQ(names(), order);

    // The next change goes through, and the file holds what the table holds.
    ASSERT_EQ(applyPlan(taf.PluT, plan("+10%")).kind, Outcome::Kind::Written);
    // A price change leaves the names alone, so a successful write must keep the order too.
    EXPECT_EQ(names(), order);
    store::TaF other;
    other.FormCreate();
    // The same index as in the first table, so that row order cannot make the two lists differ.
    other.PluT.setIndexName(QStringLiteral("nevidx"));
    other.PluT.open();
    EXPECT_EQ(readProducts(other.PluT), readProducts(taf.PluT));
    // Without this, the comparison above would also pass if the second attempt had changed
    // nothing.
    EXPECT_NE(readProducts(other.PluT), had);
}

} // namespace
