// Power cuts during a command, rebuilt from the file operations it made.
//
// The command runs with PLU_FILE_OPLOG set, so the file seam records every change it makes.
// Replaying the whole recording onto the folder as it was must give the folder after the
// command, byte for byte: then nothing bypassed the seam. From the recording every state a
// POSIX file system may leave after a cut at each point is built: data becomes durable only at
// its file's flush, a new name, a rename or a removal only at the folder's flush, and whatever is
// not yet durable may be lost, kept or (a write) torn at a 512- or 4096-byte boundary or left as
// zeros, in any combination when few are pending, otherwise all kept, all lost, each one lost
// alone, each one kept alone. Each distinct state is then checked with the program itself.
#include "StoreFixture.h"

#include "common/OsFiles.h"
#include "store/paradox/Paradox.h"
#include "upload/Report.h"
#include "upload/UploadLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include <stdlib.h>
#include <sys/stat.h>

using namespace storetest;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

using Files = std::map<QString, QByteArray>;

struct Op {
    char kind = 0;
    quint64 inode = 0;
    qint64 offset = 0;
    QString name, name2; // paths relative to the folder ("MENTESEK/..." in the backups')
    QString folder; // the folder whose flush makes a new name, rename or removal durable
    QByteArray data;
};

// The folder as the file system holds it: names to inodes, inodes to contents.
struct Folder {
    std::map<QString, quint64> names;
    std::map<quint64, QByteArray> inodes;

    Files files() const
    {
        Files out;
        for (const auto& [name, inode] : names)
            out[name] = inodes.at(inode);
        return out;
    }
};

// Regular files only (the register's COM link is no file of the program), in the folder and
// the folders inside it, by their paths relative to it.
Folder snapshot(const QString& dir, const QString& sub = {})
{
    Folder f;
    const QDir here(sub.isEmpty() ? dir : QDir(dir).filePath(sub));
    for (const QString& name :
         here.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        struct stat st {};
        const QString path = here.filePath(name);
        const QString rel = sub.isEmpty() ? name : sub + u'/' + name;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const Folder inner = snapshot(dir, rel);
            f.names.insert(inner.names.begin(), inner.names.end());
            f.inodes.insert(inner.inodes.begin(), inner.inodes.end());
        } else if (S_ISREG(st.st_mode)) {
            f.names[rel] = st.st_ino;
            f.inodes[st.st_ino] = readAll(path);
        }
    }
    return f;
}

std::vector<Op> readOpLog(const QString& logFile, const QString& dir)
{
    const QByteArray log = readAll(logFile);
    const QString folder = QFileInfo(dir).canonicalFilePath();
    // A folder's path relative to the folder of the test, or nothing when it is outside it.
    auto relativeFolder = [&](const QString& path) -> std::optional<QString> {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical == folder)
            return QString();
        if (canonical.startsWith(folder + u'/'))
            return canonical.mid(folder.size() + 1);
        return std::nullopt;
    };
    auto inFolder = [&](const QByteArray& path, QString* name, QString* in) {
        const QFileInfo fi(QFile::decodeName(path));
        const std::optional<QString> sub = relativeFolder(fi.absolutePath());
        if (!sub)
            return false;
        *name = sub->isEmpty() ? fi.fileName() : *sub + u'/' + fi.fileName();
        *in = *sub;
        return true;
    };
    std::vector<Op> ops;
    // The system reuses a removed file's inode number for a new file, while a state in which
    // the removal was lost still holds the old one: each new file is an inode of its own here.
    std::map<quint64, quint64> fresh;
    quint64 next = quint64(1) << 63;
    qsizetype pos = 0;
    while (pos < log.size()) {
        const qsizetype eol = log.indexOf('\n', pos);
        EXPECT_GT(eol, pos);
        if (eol < 0)
            break;
        const QList<QByteArray> f = log.mid(pos, eol - pos).split(' ');
        EXPECT_EQ(f.size(), 6);
        if (f.size() != 6)
            break;
        Op op;
        op.kind = f[0].at(0);
        op.inode = f[1].toULongLong();
        if (op.kind == 'N')
            fresh[op.inode] = next++;
        if (const auto it = fresh.find(op.inode); it != fresh.end())
            op.inode = it->second;
        op.offset = f[2].toLongLong();
        const qsizetype size = f[3].toLongLong(), n1 = f[4].toLongLong(), n2 = f[5].toLongLong();
        pos = eol + 1;
        const QByteArray p1 = log.mid(pos, n1), p2 = log.mid(pos + n1, n2);
        op.data = log.mid(pos + n1 + n2, size);
        pos += n1 + n2 + size;
        if (op.kind == 'D') {
            const std::optional<QString> sub = relativeFolder(QFile::decodeName(p1));
            if (!sub)
                continue;
            op.folder = *sub;
        } else if (!p1.isEmpty()) {
            QString n2name, in1, in2;
            const bool a = inFolder(p1, &op.name, &in1);
            const bool b = p2.isEmpty() || inFolder(p2, &n2name, &in2);
            op.name2 = n2name;
            op.folder = p2.isEmpty() ? in1 : in2;
            if (!a || !b)
                continue; // another folder's file (the CSV read, the register's memory)
        }
        ops.push_back(op);
    }
    return ops;
}

enum class Fate { Keep, Lose, Tear512, Tear4096, Zero };

void apply(Folder& f, const Op& op, Fate fate)
{
    if (fate == Fate::Lose)
        return;
    switch (op.kind) {
    case 'N':
        f.names[op.name] = op.inode;
        f.inodes[op.inode].clear();
        break;
    case 'T': f.inodes[op.inode].clear(); break;
    case 'W': {
        QByteArray data = op.data;
        if (fate == Fate::Tear512 || fate == Fate::Tear4096) {
            const qint64 b = fate == Fate::Tear512 ? 512 : 4096;
            data.truncate((op.offset / b + 1) * b - op.offset);
        } else if (fate == Fate::Zero) {
            data.fill('\0');
        }
        QByteArray& bytes = f.inodes[op.inode];
        if (bytes.size() < op.offset + data.size())
            bytes.resize(op.offset + data.size(), '\0');
        std::copy(data.begin(), data.end(), bytes.begin() + op.offset);
        break;
    }
    case 'R':
        // Without its source (a lost new name) the rename did not happen.
        if (auto it = f.names.find(op.name); it != f.names.end()) {
            const quint64 inode = it->second;
            f.names.erase(it);
            f.names[op.name2] = inode;
        }
        break;
    case 'U': f.names.erase(op.name); break;
    default: break;
    }
}

bool changes(const Op& op)
{
    return op.kind != 'F' && op.kind != 'D';
}

// Whether sync, a later operation, makes op durable.
bool covers(const Op& sync, const Op& op)
{
    if (sync.kind == 'F')
        return (op.kind == 'W' || op.kind == 'T') && op.inode == sync.inode;
    return sync.kind == 'D' && (op.kind == 'N' || op.kind == 'R' || op.kind == 'U')
        && op.folder == sync.folder;
}

struct CrashStates {
    int built = 0; // states built, the same state counted at every way to it
    std::map<QByteArray, Files> distinct;
    std::map<QByteArray, Files> returned; // those of a cut once the command has returned
};

CrashStates crashStates(const Folder& before, const std::vector<Op>& ops)
{
    CrashStates out;
    const int n = int(ops.size());
    for (int k = 0; k <= n; ++k) {
        std::vector<int> pending;
        for (int i = 0; i < k; ++i) {
            if (!changes(ops[size_t(i)]))
                continue;
            bool durable = false;
            for (int j = i + 1; j < k && !durable; ++j)
                durable = covers(ops[size_t(j)], ops[size_t(i)]);
            if (!durable)
                pending.push_back(i);
        }
        std::vector<std::map<int, Fate>> variants;
        const int p = int(pending.size());
        auto subset = [&](auto keep) {
            std::map<int, Fate> v;
            for (int x = 0; x < p; ++x)
                v[pending[size_t(x)]] = keep(x) ? Fate::Keep : Fate::Lose;
            variants.push_back(v);
        };
        if (p <= 6) {
            for (int mask = 0; mask < (1 << p); ++mask)
                subset([&](int x) { return (mask >> x) & 1; });
        } else {
            subset([](int) { return true; });
            subset([](int) { return false; });
            for (int alone = 0; alone < p; ++alone) {
                subset([&](int x) { return x != alone; });
                subset([&](int x) { return x == alone; });
            }
        }
        for (int x = 0; x < p; ++x) {
            const Op& w = ops[size_t(pending[size_t(x)])];
            if (w.kind != 'W')
                continue;
            for (Fate fate : {Fate::Tear512, Fate::Tear4096, Fate::Zero}) {
                const qint64 b = fate == Fate::Tear512 ? 512 : 4096;
                if (fate != Fate::Zero && (w.offset / b + 1) * b >= w.offset + w.data.size())
                    continue; // no such boundary inside this write
                // The others all kept, or in order: those before kept, those after lost.
                for (bool inOrder : {false, true}) {
                    std::map<int, Fate> v;
                    for (int y = 0; y < p; ++y)
                        v[pending[size_t(y)]] = y == x ? fate : (!inOrder || y < x) ? Fate::Keep : Fate::Lose;
                    variants.push_back(v);
                }
            }
        }
        for (const auto& v : variants) {
            Folder f = before;
            for (int i = 0; i < k; ++i) {
                const auto it = v.find(i);
                apply(f, ops[size_t(i)], it == v.end() ? Fate::Keep : it->second);
            }
            const Files files = f.files();
            QCryptographicHash h(QCryptographicHash::Sha256);
            for (const auto& [name, bytes] : files) {
                h.addData(name.toUtf8() + '\0' + QByteArray::number(bytes.size()) + '\0');
                h.addData(bytes);
            }
            ++out.built;
            out.distinct.emplace(h.result(), files);
            if (k == n)
                out.returned.emplace(h.result(), files);
        }
    }
    return out;
}

struct ToolRun {
    int status = -1;
    QString out, err;
};

ToolRun plutool(const QString& dir, const QStringList& args, const QString& opLog = {})
{
    QProcess p;
    p.setProgram(QStringLiteral(PLUTOOL_PATH));
    p.setArguments(args);
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PLU_FILE_OPLOG"));
    if (!opLog.isEmpty())
        env.insert(QStringLiteral("PLU_FILE_OPLOG"), opLog);
    p.setProcessEnvironment(env);
    p.start();
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void materialize(const QString& dir, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        const QString path = QDir(dir).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeAll(path, bytes);
    }
}

// What plutool lists in a folder holding these files (in a copy: listing may repair).
QString listed(const Files& files)
{
    QTemporaryDir scratch;
    materialize(scratch.path(), files);
    const ToolRun r = plutool(scratch.path(), {QStringLiteral("list")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Once the program has started there, the index belongs to the table beside it.
    const QString px = scratch.filePath(QStringLiteral("PLU.PX"));
    EXPECT_TRUE(QFileInfo::exists(px)
                && readAll(px)
                    == paradox::serializePrimaryIndex(readAll(scratch.filePath(QStringLiteral("PLU.db")))))
        << "PLU.PX does not index PLU.db";
    return r.out;
}

const QByteArray kTitles = "PLU sz.;N\xc3\xa9v;\xc3\x81"
                           "FA;Gy\xc3\xbcjt\xc5\x91;\xc3\x81r;Vonalk\xc3\xb3"
                           "d;Tiz.p.\r\n";

// Rows PLU first..last with names long enough that the table spans several blocks.
QByteArray csvRows(int first, int last, const QString& stem)
{
    QString text;
    for (int plu = first; plu <= last; ++plu)
        text += QStringLiteral("%1;%2 %1;%3;%4;%5;;%6\r\n")
                    .arg(plu)
                    .arg(stem)
                    .arg(1 + plu % 5)
                    .arg(1 + plu % 9)
                    .arg(100 * plu + 7)
                    .arg(plu % 4);
    return kTitles + text.toUtf8();
}

class CrashStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
        dir = std::make_unique<testsupport::TempWorkDir>();
        logFile = logDir.filePath(QStringLiteral("ops.log"));
    }
    void TearDown() override
    {
        dir.reset();
        QLocale::setDefault(savedLocale);
    }

    // Runs the command, checks the recording against the folder it left and returns every
    // distinct state a cut during it may leave.
    CrashStates record(const char* workload, const std::function<void()>& command)
    {
        QFile::remove(logFile);
        before = snapshot(dir->path());
        command();
        after = snapshot(dir->path());
        const std::vector<Op> ops = readOpLog(logFile, dir->path());
        EXPECT_FALSE(ops.empty());
        Folder replayed = before;
        for (const Op& op : ops)
            apply(replayed, op, Fate::Keep);
        EXPECT_EQ(replayed.files(), after.files()) << "a change bypassed the recorder";
        CrashStates states = crashStates(before, ops);
        std::printf("[ crash    ] %s: %d operations, %d states built, %d distinct\n", workload,
                    int(ops.size()), states.built, int(states.distinct.size()));
        return states;
    }

    ToolRun tool(const QStringList& args) { return plutool(dir->path(), args, logFile); }

    // Once the command has returned, a cut keeps everything it did: every file as it left it.
    // mayComeBack: files the command removed without flushing (on purpose) that may return.
    void expectKeptOnceReturned(const CrashStates& states,
                                const std::function<bool(const QString&)>& mayComeBack = {})
    {
        const Files now = after.files(), old = before.files();
        EXPECT_FALSE(states.returned.empty());
        for (const auto& [hash, files] : states.returned) {
            for (const auto& [name, bytes] : now) {
                const auto it = files.find(name);
                EXPECT_TRUE(it != files.end() && it->second == bytes)
                    << name.toStdString() << (it == files.end() ? " lost" : " not as the command left it");
            }
            for (const auto& [name, bytes] : files)
                EXPECT_TRUE(now.count(name)
                            || (mayComeBack && mayComeBack(name) && old.count(name) && old.at(name) == bytes))
                    << name.toStdString() << " is back";
        }
    }

    // Each file of each state (a leftover temporary apart, which start-up removes) is as it
    // was before the command or as the command left it.
    void expectEachFileOldOrNew(const CrashStates& states)
    {
        static const QRegularExpression temporary(QStringLiteral("(^|/)\\..+\\.tmp[A-Za-z0-9]{6}$"));
        const Files now = after.files(), old = before.files();
        for (const auto& [hash, files] : states.distinct)
            for (const auto& [name, bytes] : files)
                EXPECT_TRUE(temporary.match(name).hasMatch() || (now.count(name) && now.at(name) == bytes)
                            || (old.count(name) && old.at(name) == bytes))
                    << name.toStdString();
    }

    // Every state lists as the table before or after the command, never anything else.
    void expectTableBeforeOrAfter(const CrashStates& states)
    {
        const QString old = listed(before.files()), now = listed(after.files());
        EXPECT_NE(old, now);
        int asBefore = 0, asAfter = 0;
        for (const auto& [hash, files] : states.distinct) {
            const QString l = listed(files);
            asBefore += l == old;
            asAfter += l == now;
            EXPECT_TRUE(l == old || l == now) << l.left(400).toStdString();
        }
        EXPECT_GT(asBefore, 0);
        EXPECT_GT(asAfter, 0);
    }

    QLocale savedLocale;
    std::unique_ptr<testsupport::TempWorkDir> dir;
    QTemporaryDir logDir;
    QString logFile;
    Folder before, after;
};

TEST_F(CrashStateTest, ImportAndReplace)
{
    writeAll(dir->file(QStringLiteral("a.csv")), csvRows(1, 60, QStringLiteral("Alma")));
    ASSERT_EQ(plutool(dir->path(), {QStringLiteral("import"), QStringLiteral("a.csv")}).status, 0);
    writeAll(dir->file(QStringLiteral("b.csv")), csvRows(30, 140, QStringLiteral("Körte")));
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        QStringList args = {QStringLiteral("import"), QStringLiteral("b.csv")};
        if (replace) {
            args << QStringLiteral("--replace");
            // the table of a.csv again, then replaced by b.csv
            ASSERT_EQ(
                plutool(dir->path(),
                        {QStringLiteral("import"), QStringLiteral("a.csv"), QStringLiteral("--replace")})
                    .status,
                0);
        }
        const CrashStates states =
            record(replace ? "import --replace" : "import", [&] { ASSERT_EQ(tool(args).status, 0); });
        expectTableBeforeOrAfter(states);
        expectKeptOnceReturned(states);
    }
}

TEST_F(CrashStateTest, PostAndDelete)
{
    writeAll(dir->file(QStringLiteral("a.csv")), csvRows(1, 80, QStringLiteral("Szilva")));
    ASSERT_EQ(plutool(dir->path(), {QStringLiteral("import"), QStringLiteral("a.csv")}).status, 0);
    store::TaF taf;
    taf.FormCreate();
    taf.PluT.open();
    auto recorded = [&](const char* workload, const std::function<void()>& edit) {
        return record(workload, [&] {
            ::setenv("PLU_FILE_OPLOG", QFile::encodeName(logFile).constData(), 1);
            edit();
            ::unsetenv("PLU_FILE_OPLOG");
        });
    };
    const CrashStates saved = recorded("Save (post)", [&] {
        addPlu(taf, {200, QStringLiteral("Új"), 12.5});
    });
    expectTableBeforeOrAfter(saved);
    expectKeptOnceReturned(saved);
    const CrashStates deleted = recorded("Delete", [&] {
        taf.PluT.first();
        taf.PluT.del();
    });
    expectTableBeforeOrAfter(deleted);
    expectKeptOnceReturned(deleted);
}

// A price changed beside an index that another program wrote and nobody flushed (in place over
// a stale one, as a new file, or renamed over a stale one). The change leaves the index as it
// is and does not flush it: a cut may leave the new table beside an index that is missing,
// empty, torn, zero-filled or stale, and the next start must make it the table's index again.
TEST_F(CrashStateTest, PostBesideAnIndexNobodyFlushed)
{
    writeAll(dir->file(QStringLiteral("a.csv")), csvRows(1, 40, QStringLiteral("Barack")));
    ASSERT_EQ(plutool(dir->path(), {QStringLiteral("import"), QStringLiteral("a.csv")}).status, 0);
    const QByteArray staleIndex = readAll(dir->file(QStringLiteral("PLU.PX")));
    writeAll(dir->file(QStringLiteral("b.csv")), csvRows(1, 90, QStringLiteral("Barack")));
    ASSERT_EQ(plutool(dir->path(), {QStringLiteral("import"), QStringLiteral("b.csv")}).status, 0);
    const QString px = dir->file(QStringLiteral("PLU.PX"));

    struct Case {
        const char* what;
        bool staleBefore;
        bool renamed;
    };
    for (const Case c :
         {Case{"written in place over a stale index", true, false},
          Case{"written where no index was", false, false}, Case{"renamed over a stale index", true, true}}) {
        SCOPED_TRACE(c.what);
        const QByteArray index = paradox::serializePrimaryIndex(readAll(dir->file(QStringLiteral("PLU.db"))));
        ASSERT_NE(index, staleIndex);
        QFile::remove(px);
        if (c.staleBefore)
            writeAll(px, staleIndex);
        double price = 0;
        const CrashStates states = record(c.what, [&] {
            ::setenv("PLU_FILE_OPLOG", QFile::encodeName(logFile).constData(), 1);
            // The other program: the right index, not flushed.
            const QString target = c.renamed ? dir->file(QStringLiteral("index.new")) : px;
            common::OsFile f = common::OsFile::open(target, common::OsFile::Mode::Write);
            f.writeAll(index.constData(), index.size());
            f.close();
            if (c.renamed)
                common::replaceFile(target, px);
            // Then the program starts and changes one price.
            store::TaF taf;
            taf.FormCreate();
            taf.PluT.open();
            taf.PluT.moveBy(50);
            taf.PluT.edit();
            price = taf.PluTar->asFloat() + 1;
            taf.PluTar->setAsFloat(price);
            taf.PluT.post();
            taf.PluT.close();
            ::unsetenv("PLU_FILE_OPLOG");
        });
        ASSERT_GT(price, 0);
        EXPECT_EQ(readAll(px), index);
        expectTableBeforeOrAfter(states);
        // The case this covers: the new table beside an index that is not its own.
        int repaired = 0;
        for (const auto& [hash, files] : states.distinct) {
            const auto db = files.find(QStringLiteral("PLU.db"));
            const auto ix = files.find(QStringLiteral("PLU.PX"));
            repaired += db != files.end() && db->second == after.files().at(QStringLiteral("PLU.db"))
                && (ix == files.end() || ix->second != index);
        }
        EXPECT_GT(repaired, 0);
    }
}

TEST_F(CrashStateTest, UpgradeOfTheOlderLayout)
{
    std::vector<std::vector<PxValue>> rows;
    for (int plu = 1; plu <= 40; ++plu)
        rows.push_back({plu, QStringLiteral("Régi %1").arg(plu), 1 + plu % 3, 2, PxValue(), 10.0 * plu});
    writeWithPxlib(dir->file(QStringLiteral("PLU.db")), oldLayout(), rows);
    const CrashStates states =
        record("upgrade", [&] { ASSERT_EQ(tool({QStringLiteral("list")}).status, 0); });
    // The older table lists with an empty sixth column, as the upgraded one does: every state
    // must list the same records.
    const QString expected = listed(after.files());
    EXPECT_EQ(listed(before.files()), expected);
    for (const auto& [hash, files] : states.distinct)
        EXPECT_EQ(listed(files), expected);
    expectKeptOnceReturned(states);
}

TEST_F(CrashStateTest, ConfigAndTheFirstDefaultFile)
{
    const QString konfig = QStringLiteral("KONFIG.TXT");
    // Each state holds the old file or the new one (first: none or the default), and the
    // program reads the port and speed of one of them.
    auto check = [&](const CrashStates& states, const QStringList& shown) {
        const std::optional<QByteArray> old =
            before.files().count(konfig) ? std::optional(before.files().at(konfig)) : std::nullopt;
        const QByteArray now = after.files().at(konfig);
        for (const auto& [hash, files] : states.distinct) {
            const auto it = files.find(konfig);
            EXPECT_TRUE(it == files.end() ? !old : (it->second == now || (old && it->second == *old)))
                << (it == files.end() ? "missing" : it->second.toStdString());
            QTemporaryDir scratch;
            materialize(scratch.path(), files);
            const ToolRun r = plutool(scratch.path(), {QStringLiteral("config")});
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            EXPECT_TRUE(shown.contains(r.out)) << r.out.toStdString();
        }
        expectKeptOnceReturned(states);
    };
    const QString byDefault = QStringLiteral("Port: COM1\nSebesség: 9600\n");
    check(record("first-run KONFIG.TXT", [&] { ASSERT_EQ(tool({QStringLiteral("config")}).status, 0); }),
          {byDefault});
    check(
        record(
            "config",
            [&] {
                ASSERT_EQ(
                    tool({QStringLiteral("config"), QStringLiteral("com3"), QStringLiteral("19200")}).status,
                    0);
            }),
        {byDefault, QStringLiteral("Port: COM3\nSebesség: 19200\n")});
}

TEST_F(CrashStateTest, RestoreAndExport)
{
    writeAll(dir->file(QStringLiteral("a.csv")), csvRows(1, 50, QStringLiteral("Füge")));
    writeAll(dir->file(QStringLiteral("b.csv")), csvRows(20, 90, QStringLiteral("Datolya")));
    ASSERT_EQ(plutool(dir->path(), {QStringLiteral("import"), QStringLiteral("a.csv")}).status, 0);
    ASSERT_EQ(plutool(dir->path(), {QStringLiteral("export"), QStringLiteral("x.csv")}).status, 0);
    ASSERT_EQ(
        plutool(dir->path(), {QStringLiteral("import"), QStringLiteral("b.csv"), QStringLiteral("--replace")})
            .status,
        0);
    // The export over the earlier one, then the table of a.csv back from its backup (after a
    // backup of the present one).
    const CrashStates exported = record("export", [&] {
        ASSERT_EQ(tool({QStringLiteral("export"), QStringLiteral("x.csv")}).status, 0);
    });
    expectEachFileOldOrNew(exported);
    expectKeptOnceReturned(exported);
    const CrashStates restored = record("restore", [&] {
        const ToolRun r = tool({QStringLiteral("restore"), QStringLiteral("1")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    });
    expectTableBeforeOrAfter(restored);
    expectEachFileOldOrNew(restored);
    expectKeptOnceReturned(restored);
}

// A backup beyond those kept prunes the oldest; those removals are not flushed (an old copy
// that comes back is harmless and goes with the next backup), everything else is kept.
TEST_F(CrashStateTest, BackupPruning)
{
    writeAll(dir->file(QStringLiteral("a.csv")), csvRows(1, 30, QStringLiteral("Ribizli")));
    writeAll(dir->file(QStringLiteral("b.csv")), csvRows(1, 35, QStringLiteral("Ribizli")));
    ASSERT_EQ(plutool(dir->path(), {QStringLiteral("import"), QStringLiteral("a.csv")}).status, 0);
    QDir().mkpath(dir->file(QStringLiteral("MENTESEK")));
    for (int day = 1; day <= 25; ++day)
        writeAll(dir->file(QStringLiteral("MENTESEK/PLU-2020%1%2-120000-000-import.MNT")
                               .arg(1 + (day - 1) / 28, 2, 10, QLatin1Char('0'))
                               .arg(1 + (day - 1) % 28, 2, 10, QLatin1Char('0'))),
                 QByteArray(100, char('a' + day % 26)));
    const CrashStates states = record("backup pruning", [&] {
        ASSERT_EQ(tool({QStringLiteral("import"), QStringLiteral("b.csv")}).status, 0);
    });
    ASSERT_LT(after.files().size(), before.files().size()); // some were pruned
    expectTableBeforeOrAfter(states);
    expectEachFileOldOrNew(states);
    expectKeptOnceReturned(
        states, [](const QString& name) { return name.startsWith(QStringLiteral("MENTESEK/PLU-2020")); });
}

// The upload log full: it becomes FELTOLTES.LOG.1 and a new one starts. No state loses the
// history: the old lines are in the log or in its .1.
TEST_F(CrashStateTest, LogRotation)
{
    upload::UploadLogEntry e;
    e.time = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    e.outcome = QStringLiteral("Sikeres feltöltés!");
    e.success = true;
    QByteArray old;
    for (int i = 0; i < 30; ++i)
        old += upload::logLine(e) + "\r\n";
    writeAll(dir->file(QString::fromLatin1(upload::kUploadLogName)), old);
    writeAll(dir->file(QString::fromLatin1(upload::kUploadLogName) + QStringLiteral(".1")), "older\r\n");
    const CrashStates states = record("log rotation", [&] {
        ::setenv("PLU_FILE_OPLOG", QFile::encodeName(logFile).constData(), 1);
        EXPECT_TRUE(upload::appendUploadLog(e, dir->path(), old.size() + 10));
        ::unsetenv("PLU_FILE_OPLOG");
    });
    ASSERT_EQ(after.files().at(QStringLiteral("FELTOLTES.LOG.1")), old);
    for (const auto& [hash, files] : states.distinct) {
        const auto log = files.find(QStringLiteral("FELTOLTES.LOG"));
        const auto rotated = files.find(QStringLiteral("FELTOLTES.LOG.1"));
        EXPECT_TRUE((log != files.end() && log->second == old)
                    || (rotated != files.end() && rotated->second == old))
            << "the history is lost";
    }
    expectEachFileOldOrNew(states);
    expectKeptOnceReturned(states);
}

// register-sim on a folder's COM1, its memory in a file of its own.
class Register {
public:
    Register(const QString& dir, const QString& memory)
    {
        sim_.setProgram(QStringLiteral(REGISTER_SIM_PATH));
        sim_.setArguments({QStringLiteral("--dir"), dir, QStringLiteral("--memory"), memory,
                           QStringLiteral("--baud"), QStringLiteral("57600")});
        sim_.start();
        QByteArray out;
        while (!out.contains("READY\n") && sim_.waitForReadyRead(10000))
            out += sim_.readAllStandardOutput();
        EXPECT_TRUE(out.contains("READY\n")) << out.toStdString();
    }
    ~Register()
    {
        sim_.terminate();
        sim_.waitForFinished(10000);
    }

private:
    QProcess sim_;
};

// The register's records: its memory file without the comment lines.
QByteArray registerRecords(const QByteArray& memory)
{
    QByteArray out;
    for (const QByteArray& line : memory.split('\n'))
        if (!line.startsWith('#'))
            out += line + '\n';
    return out;
}

TEST_F(CrashStateTest, Upload)
{
    QTemporaryDir simDir;
    const QString memory = simDir.filePath(QStringLiteral("memory.txt"));
    writeAll(dir->file(QStringLiteral("a.csv")), csvRows(1, 12, QStringLiteral("Meggy")));
    writeAll(dir->file(QStringLiteral("b.csv")), csvRows(5, 20, QStringLiteral("Dió")));
    ASSERT_EQ(plutool(dir->path(), {QStringLiteral("import"), QStringLiteral("a.csv")}).status, 0);
    ASSERT_EQ(
        plutool(dir->path(), {QStringLiteral("config"), QStringLiteral("COM1"), QStringLiteral("57600")})
            .status,
        0);
    QByteArray registerBefore, registerAfter;
    {
        Register reg(dir->path(), memory);
        const ToolRun first = plutool(dir->path(), {QStringLiteral("upload")});
        ASSERT_EQ(first.status, 0) << first.err.toStdString();
        registerBefore = readAll(memory);
        ASSERT_EQ(plutool(dir->path(),
                          {QStringLiteral("import"), QStringLiteral("b.csv"), QStringLiteral("--replace")})
                      .status,
                  0);
    }
    CrashStates states;
    {
        Register reg(dir->path(), memory);
        states = record("upload", [&] {
            const ToolRun r = tool({QStringLiteral("upload")});
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
        });
        registerAfter = readAll(memory);
    }
    ASSERT_NE(registerRecords(registerAfter), registerRecords(registerBefore));
    const Files old = before.files(), now = after.files();
    auto oldOrNew = [&](const Files& files, const char* name) {
        const QString n = QString::fromLatin1(name);
        const auto it = files.find(n);
        const bool hadOld = old.count(n) > 0;
        if (it == files.end())
            return hadOld ? false : true;
        return (hadOld && it->second == old.at(n)) || it->second == now.at(n);
    };
    std::map<QByteArray, const Files*> byLastUpload; // one state for each FELTOLTVE.DAT seen
    for (const auto& [hash, files] : states.distinct) {
        for (const char* name :
             {"PLU.db", "PLU.PX", "KONFIG.TXT", "ARTICLE.TXT", "OUT.TXT", "FELTOLTVE.DAT", "VALTOZOTT.DAT"})
            EXPECT_TRUE(oldOrNew(files, name)) << name;
        // The report: the old one (set aside as RAPORT.BAK) or one the library wrote whole.
        const auto report = files.find(QStringLiteral("RAPORT.TXT"));
        if (report == files.end()) {
            EXPECT_EQ(files.count(QStringLiteral("RAPORT.BAK")) ? files.at(QStringLiteral("RAPORT.BAK"))
                                                                : QByteArray(),
                      old.at(QStringLiteral("RAPORT.TXT")));
        } else if (report->second != old.at(QStringLiteral("RAPORT.TXT"))) {
            const QList<QByteArray> lines = report->second.split('\n');
            EXPECT_TRUE(lines.size() == 3 && lines[2].isEmpty() && lines[1].startsWith('#')
                        && lines[1].endsWith('\r'))
                << report->second.toStdString();
            QTemporaryDir scratch;
            materialize(scratch.path(), files);
            // Only the final report of this upload tells of success.
            EXPECT_EQ(upload::uzenet(scratch.filePath(QStringLiteral("RAPORT.TXT"))).success,
                      report->second == now.at(QStringLiteral("RAPORT.TXT")));
        }
        const auto last = files.find(QStringLiteral("FELTOLTVE.DAT"));
        byLastUpload.emplace(last == files.end() ? QByteArray() : last->second, &files);
    }
    EXPECT_GE(byLastUpload.size(), 2u);
    // A re-upload brings the register to the table whatever the folder remembers of the last
    // upload: from the register as the cut left it, the old contents only while the folder
    // still has the old record of the last upload.
    for (const auto& [lastUpload, files] : byLastUpload) {
        std::vector<QByteArray> registerStates = {registerAfter};
        if (lastUpload
            == (old.count(QStringLiteral("FELTOLTVE.DAT")) ? old.at(QStringLiteral("FELTOLTVE.DAT"))
                                                           : QByteArray()))
            registerStates.push_back(registerBefore);
        for (const QByteArray& start : registerStates) {
            QTemporaryDir scratch;
            materialize(scratch.path(), *files);
            writeAll(memory, start);
            {
                Register reg(scratch.path(), memory);
                const ToolRun r = plutool(scratch.path(), {QStringLiteral("upload")});
                EXPECT_EQ(r.status, 0) << r.err.toStdString();
            }
            EXPECT_EQ(registerRecords(readAll(memory)), registerRecords(registerAfter));
        }
    }
    expectKeptOnceReturned(states);
}

} // namespace
