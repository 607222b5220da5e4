// The upload preview: what the register will receive against what it holds.
#include "upload/UploadPreview.h"

#include "TempDir.h"
#include "rexon/ArticleList.h"
#include "store/aU.h"
#include "upload/ArticleFile.h"
#include "upload/Report.h"

#include <gtest/gtest.h>

using protocol::Article;
using protocol::Memory;
using upload::Basis;
using upload::PluChange;

namespace {

// The arguments are reordered here: Article takes name, VAT, department and barcode before the
// price, while callers give the price third. The defaults (VAT 1, department 1, no barcode, 0
// decimals) let a test write out just the fields it varies.
Article art(uint32_t plu, const char* name, uint32_t price, uint32_t vat = 1, uint32_t dep = 1,
            const char* barcode = protocol::kNoBarcode, uint32_t decimals = 0)
{
    return Article{plu, name, vat, dep, barcode, price, decimals};
}

// Keys each article by its own plu, so a list can be written in any order and two Memory values
// are matched by number.
Memory mem(std::initializer_list<Article> list)
{
    Memory m;
    for (const Article& a : list)
        m.emplace(a.plu, a);
    return m;
}

TEST(UploadPreview, ComparesByPlu)
{
    // The default locale is process-wide and decides how the expected prices group their digits,
    // so it is set to Hungarian before any text is built and put back at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    // PLU 1 is the same on both sides, 2 goes from 200 to 2000, 3 is missing afterwards, 4 is new,
    // and 5 keeps its price while its VAT, department, barcode and decimals change.
    const Memory before =
        mem({art(1, "alma", 100), art(2, "körte", 200), art(3, "szilva", 300), art(5, "dió", 50)});
    const Memory after = mem({art(1, "alma", 100), art(2, "körte", 2000), art(4, "eper", 70),
                              art(5, "dió", 50, 2, 3, "5998877665544", 3)});
    const upload::UploadPreview p = upload::comparePlus(before, after, Basis::LastUpload);
    EXPECT_EQ(p.added, 1);
    EXPECT_EQ(p.changed, 2);
    EXPECT_EQ(p.removed, 1);
    EXPECT_EQ(p.total, 4);
    ASSERT_EQ(p.changes.size(), 4u);
    // The changes come in PLU order with the kinds mixed, not grouped by kind. PLU 1 has no entry
    // because nothing about it differs.
    const std::pair<PluChange::Kind, uint32_t> expected[] = {{PluChange::Kind::Changed, 2},
                                                             {PluChange::Kind::Removed, 3},
                                                             {PluChange::Kind::Added, 4},
                                                             {PluChange::Kind::Changed, 5}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.changes[i].kind, expected[i].first) << i;
        EXPECT_EQ(p.changes[i].plu, expected[i].second) << i;
    }
    // 200 to 2000 is a tenfold rise, so it is a jump; PLU 5 stays at 50, so its four other changes
    // raise no price flag.
    EXPECT_TRUE(p.changes[0].priceJump);
    EXPECT_FALSE(p.changes[3].priceJump);
    // Just the fields that differ are named, joined by "; ". The thousands separator is a no-break
    // space, so an ordinary space in the expected text would not match.
    EXPECT_EQ(upload::changeText(p.changes[0]), QStringLiteral("ár: 200 Ft → 2\u00A0000 Ft"));
    EXPECT_EQ(upload::changeText(p.changes[3]),
              QStringLiteral("ÁFA: 1 → 2; gyüjtő: 1 → 3; vonalkód: nincs → 5998877665544; tizedes: 0 → 3"));

    EXPECT_TRUE(upload::comparePlus(after, after, Basis::LastUpload).nothingChanged());
    // With nothing to compare against, all four articles count as added and none as changed or
    // removed.
    const upload::UploadPreview all = upload::comparePlus({}, after, Basis::Nothing);
    EXPECT_EQ(all.added, 4);
    EXPECT_EQ(all.changed + all.removed, 0);
    QLocale::setDefault(saved);
}

TEST(UploadPreview, PriceJumps)
{
    // The limit is a factor of three, inclusive, in both directions: 100 to 300 counts and 299
    // does not; 300 to 100 counts, but 101 does not, as 3 * 101 is 303. Going to or from zero is a
    // jump, zero to zero is not.
    const struct {
        uint32_t before, after;
        bool jump;
    } cases[] = {{100, 299, false}, {100, 300, true}, {300, 100, true}, {300, 101, false},
                 {0, 5, true},      {5, 0, true},     {0, 0, false},    {9999999, 1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(upload::isPriceJump(c.before, c.after), c.jump) << c.before << " -> " << c.after;
}

// A new PLU under 10 Ft is flagged (a price typed with a thousands point); a change is flagged
// by its size only, so a cheap PLU that stays cheap is not.
TEST(UploadPreview, FlagsNewLowPrices)
{
    const Memory before = mem({art(7, "zsemle", 5)});
    const Memory after =
        mem({art(1, "bor", 1), art(2, "sör", 9), art(3, "víz", 10), art(4, "só", 0), art(7, "zsemle", 6)});
    const upload::UploadPreview p = upload::comparePlus(before, after, Basis::LastUpload);
    // In PLU order 1, 2, 3, 4, 7: 1 Ft and 9 Ft are flagged, 10 Ft is the first price that is not,
    // 0 Ft is flagged, and PLU 7 goes from 5 to 6 as a change, so it is not.
    const bool low[] = {true, true, false, true, false};
    ASSERT_EQ(p.changes.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p.changes[i].lowPrice, low[i]) << p.changes[i].plu;
        EXPECT_EQ(upload::flagText(p.changes[i]).isEmpty(), !low[i]) << p.changes[i].plu;
    }
    const QString report = upload::previewReport(p);
    const QString line = report.section(u'\n', 2, 2); // after the basis and the summary
    EXPECT_TRUE(line.contains(QStringLiteral("PLU    1: \"bor\"")) && line.contains(QStringLiteral(" 1 Ft,"))
                && line.endsWith(QStringLiteral("  (!) 10 Ft alatti ár")))
        << report.toStdString();
    // Three marks for PLU 1, 2 and 4: the words must not turn up anywhere else in the report, such
    // as in the summary.
    EXPECT_EQ(report.count(QStringLiteral("(!) 10 Ft alatti ár")), 3) << report.toStdString();
}

// The basis: the library's copy of the last committed upload; without it (or when it is torn)
// the article file of the last attempt, with the register's contents unknown; else nothing.
TEST(UploadPreview, BasisFallsBackInOrder)
{
    testsupport::TempWorkDir dir;
    const Memory table = mem({art(1, "alma", 100), art(2, "körte", 250)});
    // Neither file exists yet, so both articles of the table count as added.
    EXPECT_EQ(upload::previewUpload(table).basis, Basis::Nothing);
    EXPECT_EQ(upload::previewUpload(table).added, 2);

    testsupport::writeAll(QStringLiteral("ARTICLE.TXT"),
                          upload::articleHeader() + upload::articleLine({1, "alma", 1, 1, "", "100", 0})
                              + "\r\n");
    // PLU 1 in the file equals the table's in every field, which leaves PLU 2 as the one addition.
    upload::UploadPreview p = upload::previewUpload(table);
    EXPECT_EQ(p.basis, Basis::LastArticleFile);
    EXPECT_EQ(p.added, 1);
    EXPECT_EQ(p.changed, 0);
    EXPECT_TRUE(upload::basisText(p.basis).contains(QStringLiteral("a pénztárgép tartalma nem ismert")));

    rexon::writeLastUpload(QString::fromLatin1(rexon::kLastUploadName),
                           mem({art(2, "körte", 250), art(3, "x", 1)}));
    // ARTICLE.TXT is still there, so this also shows that the library's copy wins over it. PLU 2
    // is equal, 1 is added and 3 is removed.
    p = upload::previewUpload(table);
    EXPECT_EQ(p.basis, Basis::LastUpload);
    EXPECT_EQ(p.added, 1);
    EXPECT_EQ(p.removed, 1);

    // One byte off the end is enough for the copy to be refused as a whole; it is not read up to
    // the damage.
    QByteArray torn = testsupport::readAll(QString::fromLatin1(rexon::kLastUploadName));
    torn.chop(1);
    testsupport::writeAll(QString::fromLatin1(rexon::kLastUploadName), torn);
    EXPECT_EQ(upload::previewUpload(table).basis, Basis::LastArticleFile);

    // An article file the library could not read was never sent.
    testsupport::writeAll(QStringLiteral("ARTICLE.TXT"), "#1\r\n#\r\n#\r\nrossz sor\r\n");
    // The torn copy is still in place too, so both sources are unusable and the basis drops to
    // Nothing.
    EXPECT_EQ(upload::previewUpload(table).basis, Basis::Nothing);
}

} // namespace
