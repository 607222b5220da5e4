// The dataset operations the window and tools call: states, navigation, posting, keys, the
// name order, the grid's reads, the checked bulk write and the incremental encoding.
#include "StoreFixture.h"

#include "common/Errors.h"
#include "store/paradox/Paradox.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace storetest;
using store::Table;

namespace {

class TableTest : public StoreTest {};

} // namespace

TEST_F(TableTest, ClosedTableRefusesOperationsAndReadsNull)
{
    Table& t = taf->PluT;
    const std::string closed = "Cannot perform this operation on a closed dataset";
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"First", [&] { t.first(); }},
        {"Last", [&] { t.last(); }},
        {"Next", [&] { t.next(); }},
        {"MoveBy", [&] { t.moveBy(1); }},
        {"RecNo", [&] { (void)t.recNo(); }},
        {"Append", [&] { t.append(); }},
        {"Edit", [&] { t.edit(); }},
        {"Refresh", [&] { t.refresh(); }},
        {"FindKey", [&] { t.findKey(QStringLiteral("1")); }},
        {"Delete", [&] { t.del(); }},
    };
    for (const auto& [name, op] : ops)
        EXPECT_EQ(errorOf(op), closed) << name;
    EXPECT_EQ(errorOf([&] { t.post(); }), "Dataset not in edit or insert mode");
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(taf->PluTar->asFloat(), 0);
    EXPECT_EQ(taf->PluTnev->asString(), QString());
    t.setIndexName(QStringLiteral("nevidx")); // only recorded while closed
    EXPECT_EQ(t.indexName(), QStringLiteral("nevidx"));
}

TEST_F(TableTest, EmptyTable)
{
    openPlu();
    Table& t = taf->PluT;
    EXPECT_TRUE(t.eof());
    t.first();
    EXPECT_TRUE(t.eof());
    t.last();
    EXPECT_TRUE(taf->PluTPluSz->isNull());
    EXPECT_EQ(taf->PluTar->asFloat(), 0);
    EXPECT_EQ(t.moveBy(3), 0);
    EXPECT_EQ(errorOf([&] { t.del(); }), "Cannot perform this operation on an empty dataset");
    EXPECT_EQ(errorOf([&] { t.post(); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf([&] { taf->PluTnev->setAsString(QStringLiteral("x")); }),
              "Dataset not in edit or insert mode");
    t.edit(); // on an empty table Edit starts a new record
    EXPECT_EQ(t.state(), Table::State::Insert);
}

TEST_F(TableTest, NavigationEofMoveByRecNo)
{
    openPlu();
    for (int k : {30, 10, 20, 50, 40})
        addPlu(*taf, {k, QStringLiteral("n%1").arg(k), 1});
    Table& t = taf->PluT;
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{10, 20, 30, 40, 50}));
    t.first();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.moveBy(2), 2);
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_EQ(t.moveBy(10), 2); // stops at the last record
    EXPECT_EQ(t.recNo(), 5);
    EXPECT_EQ(t.moveBy(-10), -4);
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.moveBy(0), 0);
    t.last();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 50);
    t.next(); // does not move, sets Eof
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 50);
}

TEST_F(TableTest, PostedRecordIsCurrentAndDurable)
{
    openPlu();
    addPlu(*taf, {7, QStringLiteral("hét"), 700});
    addPlu(*taf, {3, QStringLiteral("három"), 300});
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 3);
    EXPECT_EQ(taf->PluT.recNo(), 1);
    EXPECT_EQ(taf->PluT.state(), Table::State::Browse);

    store::TaF other;
    other.Letrehoz(other.PluT, QStringLiteral("PLU"), QString());
    other.PluT.open();
    EXPECT_EQ(walkKeys(other.PluT), (std::vector<qint32>{3, 7}));
    other.PluT.first();
    EXPECT_EQ(other.PluTnev->asString(), QStringLiteral("három"));
}

TEST_F(TableTest, KeyViolationKeepsPendingRecord)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("egy"), 1});
    addPlu(*taf, {2, QStringLiteral("kettő"), 2});
    Table& t = taf->PluT;
    t.append();
    taf->PluTPluSz->setAsFloat(1);
    taf->PluTnev->setAsString(QStringLiteral("másik"));
    EXPECT_EQ(errorOf([&] { t.post(); }), "Key violation");
    EXPECT_EQ(t.state(), Table::State::Insert);
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("másik"));
    t.cancel();

    // Changing a key in Edit onto another record's key is refused as well.
    t.findKey(QStringLiteral("2"));
    t.edit();
    taf->PluTPluSz->setAsFloat(1);
    EXPECT_EQ(errorOf([&] { t.post(); }), "Key violation");
    EXPECT_EQ(t.state(), Table::State::Edit);
    taf->PluTPluSz->setAsFloat(5);
    t.post();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 5}));
}

TEST_F(TableTest, MovesPostAChangedRecordAndAbandonAnUnchangedOne)
{
    openPlu();
    Table& t = taf->PluT;
    t.append();
    taf->PluTPluSz->setAsFloat(4);
    t.first(); // posts
    EXPECT_EQ(t.recordCount(), 1);
    t.append(); // nothing written: abandoned
    t.last();
    EXPECT_EQ(t.state(), Table::State::Browse);
    EXPECT_EQ(t.recordCount(), 1);
    t.edit();
    taf->PluTnev->setAsString(QStringLiteral("új"));
    t.setIndexName(QStringLiteral("nevidx")); // posts too
    t.close();
    t.setIndexName(QString());
    t.open();
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("új"));
}

TEST_F(TableTest, FindKey)
{
    openPlu();
    for (int k : {5, 9, 12})
        addPlu(*taf, {k, QString(), 0});
    Table& t = taf->PluT;
    EXPECT_TRUE(t.findKey(QStringLiteral("9")));
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 9);
    EXPECT_FALSE(t.findKey(QStringLiteral("10")));
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 9); // stays
    EXPECT_FALSE(t.findKey(QString())); // null key: no record has one
    EXPECT_EQ(errorOf([&] { t.findKey(QStringLiteral("12a")); }),
              "'12a' is not a valid integer value for field 'PluSz'");
}

TEST_F(TableTest, NameIndexUsesHungarianOrderAndKeepsCurrentRecord)
{
    openPlu();
    const QStringList names = {QStringLiteral("zsák"),  QStringLiteral("Ödön"),  QStringLiteral("csiga"),
                               QStringLiteral("Álom"),  QStringLiteral("Zebra"), QStringLiteral("olló"),
                               QStringLiteral("cukor"), QStringLiteral("alma"),  QStringLiteral("ALMA")};
    int key = 1;
    for (const QString& n : names)
        addPlu(*taf, {key++, n, 0});
    Table& t = taf->PluT;
    t.findKey(QStringLiteral("3")); // csiga
    t.setIndexName(QStringLiteral("nevidx"));
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("csiga"));
    EXPECT_EQ(t.recNo(), 5);
    // Equal names (alma / ALMA) stand in PLU-number order.
    const std::vector<QString> expected = {
        QStringLiteral("alma"),  QStringLiteral("ALMA"),  QStringLiteral("Álom"),
        QStringLiteral("cukor"), QStringLiteral("csiga"), QStringLiteral("olló"),
        QStringLiteral("Ödön"),  QStringLiteral("Zebra"), QStringLiteral("zsák")};
    EXPECT_EQ(walkNames(t), expected);
    // A posted record takes its place in the name order.
    addPlu(*taf, {100, QStringLiteral("Cékla"), 0});
    EXPECT_EQ(t.recNo(), 4);
    t.setIndexName(QString());
    EXPECT_EQ(t.recNo(), 10);
    EXPECT_THROW(t.setIndexName(QStringLiteral("nincs")), common::DatabaseError);
}

TEST_F(TableTest, DeleteMakesNeighbourCurrentAndPersists)
{
    openPlu();
    for (int k : {1, 2, 3})
        addPlu(*taf, {k, QString(), 0});
    Table& t = taf->PluT;
    t.findKey(QStringLiteral("2"));
    t.del();
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 3);
    t.del();
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 1); // at the end: the preceding one
    t.append();
    t.del(); // insert state: abandons the new record
    EXPECT_EQ(t.recordCount(), 1);
    t.close();
    t.open();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1}));
}

TEST_F(TableTest, GridReadsRowsWithoutMovingTheCursor)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("b"), 1500});
    addPlu(*taf, {2, QStringLiteral("a"), std::nullopt});
    Table& t = taf->PluT;
    int resets = 0, reorders = 0, moves = 0;
    QObject scope; // the counters die with this test; so must the connections (TearDown closes t)
    QObject::connect(&t, &Table::rowsReset, &scope, [&] { ++resets; });
    QObject::connect(&t, &Table::orderChanged, &scope, [&] { ++reorders; });
    QObject::connect(&t, &Table::currentRowChanged, &scope, [&](int) { ++moves; });
    t.first();
    const int ar = taf->PluTar->index();
    EXPECT_EQ(t.displayText(0, ar), QStringLiteral("1\u00A0500 Ft"));
    EXPECT_EQ(t.displayText(1, ar), QString());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.value(7, ar))); // out of range: null
    EXPECT_EQ(t.currentRow(), 0);
    EXPECT_EQ(t.recordAt(0), 0);
    t.setIndexName(QStringLiteral("nevidx"));
    // Only the order changed: the rows keep their records' numbers.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(reorders, 1);
    EXPECT_EQ(t.currentRow(), 1);
    EXPECT_EQ(t.recordAt(1), 0);
    EXPECT_EQ(t.rowOfRecord(0), 1);
    EXPECT_EQ(t.recordAt(2), -1);
    EXPECT_EQ(t.displayText(0, taf->PluTnev->index()), QStringLiteral("a"));
    t.setCurrentRow(0);
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 2);
    EXPECT_GE(moves, 2);
}

TEST_F(TableTest, UpsertManyIsOneCheckedWrite)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("régi"), 10});
    using paradox::Record;
    auto row = [](qint32 k, const QString& n) {
        return Record{k, n, 1, 2, std::monostate{}, 99.0, std::monostate{}};
    };
    Table& t = taf->PluT;
    t.upsertMany({row(2, QStringLiteral("kettő")), row(1, QStringLiteral("új"))}, false);
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2}));
    t.first();
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("új"));

    // Rows in any order, between stored ones; of a repeated key the last row wins. The name
    // order afterwards holds old and new records alike.
    t.upsertMany({row(9, QStringLiteral("kilenc")), row(5, QStringLiteral("öt")),
                  row(2, QStringLiteral("második")), row(5, QStringLiteral("öt újra")),
                  row(3, QStringLiteral("három"))},
                 false);
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2, 3, 5, 9}));
    t.setIndexName(QStringLiteral("nevidx"));
    QStringList names;
    for (t.first(); !t.eof(); t.next())
        names << taf->PluTnev->asString();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("három"), QStringLiteral("kilenc"), QStringLiteral("második"),
                           QStringLiteral("öt újra"), QStringLiteral("új")}));
    t.setIndexName(QString());

    const QByteArray before = testsupport::readAll(dir->file(QStringLiteral("PLU.db")));
    EXPECT_THROW(t.upsertMany({row(3, QStringLiteral("jó")), row(4, QStringLiteral("\u2603"))}, false),
                 common::EncodingError);
    EXPECT_EQ(testsupport::readAll(dir->file(QStringLiteral("PLU.db"))), before);

    t.upsertMany({row(8, QStringLiteral("csak ez"))}, true);
    t.close();
    t.open();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{8}));
}

// Rows in key order (as most files come) into an empty table and into a full one, and the same
// rows shuffled: a repeated key keeps its last row, and every order gives the same records.
TEST_F(TableTest, UpsertManyGivesTheSameRecordsInAnyOrder)
{
    openPlu();
    using paradox::Record;
    auto row = [](qint32 k, const QString& n) {
        return Record{k, n, 1, 2, std::monostate{}, 99.0, std::monostate{}};
    };
    const std::vector<Record> inOrder = {row(1, QStringLiteral("a")), row(2, QStringLiteral("b")),
                                         row(2, QStringLiteral("b újra")), row(3, QStringLiteral("c"))};
    const std::vector<Record> shuffled = {row(3, QStringLiteral("c")), row(2, QStringLiteral("b")),
                                          row(1, QStringLiteral("a")), row(2, QStringLiteral("b újra"))};
    Table& t = taf->PluT;
    for (const auto& [what, rows, replace] : {std::tuple{"in key order, empty table", inOrder, false},
                                              {"shuffled, empty table", shuffled, false},
                                              {"in key order, replacing", inOrder, true},
                                              {"shuffled, replacing", shuffled, true}}) {
        SCOPED_TRACE(what);
        if (replace)
            t.upsertMany({row(1, QStringLiteral("régi")), row(7, QStringLiteral("eltűnik"))}, true);
        else
            t.upsertMany(std::vector<Record>{}, true);
        ASSERT_EQ(t.recordCount(), replace ? 2 : 0);
        t.upsertMany(rows, replace);
        EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2, 3}));
        EXPECT_EQ(walkNames(t),
                  (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b újra"), QStringLiteral("c")}));
    }
    // Into stored records: the ones the rows do not name stay.
    t.upsertMany({row(7, QStringLiteral("marad"))}, true);
    t.upsertMany(shuffled, false);
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2, 3, 7}));
}

// A table opened as new exists only once its first write made it, with that write's records;
// a table that another process created meanwhile is not replaced but written into.
TEST_F(TableTest, OpenNewCreatesTheTableWithItsFirstWrite)
{
    using paradox::Record;
    auto row = [](qint32 k, const QString& n) {
        return Record{k, n, 1, 2, std::monostate{}, 99.0, std::monostate{}};
    };
    const QString db = dir->file(QStringLiteral("PLU.db"));
    taf->FormCreate(store::TaF::Missing::LeaveToFirstWrite);
    Table& t = taf->PluT;
    EXPECT_FALSE(QFileInfo::exists(db));
    t.openNew();
    EXPECT_EQ(t.recordCount(), 0);
    t.refresh();
    t.close();
    EXPECT_TRUE(snapshotDir(dir->path()).empty());

    t.openNew();
    t.upsertMany({row(3, QStringLiteral("három")), row(1, QStringLiteral("egy"))}, false);
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 3}));
    t.close();
    t.open();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 3}));
    t.close();
    for (const auto& [name, bytes] : snapshotDir(dir->path()))
        QFile::remove(dir->file(name));

    t.openNew();
    {
        store::TaF other;
        other.FormCreate();
        other.PluT.open();
        addPlu(other, {7, QStringLiteral("hét"), 70});
    }
    t.upsertMany({row(2, QStringLiteral("kettő"))}, false);
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{2, 7}));
    t.close();
    t.open();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{2, 7}));
}

// A change that replaces records in place encodes only them, starting from the bytes the open
// read or the last write left: the file must still be exactly a whole new encoding.
TEST_F(TableTest, EveryChangeLeavesTheBytesOfAWholeEncoding)
{
    openPlu();
    for (int plu = 1; plu <= 400; ++plu)
        addPlu(*taf, {plu, QStringLiteral("Áru %1").arg(plu), plu * 10});
    Table& t = taf->PluT;
    t.close();
    t.open(); // the bytes of a file of ours, read
    const QString path = dir->file(QStringLiteral("PLU.db"));
    auto wholeEncoding = [&] {
        const paradox::TableData data = paradox::readFile(path);
        return paradox::serialize(data.header.fields, data.header.keyFieldCount, data.records,
                                  QStringLiteral("PLU.db"), paradox::languageOf(data.header));
    };
    struct Change {
        int plu;
        const char* name;
    };
    for (const Change& c :
         {Change{1, "Első"}, Change{400, "Utolsó"}, Change{200, ""}, Change{201, "Középső, hosszabb név"}}) {
        ASSERT_TRUE(t.findKey(QString::number(c.plu)));
        t.edit();
        taf->PluTnev->setAsString(QString::fromUtf8(c.name));
        taf->PluTar->setAsFloat(c.plu * 3);
        t.post();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), wholeEncoding()) << c.plu;
        // And the file holds what was posted, not what the slot held before.
        const paradox::TableData data = paradox::readFile(path);
        const paradox::Record& r = data.records.at(size_t(c.plu - 1));
        EXPECT_EQ(std::get<qint32>(r[0]), c.plu);
        if (*c.name)
            EXPECT_EQ(std::get<QString>(r[1]), QString::fromUtf8(c.name));
        else
            EXPECT_TRUE(std::holds_alternative<std::monostate>(r[1])) << c.plu;
    }
    addPlu(*taf, {401, QStringLiteral("Új"), 5}); // records move: encoded whole again
    t.del();
    ASSERT_TRUE(t.findKey(QStringLiteral("5")));
    t.edit();
    taf->PluTar->setAsFloat(1);
    t.post();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), wholeEncoding());
    EXPECT_EQ(walkKeys(t).size(), 400u);
}
