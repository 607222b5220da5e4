// The table beside its file on disk: records read earlier give way to a changed file, a reopen
// sees every change, and catching up keeps the cursor and an edit in progress.
#include "StoreFixture.h"

#include "common/OsFiles.h"
#include "store/paradox/Paradox.h"

#include <QFile>

using namespace storetest;
using store::Table;

namespace {

class TableDiskTest : public StoreTest {};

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
