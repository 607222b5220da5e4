// How the transfer library reads article lines.
#include "rexon/ArticleList.h"
#include "rexon/Failure.h"
#include "rexon/SerialLine.h"

#include <gtest/gtest.h>

using rexon::Failure;

TEST(ArticleLine, ReadsTheProgramsLines)
{
    const protocol::Article a = rexon::parseArticleLine(
        "$00007\tK\xE9nyér             \t2\t1\t0000000000000\t189\t0\t0", 4);
    EXPECT_EQ(a.plu, 7u);
    EXPECT_EQ(a.name, "K\xE9nyér");  // fill spaces gone, bytes untouched
    EXPECT_EQ(a.vat, 2u);
    EXPECT_EQ(a.department, 1u);
    EXPECT_EQ(a.barcode, protocol::kNoBarcode);
    EXPECT_EQ(a.price, 189u);
    EXPECT_EQ(a.decimals, 0u);
    // A name longer than the column and a missing decimal count (older tables).
    const protocol::Article b = rexon::parseArticleLine(
        "$08179\tABCDEFGHIJKLMNOPQRSTUVWX\t5\t12\t5991234567890\t9999999\t0\t", 9);
    EXPECT_EQ(b.name, "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(b.decimals, 0u);
}

TEST(ArticleLine, LinesItCannotCarryNameTheLineAndPlu)
{
    struct Case {
        QByteArray line;
        const char* expected;
    };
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
            EXPECT_TRUE(f.text().contains(QStringLiteral("17. sor"))) << f.text().toStdString();
        }
    }
}

TEST(PortText, OnlyComOneToTwoFiftyFiveNamesAPort)
{
    EXPECT_EQ(rexon::comPortNumber(QStringLiteral("COM1")), 1);
    EXPECT_EQ(rexon::comPortNumber(QStringLiteral("COM255")), 255);
    for (const char* bad : {"COM0", "COM256", "COM01", "COM", "com1", "COM1:", " COM1", "COM-1",
                            "COM1/x", "COM१"})
        EXPECT_FALSE(rexon::comPortNumber(QString::fromUtf8(bad))) << bad;
    // Every speed of the settings dialog's list, and those between the standard ones.
    for (uint32_t speed : {9600u, 19200u, 28800u, 14400u, 115200u})
        EXPECT_EQ(rexon::lineSpeed(QString::number(speed)), speed);
    for (const char* bad : {"", "0", "09600", "9601", "28000", "96 00", "4294967296"})
        EXPECT_FALSE(rexon::lineSpeed(QString::fromLatin1(bad))) << bad;
}
