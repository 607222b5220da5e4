#include "StoreFixture.h"

#include "store/Backups.h"
#include "store/Field.h"
#include "store/TableDamage.h"

#include <functional>

using namespace storetest;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

class TableDamageTest : public StoreTest {
protected:
    // PLU 1, 2 and 3 (3 priced 1234 Ft), closed, with one backup of it when asked.
    QByteArray makeTable(bool backedUp)
    {
        openPlu();
        addPlu(*taf, {1, QStringLiteral("Alma"), 100.0});
        addPlu(*taf, {2, QStringLiteral("Körte"), 200.0});
        addPlu(*taf, {3, QStringLiteral("Szilva"), 1234.0});
        taf->PluT.close();
        if (backedUp)
            store::backupTable(db(), store::BackupReason::Import);
        return testsupport::readAll(db());
    }
    QString db() const { return dir->file(QStringLiteral("PLU.db")); }

    void reopen()
    {
        taf = std::make_unique<store::TaF>();
        taf->Letrehoz(taf->PluT, QStringLiteral("PLU"), QString());
    }
};

// Bytes of the record area patched: the last occurrence of `from`, which the header cannot hold.
QByteArray patched(QByteArray b, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = b.lastIndexOf(from);
    EXPECT_GT(at, 0x78);
    b.replace(at, from.size(), to);
    return b;
}

// A table the reader refuses: the text says in Hungarian what is wrong, keeps the engine's
// words, says nothing was changed, and names the way back; no file is touched.
TEST_F(TableDamageTest, ADamagedTableIsExplainedWithTheWayBack)
{
    struct Case {
        const char* what;
        std::function<QByteArray(QByteArray)> damage;
        const char* engine;
    };
    const Case cases[] = {
        {"cut inside the header", [](QByteArray b) { return b.left(100); }, "PLU.db: truncated header"},
        {"cut inside the records", [](QByteArray b) { return b.left(b.size() - 2000); }, "PLU.db: "},
        {"the header counts more records",
         [](QByteArray b) {
             b[6] = char(9);
             return b;
         },
         "PLU.db: "},
        {"not a table at all", [](QByteArray b) { return QByteArray(b.size(), 'x'); }, "PLU.db: "},
    };
    for (bool backedUp : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (backedUp ? ", with a backup" : ", no backup"));
            QDir(store::backupFolderOf(db())).removeRecursively();
            QFile::remove(db());
            QFile::remove(dir->file(QStringLiteral("PLU.PX")));
            taf = std::make_unique<store::TaF>();
            const QByteArray good = makeTable(backedUp);
            testsupport::writeAll(db(), c.damage(good));
            const auto before = snapshotDir(dir->path());
            reopen();
            try {
                taf->PluT.open();
                ADD_FAILURE() << "opened";
            } catch (const store::DamagedTable& e) {
                const QString text = e.text();
                EXPECT_TRUE(
                    text.startsWith(u("A(z) PLU.db tábla sérült, ezért nem nyitható meg (") + u(c.engine)))
                    << text.toStdString();
                EXPECT_TRUE(e.engineText().startsWith(u(c.engine))) << e.engineText().toStdString();
                EXPECT_TRUE(text.contains(u("A program nem változtatott rajta."))) << text.toStdString();
                if (backedUp) {
                    EXPECT_TRUE(text.contains(u("A legújabb ép biztonsági mentés a(z) 1. (")))
                        << text.toStdString();
                    EXPECT_TRUE(text.contains(u("3 PLU"))) << text.toStdString();
                    EXPECT_TRUE(text.contains(u("Visszaállítás…"))) << text.toStdString();
                    EXPECT_TRUE(text.endsWith(u("plutool restore 1"))) << text.toStdString();
                } else {
                    EXPECT_TRUE(text.contains(u("nincs ép biztonsági mentés"))) << text.toStdString();
                }
            }
            EXPECT_EQ(snapshotDir(dir->path()), before);
        }
    }
}

// A table that lists but could never be written is found at Open, with the PLU named, and the
// write it would fail leaves the file as it was.
TEST_F(TableDamageTest, ATableThatCannotBeWrittenIsFoundAtOpen)
{
    struct Case {
        const char* what;
        QByteArray from, to; // record bytes
        const char* problem;
    };
    const Case cases[] = {
        // PLU 3's key made PLU 2's (a Long: big-endian, sign bit flipped).
        {"a repeated key", QByteArray("\x80\x00\x00\x03", 4), QByteArray("\x80\x00\x00\x02", 4),
         "Record 3 is not in key order (or repeats a key); PLU 2"},
        // 1234.0 as Paradox stores a Money value, made a NaN.
        {"a price that is no number", QByteArray("\xC0\x93\x48\x00\x00\x00\x00\x00", 8),
         QByteArray("\xFF\xF8\x00\x00\x00\x00\x00\x00", 8),
         "Field 'ar': the value is not a finite number; PLU 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(db());
        QFile::remove(dir->file(QStringLiteral("PLU.PX")));
        taf = std::make_unique<store::TaF>();
        const QByteArray bad = patched(makeTable(true), c.from, c.to);
        testsupport::writeAll(db(), bad);
        reopen();
        taf->PluT.open();
        EXPECT_EQ(taf->PluT.recordCount(), 3);
        EXPECT_EQ(taf->PluT.writeProblem(), u(c.problem));
        // An Open right after a Close takes the records the first read, and what it found.
        taf->PluT.close();
        taf->PluT.open();
        EXPECT_EQ(taf->PluT.fileReads(), 1);
        EXPECT_EQ(taf->PluT.writeProblem(), u(c.problem));
        const QString text = store::unwritableTableText(db(), taf->PluT.writeProblem());
        EXPECT_TRUE(text.startsWith(
            u("A(z) PLU.db tábla sérült: megnézhető, de semmilyen változás nem menthető bele (")
            + u(c.problem) + u(")")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(u("plutool restore 1"))) << text.toStdString();
        taf->PluT.last();
        taf->PluT.edit();
        taf->PluT.fieldByName(QStringLiteral("nev")).setAsString(QStringLiteral("Más"));
        EXPECT_THROW(taf->PluT.post(), common::Error);
        EXPECT_EQ(testsupport::readAll(db()), bad);
    }
    // A sound table has no problem, and a closed one none to tell.
    QFile::remove(db());
    QFile::remove(dir->file(QStringLiteral("PLU.PX")));
    taf = std::make_unique<store::TaF>();
    makeTable(false);
    reopen();
    taf->PluT.open();
    EXPECT_EQ(taf->PluT.writeProblem(), QString());
}

} // namespace
