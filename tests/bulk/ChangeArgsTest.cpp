// The bulk change's command line: every word read, and each bad one refused with its reason.
#include "bulk/ChangeArgs.h"

#include <gtest/gtest.h>

using namespace bulk;

namespace {

// Each option is given at least once in the accepted line, in both spellings: the value as the
// next word, as in --plu 10-200, or joined with an equals sign, as in --vat=a,B.
TEST(BulkArgs, CommandLineWords)
{
    const auto ok = parseChangeArgs(
        {"--department", "1,3", "--vat=a,B",        "--plu",   "10-200",         "--name",  "tej",
         "--price-from", "100", "--price-to=2000",  "--price", "-8,25%",         "--round", "99",
         "--set-vat",    "c",   "--set-department", "12",      "--set-decimals", "3",       "--dry-run"});
    // The result holds the request at index 0 or the refusal text at index 1. The assertion ends
    // the test on a refusal, since std::get would throw on the alternative that is not held.
    ASSERT_EQ(ok.index(), 0u) << std::get<QString>(ok).toStdString();
    const ChangeRequest& r = std::get<ChangeRequest>(ok);
    EXPECT_EQ(r.selection.departments, (std::vector<qint32>{1, 3}));
    // VAT letters count from 1 and their case does not matter: a,B gives 1 and 2, and the c of
    // --set-vat gives 3.
    EXPECT_EQ(r.selection.vatClasses, (std::vector<qint32>{1, 2}));
    EXPECT_EQ(r.selection.pluFrom, 10);
    EXPECT_EQ(r.selection.pluTo, 200);
    EXPECT_EQ(r.selection.nameContains, QStringLiteral("tej"));
    EXPECT_EQ(r.selection.priceFrom, 100);
    EXPECT_EQ(r.selection.priceTo, 2000);
    EXPECT_EQ(r.rules.price.op, PriceOp::Percent);
    // Percent values are kept in hundredths of a percent, so -8,25% becomes -825 with no fraction
    // lost.
    EXPECT_EQ(r.rules.price.value, -825);
    EXPECT_EQ(r.rules.price.rounding, Rounding::End99);
    EXPECT_EQ(r.rules.setVat, 3);
    EXPECT_EQ(r.rules.setDepartment, 12);
    EXPECT_EQ(r.rules.setDecimals, 3);
    EXPECT_TRUE(r.dryRun);

    // The text is only a fragment of the message. Rows about the selection also carry --set-vat A,
    // so that the request has something to change and the selection is what gets refused.
    struct Bad {
        QStringList args;
        const char* says;
    } bad[] = {
        {{"--dry-run"}, "Adja meg, mi változzon"},
        {{"--price", "8%"}, "érvénytelen"},
        {{"--price", "+8,555%"}, "érvénytelen"},
        {{"--price", "=5%"}, "érvénytelen"},
        {{"--price", "+10,5"}, "egész szám"},
        {{"--price", "+1001%"}, "1000 %"},
        {{"--price", "=10000000"}, "érvénytelen"},
        {{"--price", "+5%", "--round", "3"}, "kerekítés"},
        {{"--set-vat", "F"}, "ÁFA"},
        {{"--set-department", "13"}, "gyüjtő"},
        {{"--set-decimals", "4"}, "tizedesjegy"},
        {{"--department", "0", "--set-vat", "A"}, "gyüjtő"},
        {{"--plu", "200-10", "--set-vat", "A"}, "PLU tartomány"},
        {{"--plu", "1-8180", "--set-vat", "A"}, "PLU tartomány"},
        {{"--price-from", "500", "--price-to", "100", "--set-vat", "A"}, "alsó határa nagyobb"},
        {{"--round", "5", "--set-vat", "A"}, "csak százalékos"},
        {{"--price", "=100", "--round", "5"}, "csak százalékos"},
        {{"--price"}, "meg kell adni"},
        {{"--prize", "+5%"}, "Ismeretlen kapcsoló"},
    };
    for (const Bad& b : bad) {
        const auto r = parseChangeArgs(b.args);
        ASSERT_EQ(r.index(), 1u) << b.args.join(u' ').toStdString();
        EXPECT_TRUE(std::get<QString>(r).contains(QString::fromUtf8(b.says)))
            << b.args.join(u' ').toStdString() << ": " << std::get<QString>(r).toStdString();
    }
}

} // namespace
