// The PLU table at its largest (8179 records): open and walk, switching the index, memory of the
// open table, and durable writes beside the floor of an atomic replace of the same bytes.
#include "RealisticList.h"
#include "common/DurableReplace.h"
#include "common/NameOrder.h"
#include "store/Backups.h"
#include "store/aU.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int fullTable = 8179;

struct Workspace {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
    Workspace()
    {
        QDir::setCurrent(dir.path());
        store::TaF taf;
        taf.Letrehoz(taf.PluT, QStringLiteral("PLU"), QString());
        taf.PluT.open();
        const std::vector<paradox::Record> rows = realisticRecords("store_bench", fullTable);
        taf.PluT.upsertMany(rows, true);
    }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

// The floor of an atomic replace of these files: each one's bytes written to a new file beside
// its target and flushed, renamed over the target, then the folder flushed once. One file is a
// Post's floor; a .DB and a .PX are the floor of a write that changes the primary index too.
bool replaceDurably(const std::vector<std::pair<const char*, QByteArray>>& files)
{
    for (const auto& [name, bytes] : files) {
        const std::string temp = std::string(".") + name + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool ok =
            ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
        if (::close(fd) != 0 || !ok)
            return false;
    }
    for (const auto& [name, bytes] : files) {
        if (::rename((std::string(".") + name + ".tmp").c_str(), name) != 0)
            return false;
    }
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool ok = ::fsync(dir) == 0;
    return ::close(dir) == 0 && ok;
}

// Files of the same sizes as the full table's .DB and .PX.
QByteArray sameSizeAs(const char* path)
{
    return QByteArray(QFile(QString::fromLatin1(path)).size(), 'x');
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The medians of the work and of its floor, timed in turns, and their ratio.
void reportBesideFloor(benchmark::State& state, const char* name, const std::vector<double>& work,
                       const std::vector<double>& floor)
{
    const double w = median(work), f = median(floor);
    state.counters[name] = w;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? w / f : 0;
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A fresh folder below the current one as the working directory, for the life of the object.
struct SubFolder {
    QString home = QDir::currentPath();
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/sub-XXXXXX")};
    SubFolder() { QDir::setCurrent(dir.path()); }
    ~SubFolder() { QDir::setCurrent(home); }
};

void BM_OpenWalk(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.PluT.setTableName(QStringLiteral("PLU"));
    for (auto _ : state) {
        taf.PluT.open();
        qint64 sum = 0;
        while (!taf.PluT.eof()) {
            sum += taf.PluTPluSz->asInteger() + taf.PluTnev->asString().size();
            taf.PluT.next();
        }
        benchmark::DoNotOptimize(sum);
        taf.PluT.close();
    }
}
BENCHMARK(BM_OpenWalk)->Unit(benchmark::kMillisecond);

// The Paradox reader alone, to show what Open and the walk add on top of it.
void BM_ReaderAlone(benchmark::State& state)
{
    workspace();
    for (auto _ : state)
        benchmark::DoNotOptimize(paradox::readFile(QStringLiteral("PLU.db")).records.size());
}
BENCHMARK(BM_ReaderAlone)->Unit(benchmark::kMillisecond);

// Cold: the first switch after Open computes the collation keys; warm: they are cached.
void BM_SwitchIndexCold(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.PluT.setTableName(QStringLiteral("PLU"));
    for (auto _ : state) {
        state.PauseTiming();
        taf.PluT.close();
        taf.PluT.setIndexName(QString());
        taf.PluT.open();
        taf.PluT.moveBy(4000);
        state.ResumeTiming();
        taf.PluT.setIndexName(QStringLiteral("nevidx"));
    }
}
BENCHMARK(BM_SwitchIndexCold)->Unit(benchmark::kMillisecond);

// The name order's keys for a full table's names, side by side: the program's own keys, the
// system collator's (what the name order used before: ICU through QCollator, names folded
// first), and the floor, one pass copying each name's characters into a key of the same size.
QStringList fullTableNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const paradox::Record& r : realisticRecords("name keys", fullTable))
            out << std::get<QString>(r[1]);
        return out;
    }();
    return names;
}

void BM_NameKeysOwn(benchmark::State& state)
{
    const QStringList names = fullTableNames();
    for (auto _ : state)
        for (const QString& n : names)
            benchmark::DoNotOptimize(common::nameSortKey(n));
}
BENCHMARK(BM_NameKeysOwn)->Unit(benchmark::kMillisecond);

void BM_NameKeysSystemCollator(benchmark::State& state)
{
    const QStringList names = fullTableNames();
    QCollator col(QLocale(QLocale::Hungarian, QLocale::Hungary));
    col.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state)
        for (const QString& n : names)
            benchmark::DoNotOptimize(col.sortKey(n.toLower()));
}
BENCHMARK(BM_NameKeysSystemCollator)->Unit(benchmark::kMillisecond);

void BM_NameKeysFloor(benchmark::State& state)
{
    const QStringList names = fullTableNames();
    for (auto _ : state)
        for (const QString& n : names)
            benchmark::DoNotOptimize(QByteArray(reinterpret_cast<const char*>(n.utf16()), n.size() * 2));
}
BENCHMARK(BM_NameKeysFloor)->Unit(benchmark::kMillisecond);

// With BM_NameKeysOwn, the floor of the cold switch: the rows sorted by keys already built
// (stable, as the table does). The two together are what the switch must do.
void BM_NameSortAlone(benchmark::State& state)
{
    const QStringList names = fullTableNames();
    std::vector<QByteArray> keys;
    keys.reserve(std::size_t(names.size()));
    for (const QString& n : names)
        keys.push_back(common::nameSortKey(n));
    for (auto _ : state) {
        std::vector<int> order(keys.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_NameSortAlone)->Unit(benchmark::kMillisecond);

void BM_SwitchIndexWarm(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.PluT.setTableName(QStringLiteral("PLU"));
    taf.PluT.open();
    bool byName = false;
    for (auto _ : state) {
        byName = !byName;
        taf.PluT.setIndexName(byName ? QStringLiteral("nevidx") : QString());
    }
}
BENCHMARK(BM_SwitchIndexWarm)->Unit(benchmark::kMillisecond);

// The heap in use: small blocks and the large ones glibc maps on their own.
double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// A new table object each time: a reopen of the same object would take the records its last
// Open read, and count only the name keys.
void BM_OpenTableMemory(benchmark::State& state)
{
    workspace();
    double bytes = 0;
    for (auto _ : state) {
        auto taf = std::make_unique<store::TaF>();
        taf->PluT.setTableName(QStringLiteral("PLU"));
        malloc_trim(0);
        const double before = heapInUse();
        taf->PluT.open();
        taf->PluT.setIndexName(QStringLiteral("nevidx")); // with the name order's keys
        bytes = heapInUse() - before;
        taf.reset();
    }
    state.counters["heap_MB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenTableMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PostIntoFullTable(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.PluT.setTableName(QStringLiteral("PLU"));
    taf.PluT.open();
    taf.PluT.moveBy(5000);
    double price = 1;
    for (auto _ : state) {
        taf.PluT.edit();
        taf.PluTar->setAsFloat(price += 1);
        taf.PluT.post();
    }
}
BENCHMARK(BM_PostIntoFullTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new record in the middle of the full table and its removal: both writes move records
// across blocks, so the primary index changes and is rewritten each time. Time per write.
void BM_InsertDeleteFullTable(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.PluT.setTableName(QStringLiteral("PLU"));
    taf.PluT.open();
    for (auto _ : state) {
        taf.PluT.append();
        taf.PluTPluSz->setAsInteger(-4000); // keys of the full table are 1..8179
        taf.PluTnev->setAsString(QStringLiteral("Új termék"));
        taf.PluT.post();
        taf.PluT.del();
    }
    if (taf.PluT.recordCount() != fullTable)
        state.SkipWithError("the table did not keep its records");
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InsertDeleteFullTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Post and its floor taken in turns within each iteration, so that both see the same disk
// weather; the counters are the medians of each and their ratio. An edit of the price leaves
// the primary index as it is, so the floor is the atomic replace of the .DB alone.
void BM_PostThenAtomicReplace(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.PluT.setTableName(QStringLiteral("PLU"));
    taf.PluT.open();
    taf.PluT.moveBy(5000);
    const QByteArray db = sameSizeAs("PLU.db");
    std::vector<double> post, floor;
    double price = 1;
    for (auto _ : state) {
        auto t = Clock::now();
        taf.PluT.edit();
        taf.PluTar->setAsFloat(price += 1);
        taf.PluT.post();
        post.push_back(msSince(t));
        t = Clock::now();
        if (!replaceDurably({{"plain.db", db}}))
            state.SkipWithError("write failed");
        floor.push_back(msSince(t));
    }
    reportBesideFloor(state, "post_ms", post, floor);
}
BENCHMARK(BM_PostThenAtomicReplace)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check each Post makes first, since the identity taken just after the last write vouches
// for nothing: the full table's .DB compared with the bytes that write left. Its floor is a
// read of the same file into memory that is already there, as any look at every byte must be.
void BM_BytesCheckBesideRead(benchmark::State& state)
{
    workspace();
    const QString path = QStringLiteral("PLU.db");
    const QByteArray bytes = common::readWholeFile(path, qint64(1) << 26);
    QByteArray buffer(bytes.size(), Qt::Uninitialized);
    std::vector<double> check, floor;
    for (auto _ : state) {
        auto t = Clock::now();
        if (!common::fileHolds(path, bytes))
            state.SkipWithError("the file differs");
        check.push_back(msSince(t));
        t = Clock::now();
        const int fd = ::open("PLU.db", O_RDONLY | O_CLOEXEC);
        qsizetype done = 0;
        while (fd >= 0 && done < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        if (fd < 0 || ::close(fd) != 0 || done != buffer.size())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
        floor.push_back(msSince(t));
    }
    state.counters["db_kb"] = double(bytes.size()) / 1024;
    reportBesideFloor(state, "check_ms", check, floor);
}
BENCHMARK(BM_BytesCheckBesideRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first Post after Open, as a user's first Save pays it: each iteration starts as the
// program does (start-up's checks, then Open; untimed), posts one edit, and replaces the .DB's
// bytes atomically beside it.
void BM_FirstPostAfterOpen(benchmark::State& state)
{
    workspace();
    const QByteArray db = sameSizeAs("PLU.db");
    std::vector<double> post, floor;
    double price = 1;
    for (auto _ : state) {
        state.PauseTiming();
        store::TaF taf;
        taf.FormCreate();
        taf.PluT.open();
        taf.PluT.moveBy(5000);
        state.ResumeTiming();
        auto t = Clock::now();
        taf.PluT.edit();
        taf.PluTar->setAsFloat(price += 1);
        taf.PluT.post();
        post.push_back(msSince(t));
        t = Clock::now();
        if (!replaceDurably({{"plain.db", db}}))
            state.SkipWithError("write failed");
        floor.push_back(msSince(t));
        state.PauseTiming();
        taf.PluT.close();
        state.ResumeTiming();
    }
    reportBesideFloor(state, "post_ms", post, floor);
}
BENCHMARK(BM_FirstPostAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for a write that changes the primary index: an insert in the middle of the table,
// beside the atomic replace of two files of the .DB's and the .PX's sizes and the folder.
void BM_InsertThenAtomicReplace(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.PluT.setTableName(QStringLiteral("PLU"));
    taf.PluT.open();
    const QByteArray db = sameSizeAs("PLU.db");
    const QByteArray px = sameSizeAs("PLU.PX");
    std::vector<double> insert, floor;
    for (auto _ : state) {
        auto t = Clock::now();
        taf.PluT.append();
        taf.PluTPluSz->setAsInteger(-4000); // keys of the full table are 1..8179
        taf.PluTnev->setAsString(QStringLiteral("Új termék"));
        taf.PluT.post();
        insert.push_back(msSince(t));
        t = Clock::now();
        if (!replaceDurably({{"plain.db", db}, {"plain.px", px}}))
            state.SkipWithError("write failed");
        floor.push_back(msSince(t));
        state.PauseTiming();
        taf.PluT.del();
        state.ResumeTiming();
    }
    if (taf.PluT.recordCount() != fullTable)
        state.SkipWithError("the table did not keep its records");
    reportBesideFloor(state, "insert_ms", insert, floor);
}
BENCHMARK(BM_InsertThenAtomicReplace)->Unit(benchmark::kMillisecond)->UseRealTime();

// A backup of the full table (read the .DB and .PX, one durable copy, the folder scanned and
// pruned) in turns with its floor: one file of the copy's size replaced atomically. Each round
// changes a price first (untimed), so no copy is skipped as equal to the newest.
void BM_BackupThenAtomicReplace(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.PluT.setTableName(QStringLiteral("PLU"));
    taf.PluT.open();
    taf.PluT.moveBy(100);
    const QString db = taf.PluT.filePath();
    const QByteArray copy(
        QFile(QStringLiteral("PLU.db")).size() + QFile(QStringLiteral("PLU.PX")).size() + 25, 'x');
    std::vector<double> backup, floor;
    double price = 1;
    QDateTime when = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        state.PauseTiming();
        taf.PluT.edit();
        taf.PluTar->setAsFloat(price += 1);
        taf.PluT.post();
        when = when.addSecs(60);
        state.ResumeTiming();
        auto t = Clock::now();
        if (!store::backupTable(db, store::BackupReason::Import, when))
            state.SkipWithError("no copy made");
        backup.push_back(msSince(t));
        t = Clock::now();
        if (!replaceDurably({{"plain.mnt", copy}}))
            state.SkipWithError("write failed");
        floor.push_back(msSince(t));
    }
    reportBesideFloor(state, "backup_ms", backup, floor);
}
BENCHMARK(BM_BackupThenAtomicReplace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// The Paradox writer alone with the same records, to show what Post adds on top of it.
void BM_WriterAlone(benchmark::State& state)
{
    workspace();
    const paradox::TableData t = paradox::readFile(QStringLiteral("PLU.db"));
    for (auto _ : state)
        paradox::writeTable(QStringLiteral("copy.db"), t.header.fields, t.header.keyFieldCount, t.records);
}
BENCHMARK(BM_WriterAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor alone: the same number of bytes replaced atomically.
void BM_AtomicReplaceSameSize(benchmark::State& state)
{
    workspace();
    const QByteArray db = sameSizeAs("PLU.db");
    for (auto _ : state) {
        if (!replaceDurably({{"plain.db", db}}))
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = double(db.size());
}
BENCHMARK(BM_AtomicReplaceSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// The older six-field table (no pd) at its largest, written beside the full table.
std::vector<paradox::FieldDef> oldLayout()
{
    using T = paradox::FieldType;
    return {{QStringLiteral("PluSz"), T::Long, 4}, {QStringLiteral("nev"), T::Alpha, 24},
            {QStringLiteral("afa"), T::Long, 4},   {QStringLiteral("gyujto"), T::Long, 4},
            {QStringLiteral("EAN"), T::Alpha, 13}, {QStringLiteral("ar"), T::Money, 8}};
}

const paradox::TableData& oldTable()
{
    static const paradox::TableData t = [] {
        workspace();
        paradox::TableData full = paradox::readFile(QStringLiteral("PLU.db"));
        for (paradox::Record& r : full.records)
            r.pop_back();
        full.header.fields = oldLayout();
        return full;
    }();
    return t;
}

// Start-up on an older table: FormCreate finds the six-field PLU.db and upgrades it.
void BM_UpgradeAtStartup(benchmark::State& state)
{
    const paradox::TableData& old = oldTable();
    SubFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& f : QDir().entryList(QDir::Files))
            QFile::remove(f);
        paradox::writeTable(QStringLiteral("PLU.db"), old.header.fields, 1, old.records);
        state.ResumeTiming();
        store::TaF taf;
        taf.FormCreate();
    }
}
BENCHMARK(BM_UpgradeAtStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the upgrade cannot do without: our plain read of the old table and write of the new one.
void BM_ReadOldWriteNew(benchmark::State& state)
{
    const paradox::TableData& old = oldTable();
    SubFolder folder;
    paradox::writeTable(QStringLiteral("OLD.db"), old.header.fields, 1, old.records);
    std::vector<paradox::FieldDef> fields = oldLayout();
    fields.push_back({QStringLiteral("pd"), paradox::FieldType::Long, 4});
    for (auto _ : state) {
        paradox::TableData t = paradox::readFile(QStringLiteral("OLD.db"));
        for (paradox::Record& r : t.records)
            r.emplace_back(std::monostate{});
        paradox::writeTable(QStringLiteral("NEW.db"), fields, 1, t.records);
    }
}
BENCHMARK(BM_ReadOldWriteNew)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
