// The start-up's read of the table on a thread of its own: it is taken only while both files
// are, for sure, the ones it read, and a start with it ends exactly as one without it.
#include "StoreFixture.h"

#include "store/TablePrefetch.h"
#include "store/aU.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

using namespace storetest;
using paradox::FieldType;

namespace {

std::vector<paradox::FieldDef> pluFields(bool older = false)
{
    std::vector<paradox::FieldDef> f = {
        {QStringLiteral("PluSz"), FieldType::Long, 4}, {QStringLiteral("nev"), FieldType::Alpha, 24},
        {QStringLiteral("afa"), FieldType::Long, 4},   {QStringLiteral("gyujto"), FieldType::Long, 4},
        {QStringLiteral("EAN"), FieldType::Alpha, 13}, {QStringLiteral("ar"), FieldType::Money, 8},
        {QStringLiteral("pd"), FieldType::Long, 4}};
    if (older)
        f.pop_back();
    return f;
}

std::vector<paradox::Record> records(int from, int to, bool older = false)
{
    std::vector<paradox::Record> out;
    for (int i = from; i <= to; ++i) {
        paradox::Record r{i, QStringLiteral("Termék %1 ő").arg(i), 1 + i % 5, 1, std::monostate{}, i * 10.0, 2};
        if (older)
            r.pop_back();
        out.push_back(r);
    }
    return out;
}

const paradox::Language dos852{852, QStringLiteral("hun852dc"), 0x4C};

// Files as a user's are when the program starts: last written long ago. The change time cannot
// be set back, so the wait lets it age past the clock's tick.
void age(const std::vector<std::unique_ptr<QTemporaryDir>>& folders)
{
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const auto& folder : folders)
        for (const QString& name : QDir(folder->path()).entryList(QDir::Files)) {
            QFile f(QDir(folder->path()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

QString db()
{
    return QDir::current().filePath(QStringLiteral("PLU.db"));
}
QString px()
{
    return QDir::current().filePath(QStringLiteral("PLU.PX"));
}

// A read of the working folder, finished.
std::optional<store::PrefetchedTable> readNow()
{
    store::TablePrefetch p(QDir::currentPath());
    return p.take();
}

class TablePrefetchTest : public StoreTest {};

} // namespace

TEST_F(TablePrefetchTest, TakenOnlyWhileBothFilesAreUnchanged)
{
    struct Case {
        const char* what;
        std::function<void()> change; // after the read
        bool current;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, true},
        {"the table replaced by another program's write",
         [] { addPluElsewhere({500, QStringLiteral("új"), 1.0}); }, false},
        {"the table written in place, same size, write time set back",
         [] {
             QFile f(db());
             const QDateTime was = QFileInfo(f).lastModified();
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             const QByteArray bytes = f.readAll();
             f.seek(bytes.size() - 1);
             f.write("\x01");
             ASSERT_TRUE(f.setFileTime(was, QFileDevice::FileModificationTime));
         },
         false},
        {"the index replaced", [] { testsupport::writeAll(px(), testsupport::readAll(px())); }, false},
        {"the index removed", [] { QFile::remove(px()); }, false},
    };
    // The last folder's table has no index; one appears after the read.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (std::size_t i = 0; i <= cases.size(); ++i) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        QDir::setCurrent(folders.back()->path());
        paradox::writeTable(db(), pluFields(), 1, records(1, 40));
    }
    const QByteArray index = testsupport::readAll(px());
    QFile::remove(px());
    age(folders);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        QDir::setCurrent(folders[i]->path());
        const auto read = readNow();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->data.records.size(), 40u);
        EXPECT_EQ(read->index, testsupport::readAll(px()));
        cases[i].change();
        const QString pxNow = QFile::exists(px()) ? px() : QString();
        EXPECT_EQ(store::TablePrefetch::stillCurrent(*read, db(), pxNow), cases[i].current);
    }
    QDir::setCurrent(folders.back()->path());
    const auto read = readNow();
    ASSERT_TRUE(read);
    EXPECT_TRUE(store::TablePrefetch::stillCurrent(*read, db(), QString()));
    testsupport::writeAll(px(), index);
    EXPECT_FALSE(store::TablePrefetch::stillCurrent(*read, db(), px()));
    QDir::setCurrent(dir->path());
}

TEST_F(TablePrefetchTest, AFileJustWrittenIsReadAgain)
{
    // Within the clock's tick a write may leave the identity as it was: nothing proves the
    // contents then, so the start-up reads them itself.
    paradox::writeTable(db(), pluFields(), 1, records(1, 40));
    const auto read = readNow();
    ASSERT_TRUE(read);
    EXPECT_FALSE(store::TablePrefetch::stillCurrent(*read, db(), px()));
}

TEST_F(TablePrefetchTest, StartEndsAsWithoutIt)
{
    // Each start state twice, in folders alike: the plain start, and one whose read on the
    // other thread is finished before the start runs (the files may change in between).
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> afterRead;
        bool taken = false; // what the other thread read is still what the files hold
    };
    const std::vector<Case> cases = {
        {"a table", [] { paradox::writeTable(db(), pluFields(), 1, records(1, 120)); }, {}, true},
        {"in code page 852", [] { paradox::writeTable(db(), pluFields(), 1, records(1, 30), dos852); }, {}, true},
        {"no table", [] {}, {}},
        {"a stray index",
         [] {
             paradox::writeTable(db(), pluFields(), 1, records(1, 60));
             const QByteArray old = testsupport::readAll(px());
             paradox::writeTable(db(), pluFields(), 1, records(1, 200));
             testsupport::writeAll(px(), old);
         },
         {},
         true},
        {"a missing index",
         [] {
             paradox::writeTable(db(), pluFields(), 1, records(1, 50));
             QFile::remove(px());
         },
         {},
         true},
        {"a damaged table", [] { testsupport::writeAll(db(), QByteArray(100, 'x')); }, {}},
        {"a table no write takes",
         [] {
             // PLU 3's price, 1234.0 as the file stores it, made a NaN.
             auto r = records(1, 3);
             r[2][5] = 1234.0;
             paradox::writeTable(db(), pluFields(), 1, r);
             QByteArray b = testsupport::readAll(db());
             const qsizetype at = b.lastIndexOf(QByteArray("\xC0\x93\x48\x00\x00\x00\x00\x00", 8));
             ASSERT_GT(at, 0);
             b.replace(at, 8, QByteArray("\xFF\xF8\x00\x00\x00\x00\x00\x00", 8));
             testsupport::writeAll(db(), b);
         },
         {},
         true},
        {"the older layout", [] { paradox::writeTable(db(), pluFields(true), 1, records(1, 25, true)); }, {}, true},
        {"the table replaced after the read",
         [] { paradox::writeTable(db(), pluFields(), 1, records(1, 20)); },
         [] { paradox::writeTable(db(), pluFields(), 1, records(5, 90)); }},
        {"the index torn after the read",
         [] { paradox::writeTable(db(), pluFields(), 1, records(1, 300)); },
         [] { testsupport::writeAll(px(), testsupport::readAll(px()).left(1000)); }},
    };
    struct Outcome {
        std::string error;
        std::map<QString, QByteArray> files;
        std::vector<QString> names;
        QString codec;
        QString writeProblem;
    };
    // Every folder made and aged first, so that one wait ages them all.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (const Case& c : cases)
        for (int i = 0; i < 2; ++i) {
            folders.push_back(std::make_unique<QTemporaryDir>());
            QDir::setCurrent(folders.back()->path());
            c.make();
        }
    QDir::setCurrent(dir->path());
    age(folders);
    auto start = [](const Case& c, const QString& folder, bool early) {
        QDir::setCurrent(folder);
        store::TaF taf;
        if (early) {
            auto reading = std::make_unique<store::TablePrefetch>(QDir::currentPath());
            reading->wait();
            if (c.afterRead)
                c.afterRead();
            taf.startReading(std::move(reading));
        } else if (c.afterRead) {
            c.afterRead();
        }
        Outcome o;
        // The message names the folder, which differs between the two.
        o.error = QString::fromStdString(errorOf([&] { taf.FormCreate(); }))
                      .replace(folder, QStringLiteral("FOLDER"))
                      .toStdString();
        o.files = snapshotDir(folder);
        if (o.error == "(no error)") {
            taf.PluT.open();
            o.names = walkNames(taf.PluT);
            o.codec = QString::number(taf.PluT.language().codePage);
            o.writeProblem = taf.PluT.writeProblem();
        }
        return o;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        if (c.taken) {
            // The read on the other thread is the one the start takes.
            QDir::setCurrent(folders[2 * i + 1]->path());
            const auto read = readNow();
            ASSERT_TRUE(read);
            EXPECT_TRUE(store::TablePrefetch::stillCurrent(*read, db(), QFile::exists(px()) ? px() : QString()));
        }
        const Outcome plain = start(c, folders[2 * i]->path(), false);
        const Outcome early = start(c, folders[2 * i + 1]->path(), true);
        EXPECT_EQ(early.error, plain.error);
        EXPECT_TRUE(early.files == plain.files);
        EXPECT_EQ(early.names, plain.names);
        EXPECT_EQ(early.codec, plain.codec);
        EXPECT_EQ(early.writeProblem, plain.writeProblem);
    }
    QDir::setCurrent(dir->path());
}
