// The table's records as articles: the same the article file carries, in any order of the table.
#include "upload/UploadPreview.h"

#include "rexon/ArticleList.h"
#include "store/aU.h"
#include "upload/ArticleFile.h"
#include "TempDir.h"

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
    store::aF = nullptr;
    QLocale::setDefault(saved);
}

} // namespace
