// Declared fields: found by name in any case; typed reads and writes with nulls, rounding,
// money text, the stored length and the code page.
#include "StoreFixture.h"

#include "common/Errors.h"

using namespace storetest;
using store::Table;

namespace {

class FieldTest : public StoreTest {};

} // namespace

TEST_F(FieldTest, FieldByNameIgnoresCase)
{
    // The table is not opened here: the fields can be looked up without a file.
    Table& t = taf->PluT;
    EXPECT_EQ(&t.fieldByName(QStringLiteral("Nev")), taf->PluTnev);
    EXPECT_EQ(&t.fieldByName(QStringLiteral("ean")), taf->PluTEAN);
    // A longer name does not match the field "ar", and the message quotes the name as it was asked
    // for.
    EXPECT_EQ(errorOf([&] { t.fieldByName(QStringLiteral("ara")); }), "PluT: Field 'ara' not found");
}

TEST_F(FieldTest, FieldWritesAndReads)
{
    openPlu();
    Table& t = taf->PluT;
    t.append();
    // Nulls of a new record.
    EXPECT_EQ(taf->PluTpd->asInteger(), 0);
    // A null number reads as 0 but as empty text, so only the text or isNull tells it from a
    // stored zero.
    EXPECT_EQ(taf->PluTpd->asString(), QString());
    EXPECT_EQ(taf->PluTar->asString(), QString());

    struct Rounding {
        double in;
        qint32 out;
    };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    for (const Rounding& c : {Rounding{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {-7.6, -8}}) {
        taf->PluTgyujto->setAsFloat(c.in);
        EXPECT_EQ(taf->PluTgyujto->asInteger(), c.out) << c.in;
    }
    // 3e9 is above 2147483647, the largest qint32, and must throw rather than wrap.
    EXPECT_THROW(taf->PluTgyujto->setAsFloat(3e9), common::DatabaseError);

    struct Money {
        double v;
        const char16_t* text;
        const char16_t* display;
    };
    // The plain text keeps decimals with a comma and hides binary noise (0.1 + 0.2 gives 0,3). The
    // display text rounds to whole forints, 12.5 to 13, and groups thousands with a no-break
    // space.
    for (const Money& c :
         {Money{250, u"250", u"250 Ft"},
          {12.5, u"12,5", u"13 Ft"},
          {0.1 + 0.2, u"0,3", u"0 Ft"},
          {1500, u"1500", u"1\u00A0500 Ft"},
          {-1234567, u"-1234567", u"-1\u00A0234\u00A0567 Ft"},
          {1e20, u"1E20", u"100\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000 Ft"}}) {
        taf->PluTar->setAsFloat(c.v);
        EXPECT_EQ(taf->PluTar->asString(), QString::fromUtf16(c.text)) << c.v;
        EXPECT_EQ(taf->PluTar->displayText(), QString::fromUtf16(c.display)) << c.v;
    }

    // Text beyond the field's 24 characters is cut without an error.
    taf->PluTnev->setAsString(QStringLiteral("123456789012345678901234567890"));
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("123456789012345678901234"));
    taf->PluTnev->setAsString(QStringLiteral("Őszibarack"));
    try {
        taf->PluTnev->setAsString(QStringLiteral("Kávé \u2615"));
        ADD_FAILURE() << "no EncodingError";
    } catch (const common::EncodingError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Windows-1250")));
    }
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("Őszibarack")); // unchanged
    // Writing empty text makes the field null.
    taf->PluTEAN->setAsString(QString());
    EXPECT_TRUE(taf->PluTEAN->isNull());

    taf->PluTPluSz->setAsFloat(1);
    taf->PluTafa->setAsInteger(-3);
    t.post();
    // Closing and reopening makes the checks below read what was stored; ar still holds 1e20, the
    // last value of the money loop.
    t.close();
    t.open();
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("Őszibarack"));
    EXPECT_EQ(taf->PluTafa->asString(), QStringLiteral("-3"));
    EXPECT_DOUBLE_EQ(taf->PluTar->asFloat(), 1e20);
    EXPECT_TRUE(taf->PluTpd->isNull());
    EXPECT_TRUE(taf->PluTEAN->isNull());
}
