#include "PxOracle.h"
#include "TestData.h"

#include "store/paradox/Paradox.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using paradox::FieldType;
using paradox::Value;

namespace {

// Every fixture reads the same through our reader and through pxlib: header and all records.
class FixtureParity : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureParity, HeaderAndRecordsMatchPxlib)
{
    const QString path = testdata::fixture(GetParam());
    const paradox::TableData ours = paradox::readFile(path);
    const oracle::PxTable theirs = oracle::readDb(path);

    const paradox::Header& h = ours.header;
    EXPECT_EQ(h.recordSize, theirs.recordSize);
    EXPECT_EQ(h.fileType, theirs.fileType);
    EXPECT_EQ(h.codePage, theirs.codePage);
    EXPECT_EQ(h.keyFieldCount, theirs.keyFieldCount);
    EXPECT_EQ(h.blockSizeKB, theirs.blockSizeKB);
    EXPECT_EQ(h.tableName, theirs.tableName);
    EXPECT_EQ(h.fields, theirs.fields);
    ASSERT_EQ(ours.records.size(), theirs.records.size());
    ASSERT_GT(ours.records.size(), 0u);
    for (size_t r = 0; r < ours.records.size(); ++r)
        ASSERT_EQ(ours.records[r], theirs.records[r]) << "record " << r;
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, FixtureParity,
                         ::testing::Values("AREACODES.DB", "County.DB", "GENERAL.DB", "long.db"));

TEST(Reader, FixtureDetails)
{
    const auto county = paradox::readFile(testdata::fixture("County.DB"));
    EXPECT_EQ(county.header.fileVersion, 0x0C);
    EXPECT_EQ(county.header.codePage, 437);
    EXPECT_EQ(county.header.sortOrderName, QStringLiteral("ascii"));
    EXPECT_EQ(county.records.size(), 3218u);
    EXPECT_EQ(county.header.fields[0], (paradox::FieldDef{"CountyID", FieldType::Long, 4}));
    // Keyed on CountyID: the chain holds the records in ascending key order.
    for (size_t i = 1; i < county.records.size(); ++i)
        ASSERT_LT(std::get<qint32>(county.records[i - 1][0]), std::get<qint32>(county.records[i][0]));

    const auto area = paradox::readHeaderFile(testdata::fixture("AREACODES.DB"));
    EXPECT_EQ(area.codePage, 1252);
    EXPECT_EQ(area.sortOrderName, QStringLiteral("DBWINUS0"));
    EXPECT_EQ(area.recordCount, 370u);

    // The blank Long in record 3 of long.db is a blank, not -2147483648.
    const auto lng = paradox::readFile(testdata::fixture("long.db"));
    ASSERT_GE(lng.records.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(lng.records[2][1]));
    EXPECT_EQ(lng.header.fileVersion, 0x0B);
}

TEST(Reader, IndexFilesAreNotTables)
{
    for (const char* name : {"AREACODES.PX", "AREACODES.XG0", "AREACODES.YG0", "County.PX"}) {
        try {
            paradox::readFile(testdata::fixture(name));
            ADD_FAILURE() << name << " was read as a table";
        } catch (const paradox::FormatError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String(name) + QLatin1String(": ")))
                << e.what();
        }
    }
}

TEST(Reader, MissingFileIsAnIoError)
{
    try {
        paradox::readFile(QStringLiteral("no/such/PLU.db"));
        FAIL() << "no error";
    } catch (const common::IoError& e) {
        EXPECT_EQ(e.code(), common::IoError::FileNotFound);
    }
}

// Text is decoded by the header's code page: the same bytes in a table marked 852 read as
// the DOS Central European letters.
TEST(Reader, DecodesByHeaderCodePage)
{
    std::vector<paradox::Record> recs{{qint32(1), QStringLiteral("Árvíztűrő"), {}, {}, {}, {}, {}}};
    QByteArray db = paradox::serialize(testdata::pluFields(), 1, recs, QStringLiteral("PLU.db"));
    EXPECT_EQ(paradox::parse(db).records[0][1], Value(QStringLiteral("Árvíztűrő")));

    // Put the same name in code page 852 bytes and mark the header 852.
    const QByteArray cp852("\xB5rv\xA1zt\xFBr\x8B", 9);
    const int nameAt = paradox::parseHeader(db).headerSize + 6 + 4;
    db.replace(nameAt, 24, cp852 + QByteArray(24 - cp852.size(), '\0'));
    db[0x6A] = char(852 & 0xFF);
    db[0x6B] = char(852 >> 8);
    const auto t = paradox::parse(db);
    EXPECT_EQ(t.header.codePage, 852);
    EXPECT_EQ(t.records[0][1], Value(QStringLiteral("Árvíztűrő")));
}

// A record holds its first values in place and more on the heap; copies, moves and assignments
// between the two kinds keep every value and leave nothing behind (valgrind or ASan runs tell).
TEST(Reader, RecordsKeepTheirValuesInPlaceOrOnTheHeap)
{
    auto make = [](int n) {
        paradox::Record r;
        for (int i = 0; i < n; ++i)
            r.emplace_back(i % 3 == 0       ? Value(QStringLiteral("szöveg %1").arg(i))
                               : i % 3 == 1 ? Value(qint32(i))
                                            : Value());
        return r;
    };
    for (const int small : {0, 7, int(paradox::Record::kInline)}) {
        for (const int large : {int(paradox::Record::kInline) + 1, 40}) {
            SCOPED_TRACE(std::to_string(small) + " / " + std::to_string(large));
            const paradox::Record a = make(small), b = make(large);
            ASSERT_EQ(a.size(), size_t(small));
            ASSERT_EQ(b.size(), size_t(large));
            EXPECT_EQ(std::get<QString>(b[large - 1 - (large - 1) % 3]),
                      QStringLiteral("szöveg %1").arg(large - 1 - (large - 1) % 3));
            paradox::Record c = a, d = b;
            EXPECT_EQ(c, a);
            EXPECT_EQ(d, b);
            EXPECT_NE(a, b);
            std::swap(c, d); // moves both ways
            EXPECT_EQ(c, b);
            EXPECT_EQ(d, a);
            c = a;
            d = b;
            EXPECT_EQ(c, a);
            EXPECT_EQ(d, b);
            paradox::Record e = std::move(d);
            EXPECT_EQ(e, b);
            EXPECT_TRUE(d.empty());
            e.resize(2);
            EXPECT_EQ(e, paradox::Record(b.begin(), b.begin() + 2));
            std::vector<paradox::Record> many(50, b);
            many.insert(many.begin() + 10, a); // the others move
            EXPECT_EQ(many[10], a);
            EXPECT_EQ(many[49], b);
        }
    }
}

// The texts of one read share one block: each still behaves as a string of its own when it is
// read as C text, changed in place, grown or kept after all the others are gone.
TEST(Reader, TextsOfOneReadBehaveAsSeparateStrings)
{
    const std::vector<paradox::Record> written = testdata::pluRecords(300);
    const QByteArray db = paradox::serialize(testdata::pluFields(), 1, written, QStringLiteral("PLU.db"));
    paradox::TableData t = paradox::parse(db);
    ASSERT_EQ(t.records, written);
    for (const paradox::Record& r : t.records) {
        for (const Value& v : r) {
            if (const auto* text = std::get_if<QString>(&v)) {
                ASSERT_EQ(text->utf16()[text->size()], 0); // NUL-terminated, as QString promises
            }
        }
    }
    QString& first = std::get<QString>(t.records[0][1]);
    first[0] = QLatin1Char('#');
    first.append(QStringLiteral(" and a much longer tail than the field holds"));
    std::get<QString>(t.records[1][1]).clear();
    std::get<QString>(t.records[2][1]).prepend(QStringLiteral(">>"));
    for (size_t i = 3; i < written.size(); ++i)
        ASSERT_EQ(t.records[i], written[i]) << "record " << i;
    EXPECT_EQ(first,
              QLatin1Char('#') + std::get<QString>(written[0][1]).mid(1)
                  + QStringLiteral(" and a much longer tail than the field holds"));
    EXPECT_EQ(std::get<QString>(t.records[2][1]), QStringLiteral(">>") + std::get<QString>(written[2][1]));

    // The last text standing grows in place of the others' characters, which nobody sees any more.
    QString last = std::get<QString>(t.records[150][1]);
    t.records.clear();
    last.append(QString(200, QLatin1Char('z')));
    EXPECT_EQ(last, std::get<QString>(written[150][1]) + QString(200, QLatin1Char('z')));
}

// Bytes a multi-byte code page has no character for read as U+FFFD: never as nothing (which
// would be written back as blank) and never as other bytes. Such a text is refused on writing.
TEST(Reader, UndecodableMultiByteTextIsNeverLost)
{
    const paradox::Language gbk{936, QStringLiteral("china"), 0};
    std::vector<paradox::Record> recs{
        {qint32(1), QStringLiteral("中文"), {}, {}, QStringLiteral("x2345"), {}, {}}};
    QByteArray db = paradox::serialize(testdata::pluFields(), 1, recs, QStringLiteral("PLU.db"), gbk);
    EXPECT_EQ(paradox::parse(db).records, recs);
    const int eanAt = paradox::parseHeader(db).headerSize + 6 + 4 + 24 + 4 + 4;
    ASSERT_EQ(db.at(eanAt), 'x');
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {QByteArray("\x8C"
                    "2345"),
         QStringLiteral("\uFFFD"
                        "2345")}, // a lead byte without its trail
        {QByteArray("\x8C"), QStringLiteral("\uFFFD")}, // ... at the end of the text
        {QByteArray("12\x81"), QStringLiteral("12\uFFFD")},
        {QByteArray("\xD6\xD0"
                    "1"),
         QStringLiteral("中1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        db.replace(eanAt, 13, c.bytes + QByteArray(13 - c.bytes.size(), '\0'));
        const paradox::TableData t = paradox::parse(db);
        EXPECT_EQ(t.records[0][4], Value(c.text));
        if (c.text.contains(QChar::ReplacementCharacter))
            EXPECT_THROW(paradox::serialize(t.header.fields, 1, t.records, t.header.tableName,
                                            paradox::languageOf(t.header)),
                         common::EncodingError);
        else
            EXPECT_EQ(paradox::parse(paradox::serialize(t.header.fields, 1, t.records, t.header.tableName,
                                                        paradox::languageOf(t.header)))
                          .records,
                      t.records);
    }
}

} // namespace
