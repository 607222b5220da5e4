#include "StoreFixture.h"

#include "common/Errors.h"
#include "store/paradox/Paradox.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace storetest;
using store::Table;

namespace {

template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

class TableTest : public StoreTest {};

} // namespace

TEST_F(TableTest, ClosedTableRefusesOperationsAndReadsNull)
{
    Table& t = taf->PluT;
    const std::string closed = "Cannot perform this operation on a closed dataset";
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"First", [&] { t.first(); }},   {"Last", [&] { t.last(); }},
        {"Next", [&] { t.next(); }},     {"MoveBy", [&] { t.moveBy(1); }},
        {"RecNo", [&] { (void)t.recNo(); }}, {"Append", [&] { t.append(); }},
        {"Edit", [&] { t.edit(); }},     {"Refresh", [&] { t.refresh(); }},
        {"FindKey", [&] { t.findKey(QStringLiteral("1")); }}, {"Delete", [&] { t.del(); }},
    };
    for (const auto& [name, op] : ops)
        EXPECT_EQ(errorOf(op), closed) << name;
    EXPECT_EQ(errorOf([&] { t.post(); }), "Dataset not in edit or insert mode");
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(taf->PluTar->asFloat(), 0);
    EXPECT_EQ(taf->PluTnev->asString(), QString());
    t.setIndexName(QStringLiteral("nevidx"));   // only recorded while closed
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
    EXPECT_EQ(errorOf([&] { taf->PluTnev->setAsString(QStringLiteral("x")); }), "Dataset not in edit or insert mode");
    t.edit();   // on an empty table Edit starts a new record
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
    EXPECT_EQ(t.moveBy(10), 2);           // stops at the last record
    EXPECT_EQ(t.recNo(), 5);
    EXPECT_EQ(t.moveBy(-10), -4);
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.moveBy(0), 0);
    t.last();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 50);
    t.next();                              // does not move, sets Eof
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
    t.first();                       // posts
    EXPECT_EQ(t.recordCount(), 1);
    t.append();                      // nothing written: abandoned
    t.last();
    EXPECT_EQ(t.state(), Table::State::Browse);
    EXPECT_EQ(t.recordCount(), 1);
    t.edit();
    taf->PluTnev->setAsString(QStringLiteral("új"));
    t.setIndexName(QStringLiteral("nevidx"));   // posts too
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
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 9);         // stays
    EXPECT_FALSE(t.findKey(QString()));                // null key: no record has one
    EXPECT_EQ(errorOf([&] { t.findKey(QStringLiteral("12a")); }),
              "'12a' is not a valid integer value for field 'PluSz'");
}

TEST_F(TableTest, FieldByNameIgnoresCase)
{
    Table& t = taf->PluT;
    EXPECT_EQ(&t.fieldByName(QStringLiteral("Nev")), taf->PluTnev);
    EXPECT_EQ(&t.fieldByName(QStringLiteral("ean")), taf->PluTEAN);
    EXPECT_EQ(errorOf([&] { t.fieldByName(QStringLiteral("ara")); }), "PluT: Field 'ara' not found");
}

TEST_F(TableTest, FieldWritesAndReads)
{
    openPlu();
    Table& t = taf->PluT;
    t.append();
    // Nulls of a new record.
    EXPECT_EQ(taf->PluTpd->asInteger(), 0);
    EXPECT_EQ(taf->PluTpd->asString(), QString());
    EXPECT_EQ(taf->PluTar->asString(), QString());

    struct Rounding { double in; qint32 out; };
    for (const Rounding& c : {Rounding{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {-7.6, -8}}) {
        taf->PluTgyujto->setAsFloat(c.in);
        EXPECT_EQ(taf->PluTgyujto->asInteger(), c.out) << c.in;
    }
    EXPECT_THROW(taf->PluTgyujto->setAsFloat(3e9), common::DatabaseError);

    struct Money { double v; const char16_t* text; const char16_t* display; };
    for (const Money& c : {Money{250, u"250", u"250 Ft"}, {12.5, u"12,5", u"13 Ft"},
                           {0.1 + 0.2, u"0,3", u"0 Ft"}, {1500, u"1500", u"1\u00A0500 Ft"},
                           {-1234567, u"-1234567", u"-1\u00A0234\u00A0567 Ft"}, {1e20, u"1E20", u"100\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000 Ft"}}) {
        taf->PluTar->setAsFloat(c.v);
        EXPECT_EQ(taf->PluTar->asString(), QString::fromUtf16(c.text)) << c.v;
        EXPECT_EQ(taf->PluTar->displayText(), QString::fromUtf16(c.display)) << c.v;
    }

    taf->PluTnev->setAsString(QStringLiteral("123456789012345678901234567890"));
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("123456789012345678901234"));
    taf->PluTnev->setAsString(QStringLiteral("Őszibarack"));
    try {
        taf->PluTnev->setAsString(QStringLiteral("Kávé \u2615"));
        ADD_FAILURE() << "no EncodingError";
    } catch (const common::EncodingError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Windows-1250")));
    }
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("Őszibarack"));   // unchanged
    taf->PluTEAN->setAsString(QString());
    EXPECT_TRUE(taf->PluTEAN->isNull());

    taf->PluTPluSz->setAsFloat(1);
    taf->PluTafa->setAsInteger(-3);
    t.post();
    t.close();
    t.open();
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("Őszibarack"));
    EXPECT_EQ(taf->PluTafa->asString(), QStringLiteral("-3"));
    EXPECT_DOUBLE_EQ(taf->PluTar->asFloat(), 1e20);
    EXPECT_TRUE(taf->PluTpd->isNull());
    EXPECT_TRUE(taf->PluTEAN->isNull());
}

TEST_F(TableTest, NameIndexUsesHungarianOrderAndKeepsCurrentRecord)
{
    openPlu();
    const QStringList names = {QStringLiteral("zsák"), QStringLiteral("Ödön"), QStringLiteral("csiga"),
                               QStringLiteral("Álom"), QStringLiteral("Zebra"), QStringLiteral("olló"),
                               QStringLiteral("cukor"), QStringLiteral("alma"), QStringLiteral("ALMA")};
    int key = 1;
    for (const QString& n : names)
        addPlu(*taf, {key++, n, 0});
    Table& t = taf->PluT;
    t.findKey(QStringLiteral("3"));   // csiga
    t.setIndexName(QStringLiteral("nevidx"));
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("csiga"));
    EXPECT_EQ(t.recNo(), 5);
    // Equal names (alma / ALMA) stand in PLU-number order.
    const std::vector<QString> expected = {QStringLiteral("alma"), QStringLiteral("ALMA"), QStringLiteral("Álom"),
                                           QStringLiteral("cukor"), QStringLiteral("csiga"), QStringLiteral("olló"),
                                           QStringLiteral("Ödön"), QStringLiteral("Zebra"), QStringLiteral("zsák")};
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
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 1);   // at the end: the preceding one
    t.append();
    t.del();                                      // insert state: abandons the new record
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
    int resets = 0, moves = 0;
    QObject scope;   // the counters die with this test; so must the connections (TearDown closes t)
    QObject::connect(&t, &Table::rowsReset, &scope, [&] { ++resets; });
    QObject::connect(&t, &Table::currentRowChanged, &scope, [&](int) { ++moves; });
    t.first();
    const int ar = taf->PluTar->index();
    EXPECT_EQ(t.displayText(0, ar), QStringLiteral("1\u00A0500 Ft"));
    EXPECT_EQ(t.displayText(1, ar), QString());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.value(7, ar)));   // out of range: null
    EXPECT_EQ(t.currentRow(), 0);
    t.setIndexName(QStringLiteral("nevidx"));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(t.currentRow(), 1);
    EXPECT_EQ(t.displayText(0, taf->PluTnev->index()), QStringLiteral("a"));
    t.setCurrentRow(0);
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 2);
    EXPECT_GE(moves, 2);
}

TEST_F(TableTest, OpenChecksDeclaredFieldsAndFillsFieldDefs)
{
    struct Case { const char* what; std::vector<PxField> fields; const char* error; };
    const std::vector<Case> cases = {
        {"missing pd", oldLayout(), "PluT: Field 'pd' not found"},
        {"nev of 20", {{"PluSz", 4, 4}, {"nev", 1, 20}, {"afa", 4, 4}, {"gyujto", 4, 4}, {"EAN", 1, 13}, {"ar", 5, 8}, {"pd", 4, 4}},
         "PluT: Size mismatch for field 'nev', expecting: 24 actual: 20"},
        {"ar as Long", {{"PluSz", 4, 4}, {"nev", 1, 24}, {"afa", 4, 4}, {"gyujto", 4, 4}, {"EAN", 1, 13}, {"ar", 4, 4}, {"pd", 4, 4}},
         "PluT: Type mismatch for field 'ar', expecting: Currency actual: Integer"},
    };
    for (const Case& c : cases) {
        writeWithPxlib(dir->file(QStringLiteral("PLU.db")), c.fields, {});
        store::TaF fresh;
        fresh.PluT.setTableName(QStringLiteral("PLU"));
        EXPECT_EQ(errorOf([&] { fresh.PluT.open(); }), c.error) << c.what;
        EXPECT_FALSE(fresh.PluT.active());
        EXPECT_EQ(fresh.PluT.fieldDefs().size(), c.fields.size()) << c.what;
    }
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
    t.upsertMany({row(9, QStringLiteral("kilenc")), row(5, QStringLiteral("öt")), row(2, QStringLiteral("második")),
                  row(5, QStringLiteral("öt újra")), row(3, QStringLiteral("három"))},
                 false);
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2, 3, 5, 9}));
    t.setIndexName(QStringLiteral("nevidx"));
    QStringList names;
    for (t.first(); !t.eof(); t.next())
        names << taf->PluTnev->asString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("három"), QStringLiteral("kilenc"), QStringLiteral("második"),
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

// A write that fails after the change was applied to the records in memory (the disk fills up)
// must take the change back: same records, same order, same current record, file untouched.
TEST_F(TableTest, FailedWriteLeavesTheRecordsAsTheyWere)
{
#ifdef _WIN32
    GTEST_SKIP() << "a full disk is stood in for by a file size limit (setrlimit), which Windows lacks";
#else
    openPlu();
    const std::vector<std::pair<qint32, QString>> start = {
        {10, QStringLiteral("Cukor")}, {20, QStringLiteral("alma")}, {30, QStringLiteral("Zsemle")},
        {40, QStringLiteral("Álom")}};
    for (const auto& [k, n] : start)
        addPlu(*taf, {k, n, 1.0 * k});
    Table& t = taf->PluT;
    t.setIndexName(QStringLiteral("nevidx"));   // the name order's sort keys must come back too
    const std::vector<qint32> keys = walkKeys(t);
    const std::vector<QString> names = walkNames(t);
    const QString file = dir->file(QStringLiteral("PLU.db"));
    const QByteArray bytes = testsupport::readAll(file);

    using paradox::Record;
    auto row = [](qint32 k, const QString& n) {
        return Record{k, n, 1, 2, std::monostate{}, 99.0, std::monostate{}};
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"edit a price", [&] { t.edit(); taf->PluTar->setAsFloat(99); t.post(); }},
        {"edit a key", [&] { t.edit(); taf->PluTPluSz->setAsInteger(25); t.post(); }},
        {"insert", [&] { addPlu(*taf, {15, QStringLiteral("Bab"), 1.0}); }},
        {"delete", [&] { t.del(); }},
        {"merge", [&] { t.upsertMany({row(20, QStringLiteral("Dió")), row(5, QStringLiteral("Eper"))}, false); }},
        {"replace all", [&] { t.upsertMany({row(1, QStringLiteral("Füge"))}, true); }},
    };
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        t.setCurrentRow(1);
        const QString current = taf->PluTnev->asString();
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(op(), common::IoError);
        setrlimit(RLIMIT_FSIZE, &old);
        t.cancel();
        EXPECT_EQ(t.currentRow(), 1);
        EXPECT_EQ(taf->PluTnev->asString(), current);
        EXPECT_EQ(walkKeys(t), keys);
        EXPECT_EQ(walkNames(t), names);
        EXPECT_EQ(testsupport::readAll(file), bytes);
    }

    // The next write starts from the restored records.
    t.setCurrentRow(0);
    t.edit();
    taf->PluTnev->setAsString(QStringLiteral("Bab"));
    t.post();
    const std::vector<QString> after = walkNames(t);
    EXPECT_EQ(after.size(), names.size());
    EXPECT_NE(after, names);
    t.close();
    t.open();
    EXPECT_EQ(walkNames(t), after);
#endif
}

// A Close followed by an Open may reuse what the first Open read, but only while the file on
// disk is still the one read: a write of another process, our own write, or a missing file show.
// What start-up read and handed over is taken only while the file is still that one.
TEST_F(TableTest, RecordsHandedOverGiveWayToAChangedFile)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("egy"), 10});
    Table& t = taf->PluT;
    t.close();
    const QString db = dir->file(QStringLiteral("PLU.db"));
    t.keepRead(db, paradox::readFile(db), common::fileIdOf(db));

    addPluElsewhere({2, QStringLiteral("kettő"), 20});
    t.open();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2}));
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
    t.open();   // the bytes of a file of ours, read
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
    for (const Change& c : {Change {1, "Első"}, Change {400, "Utolsó"}, Change {200, ""},
                            Change {201, "Középső, hosszabb név"}}) {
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
    addPlu(*taf, {401, QStringLiteral("Új"), 5});   // records move: encoded whole again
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

TEST_F(TableTest, ReopenSeesEveryChangeOfTheFile)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("egy"), 10});
    Table& t = taf->PluT;
    t.close();
    t.open();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1}));
    t.close();

    addPluElsewhere({2, QStringLiteral("kettő"), 20});
    t.open();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2}));
    addPlu(*taf, {3, QStringLiteral("három"), 30});
    t.close();
    t.open();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2, 3}));
    t.close();

    ASSERT_TRUE(QFile::remove(dir->file(QStringLiteral("PLU.db"))));
    EXPECT_THROW(t.open(), std::exception);
}

// Catching up with the file on disk: nothing to do while nobody else wrote it (or wrote the
// same records again); another program's change comes in, the cursor stays on its record, and
// a record being edited stays pending and is posted onto the fresh records.
TEST_F(TableTest, CatchingUpWithTheDiskKeepsTheCursorAndAnEditInProgress)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("egy"), 10});
    addPlu(*taf, {3, QStringLiteral("három"), 30});
    Table& t = taf->PluT;
    EXPECT_FALSE(t.catchUpWithDisk());
    // The same records written again by another object: a new identity, no change to tell.
    {
        store::TaF other;
        other.Letrehoz(other.PluT, QStringLiteral("PLU"), QString());
        other.PluT.open();
        ASSERT_TRUE(other.PluT.findKey(QStringLiteral("1")));
        other.PluT.edit();
        other.PluTnev->setAsString(QStringLiteral("egy"));
        other.PluTar->setAsFloat(11);
        other.PluT.post();
        other.PluT.edit();
        other.PluTar->setAsFloat(10);
        other.PluT.post();
    }
    EXPECT_FALSE(t.catchUpWithDisk());

    ASSERT_TRUE(t.findKey(QStringLiteral("3")));
    t.edit();
    taf->PluTnev->setAsString(QStringLiteral("három, javítva"));
    addPluElsewhere({2, QStringLiteral("kettő"), 20});
    EXPECT_TRUE(t.catchUpWithDisk());
    EXPECT_EQ(t.state(), Table::State::Edit);
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("három, javítva"));
    EXPECT_EQ(taf->PluTPluSz->asInteger(), 3);
    t.post();
    EXPECT_EQ(walkKeys(t), (std::vector<qint32>{1, 2, 3}));
    EXPECT_EQ(walkNames(t), (std::vector<QString>{QStringLiteral("egy"), QStringLiteral("kettő"), QStringLiteral("három, javítva")}));
    EXPECT_FALSE(t.catchUpWithDisk());
}
