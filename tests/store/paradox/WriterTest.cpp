#include "PxOracle.h"
#include "TestData.h"

#include "store/paradox/Paradox.h"

#include "common/Errors.h"

#include <TempDir.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>

using paradox::FieldType;
using paradox::Record;
using paradox::Value;

namespace {

std::vector<Record> onePlu(Value nev, Value ar = {})
{
    return {{qint32(1), std::move(nev), {}, {}, {}, std::move(ar), {}}};
}

// A full PLU table written by us opens in pxlib with identical values, and its .PX points at
// the right blocks with the right first keys and counts.
TEST(Writer, FullPluTableReadsTheSameInPxlib)
{
    testsupport::TempWorkDir dir;
    const auto records = testdata::pluRecords(8179);
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, records);

    const oracle::PxTable px = oracle::readDb(dir.file("PLU.db"));
    EXPECT_EQ(px.fileType, 0);
    EXPECT_EQ(px.fileVersion, 70); // pxlib reports level 7 as 70
    EXPECT_EQ(px.codePage, 1250);
    EXPECT_EQ(px.keyFieldCount, 1);
    EXPECT_EQ(px.recordSize, 61);
    EXPECT_EQ(px.fields, testdata::pluFields());
    ASSERT_EQ(px.records.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(px.records[i], records[i]) << "record " << i;

    const paradox::TableData ours = paradox::readFile(dir.file("PLU.db"));
    EXPECT_EQ(ours.records, records);
    EXPECT_EQ(ours.header.blockSizeKB, paradox::kWriteBlockSizeKB);

    const auto index = oracle::readPx(dir.file("PLU.PX"));
    const int perBlock = (paradox::kWriteBlockSizeKB * 1024 - 6) / 61;
    ASSERT_EQ(index.size(), size_t((8179 + perBlock - 1) / perBlock));
    int total = 0;
    for (size_t b = 0; b < index.size(); ++b) {
        EXPECT_EQ(index[b].level, 1);
        EXPECT_EQ(index[b].block, int(b) + 1);
        // The key is the first PLU number in the block, stored as a Long.
        const QByteArray expected =
            QByteArray::fromHex(QByteArray::number(0x80000000u + quint32(b * perBlock + 1), 16));
        EXPECT_EQ(index[b].key, expected) << "block " << b;
        total += index[b].count;
    }
    EXPECT_EQ(total, 8179);
}

// Our .PX for a Paradox-written table matches the one Paradox wrote beside it.
TEST(Writer, PrimaryIndexMatchesParadoxOwn)
{
    testsupport::TempWorkDir dir;
    const QByteArray db = testsupport::readAll(testdata::fixture("County.DB"));
    testsupport::writeAll(dir.file("County.PX"), paradox::serializePrimaryIndex(db));
    const auto ours = oracle::readPx(dir.file("County.PX"));
    const auto theirs = oracle::readPx(testdata::fixture("County.PX"));
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_EQ(ours.size(), 8u);
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].key, theirs[i].key);
        EXPECT_EQ(ours[i].block, theirs[i].block);
        EXPECT_EQ(ours[i].count, theirs[i].count);
    }
}

TEST(Writer, EmptyTableOpensInPxlib)
{
    testsupport::TempWorkDir dir;
    paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, {});
    EXPECT_TRUE(oracle::readDb(dir.file("PLU.db")).records.empty());
    EXPECT_TRUE(paradox::readFile(dir.file("PLU.db")).records.empty());
}

// Values at the edges of each kind survive the round trip; the blank patterns are refused.
TEST(Writer, ValueEdges)
{
    const auto fields = testdata::pluFields();
    std::vector<Record> recs{
        {qint32(-2147483647), QStringLiteral(" "), qint32(0), qint32(2147483647), QString(), 0.0, qint32(-1)},
        {qint32(0), QStringLiteral("€‰ŠšŽž"), qint32(1), qint32(-5), QStringLiteral("0"), -0.01, qint32(3)},
        {qint32(5), {}, {}, {}, {}, 9999999.0, {}}};
    const auto back = paradox::parse(paradox::serialize(fields, 1, recs, QStringLiteral("PLU.db"))).records;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0][0], Value(qint32(-2147483647)));
    EXPECT_EQ(back[0][1], Value(QStringLiteral(" ")));
    EXPECT_EQ(back[0][2], Value(qint32(0))); // zero is a value, not a blank
    EXPECT_EQ(back[0][4], Value{}); // empty text is a blank
    EXPECT_EQ(back[0][5], Value(0.0));
    EXPECT_EQ(back[1][1], Value(QStringLiteral("€‰ŠšŽž")));
    EXPECT_EQ(back[1][5], Value(-0.01));
    EXPECT_EQ(back[2], recs[2]);

    for (const Value& bad : {Value(qint32(-2147483647 - 1)), Value(QStringLiteral("12")), Value(1.5)}) {
        std::vector<Record> r{{qint32(1), {}, bad, {}, {}, {}, {}}};
        EXPECT_THROW(paradox::serialize(fields, 1, r, QStringLiteral("PLU.db")), common::DatabaseError);
    }
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(paradox::serialize(fields, 1, onePlu({}, bad), QStringLiteral("PLU.db")),
                     common::DatabaseError);
}

TEST(Writer, LongTextIsCutAtTheFieldSize)
{
    const QString name30 = QStringLiteral("Árvíztűrő tükörfúrógép 123456"); // 29 characters
    const auto back = paradox::parse(
        paradox::serialize(testdata::pluFields(), 1, onePlu(name30), QStringLiteral("PLU.db")));
    EXPECT_EQ(back.records[0][1], Value(name30.left(24)));
}

TEST(Writer, TextOutsideWindows1250IsRefused)
{
    EXPECT_THROW(paradox::serialize(testdata::pluFields(), 1, onePlu(QStringLiteral("日本")),
                                    QStringLiteral("PLU.db")),
                 common::EncodingError);
}

// A rewritten table keeps its code page and sort order, and its text is stored in that code
// page: pxlib reads the same header and values back.
TEST(Writer, KeepsTheTablesLanguageSetting)
{
    testsupport::TempWorkDir dir;
    struct Case {
        paradox::Language language;
        QString text;
        QString foreign;
    };
    const Case cases[] = {
        {{852, QStringLiteral("hun852dc"), 0x4C}, QStringLiteral("Árvíztűrő tükör"), QStringLiteral("€")},
        {{437, QStringLiteral("intl"), 0x4C}, QStringLiteral("Café ½"), QStringLiteral("ő")},
        {{1252, QStringLiteral("ANSIINTL"), 0x4C}, QStringLiteral("Façade €"), QStringLiteral("ő")},
        {{936, QStringLiteral("china"), 0x4C}, QStringLiteral("中文商品"), QStringLiteral("ő")},
        {{}, QStringLiteral("Őszibarack"), QStringLiteral("中")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.codePage);
        paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1, onePlu(c.text), c.language);
        const oracle::PxTable px = oracle::readDb(dir.file("PLU.db"));
        EXPECT_EQ(px.codePage, c.language.codePage);
        ASSERT_EQ(px.records.size(), 1u);
        EXPECT_EQ(px.records[0][1], Value(c.text));
        const paradox::TableData ours = paradox::readFile(dir.file("PLU.db"));
        EXPECT_EQ(paradox::languageOf(ours.header), c.language);
        EXPECT_EQ(ours.records, onePlu(c.text));

        const auto before = testsupport::readAll(dir.file("PLU.db"));
        try {
            paradox::writeTable(QStringLiteral("PLU.db"), testdata::pluFields(), 1,
                                onePlu(c.text + c.foreign), c.language);
            ADD_FAILURE() << "not refused";
        } catch (const common::EncodingError& e) {
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).startsWith(QStringLiteral("1. rekord (PluSz = 1), 'nev' mező: ")))
                << e.what();
        }
        EXPECT_EQ(testsupport::readAll(dir.file("PLU.db")), before);
    }
}

TEST(Writer, RecordsMustBeInKeyOrder)
{
    auto recs = testdata::pluRecords(3);
    std::swap(recs[1], recs[2]);
    EXPECT_THROW(paradox::serialize(testdata::pluFields(), 1, recs, QStringLiteral("PLU.db")),
                 common::DatabaseError);
    recs = testdata::pluRecords(3);
    recs[2][0] = qint32(2); // repeated key
    EXPECT_THROW(paradox::serialize(testdata::pluFields(), 1, recs, QStringLiteral("PLU.db")),
                 common::DatabaseError);
    recs = testdata::pluRecords(3);
    recs[1].pop_back(); // short record
    EXPECT_THROW(paradox::serialize(testdata::pluFields(), 1, recs, QStringLiteral("PLU.db")),
                 common::DatabaseError);
}

// A write that replaced some records in place encodes only those: the bytes must be those of a
// whole new encoding, after any series of changes, in blocks at the start, middle and end.
TEST(Writer, ReplacedRecordsGiveTheBytesOfAWholeEncoding)
{
    const auto fields = testdata::pluFields();
    const QString name = QStringLiteral("PLU.db");
    auto recs = testdata::pluRecords(1000);
    QByteArray bytes = paradox::serialize(fields, 1, recs, name);
    std::mt19937 rng(9);
    for (int round = 0; round < 40; ++round) {
        // Odd rounds change a price and name the field that changed; even ones whole records.
        const bool byField = round % 2 == 1;
        std::vector<std::size_t> replaced;
        std::vector<std::uint64_t> changedFields;
        for (int k = 0; k < 1 + round % 4; ++k) {
            const std::size_t at = round % 5 == 0 ? std::size_t(round % 2 ? 0 : 999) : rng() % recs.size();
            if (!byField) {
                recs[at][1] = round % 3 == 0 ? Value{} : Value{QStringLiteral("Új név %1").arg(round)};
                recs[at][4] = Value{};
            }
            recs[at][5] = double(rng() % 100000) / 4;
            replaced.push_back(at);
            changedFields.push_back(std::uint64_t(1) << 5);
        }
        bytes = paradox::serializeReplaced(fields, 1, recs, {}, bytes, replaced,
                                           byField ? changedFields : std::vector<std::uint64_t>{});
        ASSERT_EQ(bytes, paradox::serialize(fields, 1, recs, name)) << "round " << round;
    }
    // A value no write takes (as a damaged byte reads) refuses its record even where another
    // field of it is the one that changed.
    for (const Value& damaged : {Value{std::numeric_limits<double>::quiet_NaN()}, Value{QStringLiteral("A\uFFFD")}}) {
        auto bad = recs;
        bad[7][std::holds_alternative<double>(damaged) ? 5 : 1] = damaged;
        bad[7][6] = qint32(2);
        EXPECT_THROW(paradox::serializeReplaced(fields, 1, bad, {}, bytes, {7}, {std::uint64_t(1) << 6}),
                     common::Error);
    }
    // A field that did not change keeps its bytes, even bytes a whole encoding would not give
    // (here one after the end of a text).
    const qsizetype header = qsizetype(quint8(bytes[2])) | qsizetype(quint8(bytes[3])) << 8;
    const qsizetype nameEnd = header + 6 + 7 * 61 + 4 + 23; // record 8's name, its last byte
    QByteArray odd = bytes;
    ASSERT_EQ(odd[nameEnd], '\0');
    odd[nameEnd] = 'x';
    auto priced = recs;
    priced[7][5] = 12.5;
    QByteArray expected = paradox::serialize(fields, 1, priced, name);
    expected[nameEnd] = 'x';
    EXPECT_EQ(paradox::serializeReplaced(fields, 1, priced, {}, odd, {7}, {std::uint64_t(1) << 5}), expected);

    // The open's check: our own layout, and nothing else.
    EXPECT_TRUE(paradox::isOwnLayout(bytes, fields, 1, 1000, name, {}));
    EXPECT_FALSE(paradox::isOwnLayout(bytes, fields, 1, 999, name, {}));
    EXPECT_FALSE(paradox::isOwnLayout(bytes, fields, 1, 1000, QStringLiteral("MAS.db"), {}));
    QByteArray moved = bytes; // two records' slots swapped: not in key order
    const qsizetype slot = moved.size() - 2048 + 6;
    std::swap_ranges(moved.begin() + slot, moved.begin() + slot + 61, moved.begin() + slot + 61);
    EXPECT_FALSE(paradox::isOwnLayout(moved, fields, 1, 1000, name, {}));

    // Bytes of another record count, or a replaced key out of order, are not patched.
    auto fewer = recs;
    fewer.pop_back();
    EXPECT_TRUE(paradox::serializeReplaced(fields, 1, fewer, {}, bytes, {5}).isEmpty());
    auto swapped = recs;
    swapped[10][0] = qint32(12);
    EXPECT_THROW(paradox::serializeReplaced(fields, 1, swapped, {}, bytes, {10}), common::DatabaseError);
    swapped[10][0] = qint32(9);
    EXPECT_THROW(paradox::serializeReplaced(fields, 1, swapped, {}, bytes, {10}), common::DatabaseError);
}

// A table too big for one index block gets a second index level. (pxlib 0.6.8 aborts with a
// double free reading this file, so the structure is checked byte by byte here.)
TEST(Writer, PrimaryIndexGrowsALevel)
{
    const int n = 20000; // 299 data blocks; an index block holds 204 entries of 10 bytes
    std::vector<Record> recs;
    for (int i = 0; i < n; ++i)
        recs.push_back({qint32(i * 2), {}, {}, {}, {}, {}, {}});
    const QByteArray db = paradox::serialize(testdata::pluFields(), 1, recs, QStringLiteral("BIG.db"));
    const QByteArray px = paradox::serializePrimaryIndex(db);
    auto u8 = [&](int at) { return int(quint8(px[at])); };
    auto le16 = [&](int at) { return u8(at) | (u8(at + 1) << 8); };
    auto be16 = [&](int at) { return ((u8(at) << 8) | u8(at + 1)) ^ 0x8000; };
    auto entry = [&](int block, int i) { return 0x800 + (block - 1) * 2048 + 6 + i * 10; };

    EXPECT_EQ(u8(0x04), 1); // a primary index file
    EXPECT_EQ(u8(0x20), 2); // two levels
    EXPECT_EQ(le16(0x0C), 3); // two leaf blocks and the root
    EXPECT_EQ(le16(0x1E), 3); // the root comes last
    EXPECT_EQ(le16(0x06), 299 + 2); // every entry of every level
    // The root points at the leaf blocks with their first keys and the records below them.
    EXPECT_EQ(le16(0x800 + 2 * 2048 + 4), 10); // two entries in the root
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(px.mid(entry(3, i), 4), px.mid(entry(i + 1, 0), 4));
        EXPECT_EQ(be16(entry(3, i) + 4), i + 1);
    }
    EXPECT_EQ(be16(entry(3, 0) + 6), 204 * 67);
    EXPECT_EQ(be16(entry(3, 1) + 6), n - 204 * 67);
    // Leaf entries: data block numbers in chain order, each with its first key.
    const int dbHeader = int(quint8(db[2])) | (int(quint8(db[3])) << 8);
    for (int b : {0, 203, 204, 298}) {
        const int at = b < 204 ? entry(1, b) : entry(2, b - 204);
        EXPECT_EQ(be16(at + 4), b + 1);
        EXPECT_EQ(px.mid(at, 4), db.mid(dbHeader + b * 4096 + 6, 4));
    }
}

} // namespace
