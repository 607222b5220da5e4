// How the transfer library reads article lines, and keeps the register's contents after an upload.
#include "rexon/ArticleList.h"
#include "rexon/Failure.h"
#include "rexon/SerialLine.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using rexon::Failure;

TEST(ArticleLine, ReadsTheProgramsLines)
{
    // Eight tab-separated columns: "$" and PLU, name, VAT, department, barcode, price, one not
    // checked here, decimals. The 4 is the line number for error texts.
    const protocol::Article a =
        rexon::parseArticleLine("$00007\tK\xE9nyér             \t2\t1\t0000000000000\t189\t0\t0", 4);
    EXPECT_EQ(a.plu, 7u);
    EXPECT_EQ(a.name, "K\xE9nyér"); // fill spaces gone, bytes untouched
    EXPECT_EQ(a.vat, 2u);
    EXPECT_EQ(a.department, 1u);
    // Thirteen zeros in the column are the program's way of writing no barcode.
    EXPECT_EQ(a.barcode, protocol::kNoBarcode);
    EXPECT_EQ(a.price, 189u);
    EXPECT_EQ(a.decimals, 0u);
    // A name longer than the column and a missing decimal count (older tables).
    const protocol::Article b =
        rexon::parseArticleLine("$08179\tABCDEFGHIJKLMNOPQRSTUVWX\t5\t12\t5991234567890\t9999999\t0\t", 9);
    EXPECT_EQ(b.name, "ABCDEFGHIJKLMNOPQRSTUVWX");
    // The last column may be empty, but its tab has to be there: a line of seven columns is
    // refused in the next test.
    EXPECT_EQ(b.decimals, 0u);
}

TEST(ArticleLine, LinesItCannotCarryNameTheLineAndPlu)
{
    struct Case {
        QByteArray line;
        const char* expected;
    };
    // Each line is valid but for the fault named, except the one with nine columns, whose VAT is
    // bad too: there the column count is what gets reported.
    const Case cases[] = {
        {"$00012\tA\t1\t1\t0000000000000\t12,5\t0\t0", "az ár nem egész szám (12,5)"},
        {"$00012\tA\t1\t1\t0000000000000\t-5\t0\t0", "az ár negatív"},
        {"$00012\tA\t1\t1\t0000000000000\t99999999999\t0\t0", "az ár túl nagy"},
        {"$00012\tA\t\t1\t0000000000000\t5\t0\t0", "hiányzik az ÁFA-kulcs"},
        {"$00012\tA\t1\t1\t0000000000000\t5\t0", "7 oszlop"},
        {"$00012\tA\tx\t1\t0000000000000\t5\t0\t0\textra", "9 oszlop"},
        {"00012\tA\t1\t1\t0000000000000\t5\t0\t0", "nem \"$\" jellel"},
        {"$99999\tA\t1\t1\t0000000000000\t5\t0\t0", "a PLU-szám túl nagy"},
    };
    for (const Case& c : cases) {
        try {
            rexon::parseArticleLine(c.line, 17);
            ADD_FAILURE() << "accepted: " << c.line.constData();
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), rexon::Code::Article);
            EXPECT_TRUE(f.text().contains(QString::fromUtf8(c.expected))) << f.text().toStdString();
            // 17 is the number passed in above; every refusal has to repeat it so the user can
            // find the line.
            EXPECT_TRUE(f.text().contains(QStringLiteral("17. sor"))) << f.text().toStdString();
        }
    }
}

// A whole file as the program writes it in the grid's name order: the records by number, the
// lines' order kept; a PLU twice is named with both lines.
TEST(ArticleList, ReadsAnyOrderAndNamesBothLinesOfADuplicate)
{
    testsupport::TempWorkDir dir;
    const QByteArray head = "#1\r\n#\r\n#\r\n";
    testsupport::writeAll(dir.file(QStringLiteral("A.TXT")),
                          head + "$00030\tAlma              \t1\t2\t0000000000000\t120\t0\t0\r\n"
                                 "$65535\tBanán             \t2\t3\t5990000000013\t99\t0\t1\r\n"
                                 "$00007\tCitrom            \t3\t4\t0000000000000\t5\t0\t\r\n");
    const rexon::ArticleList list = rexon::readArticleList(dir.file(QStringLiteral("A.TXT")));
    // `order` keeps the file's sequence, while `byPlu` is sorted by number and so begins with 7,
    // the last line of the file.
    EXPECT_EQ(list.order, (std::vector<uint32_t>{30, 65535, 7}));
    ASSERT_EQ(list.byPlu.size(), 3u);
    EXPECT_EQ(list.byPlu.begin()->first, 7u);
    EXPECT_EQ(list.byPlu.at(7).name, "Citrom");
    EXPECT_EQ(list.byPlu.at(65535).barcode, "5990000000013");
    EXPECT_EQ(list.byPlu.at(65535).decimals, 1u);
    EXPECT_EQ(list.byPlu.at(30).price, 120u);

    testsupport::writeAll(dir.file(QStringLiteral("B.TXT")),
                          head + "$00007\tA\t1\t1\t0000000000000\t5\t0\t0\r\n"
                                 "$00008\tB\t1\t1\t0000000000000\t5\t0\t0\r\n"
                                 "$00007\tC\t1\t1\t0000000000000\t5\t0\t0\r\n");
    try {
        rexon::readArticleList(dir.file(QStringLiteral("B.TXT")));
        ADD_FAILURE() << "a PLU twice was accepted";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), rexon::Code::Article);
        // PLU 7 stands on the first and third article lines; after the three heading lines these
        // are 4 and 6.
        EXPECT_TRUE(f.text().contains(QStringLiteral("(4. és 6. sor)"))) << f.text().toStdString();
    }
}

#ifndef _WIN32
// The last upload's file beside the program; the files that are no regular file are made with
// POSIX calls.
#include "SimProcess.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using protocol::Memory;

TEST(LastUpload, RoundTripsAndRejectsTornOrForeignFiles)
{
    testsupport::TempWorkDir dir;
    const QString name = QString::fromLatin1(rexon::kLastUploadName);
    // Before any upload there is no file, which is an ordinary empty result and not a failure.
    EXPECT_FALSE(rexon::readLastUpload(name));

    const Memory m = transfertest::byPlu(transfertest::sampleArticles(50, {7}));
    rexon::writeLastUpload(name, m);
    EXPECT_EQ(rexon::readLastUpload(name), m);
    EXPECT_EQ(rexon::readLastUpload(name + QStringLiteral(".missing")), std::nullopt);

    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // Replaces the file's contents and reads them through the library. The file is closed first,
    // so that the bytes are written out before they are read.
    auto readBack = [&](const QByteArray& bytes) {
        QFile out(name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        return rexon::readLastUpload(name);
    };
    // From an empty file through cuts near the start and in the middle to one byte short: no
    // prefix may pass for a smaller memory.
    for (qsizetype cut : {qsizetype(0), qsizetype(8), qsizetype(12), good.size() / 2, good.size() - 1})
        EXPECT_FALSE(readBack(good.left(cut))) << "cut at " << cut;
    // One bit is changed and the length stays the same, so only a check of the contents can notice
    // it.
    for (qsizetype at : {qsizetype(3), qsizetype(9), good.size() / 2, good.size() - 2}) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x10);
        EXPECT_FALSE(readBack(flipped)) << "byte " << at;
    }
    // The untouched bytes still read back, so the refusals above came from the damage and not from
    // the way readBack writes the file.
    EXPECT_EQ(readBack(good), m);

    // Files that are no regular file of bounded size are passed over at once, not read.
    ASSERT_TRUE(QFile::remove(name));
    // Opening a FIFO for reading in the ordinary way blocks until a writer comes, and none does
    // here: the test would hang. The name had to be removed first, as mkfifo and symlink fail on
    // an existing one.
    ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    EXPECT_FALSE(rexon::readLastUpload(name));
    ASSERT_TRUE(QFile::remove(name));
    // /dev/zero never reaches an end, so reading the whole file through this link would not
    // finish.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(name).constData()), 0);
    EXPECT_FALSE(rexon::readLastUpload(name));
}
#endif
