// The table's records as articles: the same the article file carries, in any order of the table,
// and written in the preview as the grid shows them.
#include "upload/UploadPreview.h"

#include "TempDir.h"
#include "rexon/ArticleList.h"
#include "store/aU.h"
#include "upload/ArticleFile.h"

#include <QLocale>

#include <gtest/gtest.h>

using protocol::Memory;

namespace {

// The table's records as the library will read them from the article file the upload writes.
TEST(TableArticles, AreWhatTheArticleFileCarries)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    testsupport::TempWorkDir dir;
    store::TaF taf;
    store::aF = &taf;
    taf.FormCreate();
    store::Table& t = taf.PluT;
    t.open();
    const struct {
        qint32 plu;
        const char* name;
        int afa, gyujto;
        const char* ean;
        double ar;
        int pd;
    } rows[] = {{8179, "Őszibarack ízű", 2, 12, "5998877665544", 9999999, 3},
                {1, "", 1, 1, "", 0, 0},
                {40, "Kenyér  ", 5, 3, "", 1500, 2}};
    for (const auto& r : rows) {
        t.append();
        taf.PluTPluSz->setAsInteger(r.plu);
        taf.PluTnev->setAsString(QString::fromUtf8(r.name));
        taf.PluTafa->setAsInteger(r.afa);
        taf.PluTgyujto->setAsInteger(r.gyujto);
        taf.PluTEAN->setAsString(QString::fromLatin1(r.ean));
        taf.PluTar->setAsFloat(r.ar);
        taf.PluTpd->setAsInteger(r.pd);
        t.post();
    }
    t.setIndexName(QStringLiteral("nevidx"));
    const Memory fromTable = upload::tableArticles(t);
    upload::writeArticleFile(t);
    EXPECT_EQ(fromTable, rexon::readArticleList(QStringLiteral("ARTICLE.TXT")).byPlu);
    ASSERT_EQ(fromTable.size(), 3u);
    EXPECT_EQ(fromTable.at(1).barcode, protocol::kNoBarcode);
    // The preview writes the VAT group and the price as the grid shows them.
    const int plu = taf.PluTPluSz->index(), afa = taf.PluTafa->index(), ar = taf.PluTar->index();
    for (int row = 0; row < t.recordCount(); ++row) {
        const QString line = upload::articleText(fromTable.at(t.displayText(row, plu).toUInt()));
        EXPECT_TRUE(line.contains(QStringLiteral(", ÁFA %1,").arg(t.displayText(row, afa)))
                    && line.contains(QStringLiteral(", %1,").arg(t.displayText(row, ar))))
            << line.toStdString() << " | " << t.displayText(row, afa).toStdString() << " | "
            << t.displayText(row, ar).toStdString();
    }
    EXPECT_TRUE(upload::articleText(fromTable.at(8179)).contains(QStringLiteral("9\u00A0999\u00A0999 Ft")));
    store::aF = nullptr;
    QLocale::setDefault(saved);
}

} // namespace
