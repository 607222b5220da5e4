// The table beside its file on disk: records read earlier give way to a changed file, a reopen
// sees every change, and catching up keeps the cursor and an edit in progress.
#include "StoreFixture.h"

#include "common/OsFiles.h"
#include "store/TableImpl.h"
#include "store/paradox/Paradox.h"

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <thread>

using namespace storetest;
using store::Table;

namespace store {

// As if another program's write had come within the same clock tick as the last one the table
// saw: every field of the identity it holds is the file's now, and that identity is not settled.
struct TableProbe {
    static void hideTheLastWrite(Table& t) { hide(t.d->fileId, t.d->openPath); }
    static void hideTheLastIndexWrite(Table& t, const QString& px) { hide(t.d->knownIndex.id, px); }
    static int comparisons(const Table& t) { return t.d->compares; }
    static void hide(common::FileId& id, const QString& path)
    {
        id = common::fileIdOf(path);
        id.settled = false;
    }
};

} // namespace store

namespace {

class TableDiskTest : public StoreTest {};

// Another program's change of the file in place, keeping its size.
void overwriteInPlace(const QString& path, const QByteArray& from, const QByteArray& to)
{
    ASSERT_EQ(from.size(), to.size());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qsizetype at = f.readAll().indexOf(from);
    ASSERT_GE(at, 0) << from.constData();
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(to), to.size());
}

std::vector<QString> namesOnDisk()
{
    store::TaF other;
    other.Letrehoz(other.PluT, QStringLiteral("PLU"), QString());
    other.PluT.open();
    return walkNames(other.PluT);
}

} // namespace

// A Close followed by an Open may reuse what the first Open read, but only while the file on
// disk is still the one read: a write of another process, our own write, or a missing file show.
// What start-up read and handed over is taken only while the file is still that one.
TEST_F(TableDiskTest, RecordsHandedOverGiveWayToAChangedFile)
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

    // Handed over with an identity taken just after a write, and changed within the same tick.
    t.close();
    paradox::TableData read = paradox::readFile(db);
    overwriteInPlace(db, "egy", "EGY");
    common::FileId id = common::fileIdOf(db);
    id.settled = false;
    t.keepRead(db, std::move(read), id);
    t.open();
    EXPECT_EQ(walkNames(t), (std::vector<QString>{QStringLiteral("EGY"), QStringLiteral("kettő")}));
}

// Another program's write within the same clock tick as ours may leave every field of the
// file's identity as it was. An identity that had not settled vouches for nothing: the file is
// compared with what the table last read or wrote, so their change is caught up with (the
// upload's check), survives our next write, and refuses a change planned on the records before.
TEST_F(TableDiskTest, AWriteHiddenBehindAnUnsettledIdentityIsNotLost)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("alma"), 10});
    addPlu(*taf, {2, QStringLiteral("barack"), 20});
    addPlu(*taf, {3, QStringLiteral("citrom"), 30});
    Table& t = taf->PluT;
    const QString db = t.filePath();
    auto theirs = [&](const char* from, const char* to) {
        overwriteInPlace(db, from, to);
        store::TableProbe::hideTheLastWrite(t);
    };

    theirs("alma", "ALMA");
    EXPECT_TRUE(t.catchUpWithDisk());
    const std::vector<QString> caughtUp{QStringLiteral("ALMA"), QStringLiteral("barack"), QStringLiteral("citrom")};
    EXPECT_EQ(walkNames(t), caughtUp);

    theirs("barack", "BARACK");
    addPlu(*taf, {4, QStringLiteral("dinnye"), 40});
    const std::vector<QString> both{QStringLiteral("ALMA"), QStringLiteral("BARACK"), QStringLiteral("citrom"),
                                    QStringLiteral("dinnye")};
    EXPECT_EQ(namesOnDisk(), both);
    EXPECT_EQ(walkNames(t), both);

    ASSERT_TRUE(t.findKey(QStringLiteral("3")));
    paradox::Record before(std::size_t(t.fieldCount()));
    for (int f = 0; f < t.fieldCount(); ++f)
        before[std::size_t(f)] = t.value(t.currentRow(), f);
    paradox::Record after = before;
    after[std::size_t(taf->PluTar->index())] = 35.0;
    theirs("citrom", "CITROM");
    const Table::RecordChange change{&before, &after};
    EXPECT_THROW(t.replaceRecords({&change, 1}), common::DatabaseError);
    const std::vector<QString> refused{QStringLiteral("ALMA"), QStringLiteral("BARACK"), QStringLiteral("CITROM"),
                                       QStringLiteral("dinnye")};
    EXPECT_EQ(namesOnDisk(), refused);
    EXPECT_EQ(walkNames(t), refused);
    ASSERT_TRUE(t.findKey(QStringLiteral("3")));
    EXPECT_EQ(taf->PluTar->asFloat(), 30);
}

// The same for the primary index a write leaves as it is: one changed behind its unsettled
// identity is not taken for the one the table left, and the new table gets its own index.
TEST_F(TableDiskTest, AnIndexChangedBehindAnUnsettledIdentityIsWrittenAgain)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("alma"), 10});
    addPlu(*taf, {2, QStringLiteral("barack"), 20});
    Table& t = taf->PluT;
    const QString px = dir->file(QStringLiteral("PLU.PX"));
    QByteArray stale = testsupport::readAll(px);
    stale.back() = char(stale.back() ^ 1);
    {
        QFile f(px);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(stale.size() - 1));
        ASSERT_EQ(f.write(stale.right(1)), 1);
    }
    store::TableProbe::hideTheLastIndexWrite(t, px);
    ASSERT_TRUE(t.findKey(QStringLiteral("1")));
    t.edit();
    taf->PluTar->setAsFloat(11); // leaves the index as it is
    t.post();
    EXPECT_EQ(testsupport::readAll(px), paradox::serializePrimaryIndex(testsupport::readAll(t.filePath())));
}

// An identity that had settled vouches alone: a file untouched since is neither compared nor
// read again, before a write either.
TEST_F(TableDiskTest, ASettledUnchangedFileIsNotRead)
{
    openPlu();
    addPlu(*taf, {1, QStringLiteral("alma"), 10});
    Table& t = taf->PluT;
    {
        QFile f(t.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(common::kChangeTimeSlackNs) + std::chrono::milliseconds(20));
    EXPECT_FALSE(t.catchUpWithDisk()); // a new identity, the same records
    const int reads = t.fileReads();
    const int comparisons = store::TableProbe::comparisons(t);
    EXPECT_FALSE(t.catchUpWithDisk());
    addPlu(*taf, {2, QStringLiteral("barack"), 20});
    EXPECT_EQ(t.fileReads(), reads);
    EXPECT_EQ(store::TableProbe::comparisons(t), comparisons);
    EXPECT_EQ(namesOnDisk(), (std::vector<QString>{QStringLiteral("alma"), QStringLiteral("barack")}));
}

TEST_F(TableDiskTest, ReopenSeesEveryChangeOfTheFile)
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
TEST_F(TableDiskTest, CatchingUpWithTheDiskKeepsTheCursorAndAnEditInProgress)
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
    EXPECT_EQ(walkNames(t),
              (std::vector<QString>{QStringLiteral("egy"), QStringLiteral("kettő"),
                                    QStringLiteral("három, javítva")}));
    EXPECT_FALSE(t.catchUpWithDisk());
}
