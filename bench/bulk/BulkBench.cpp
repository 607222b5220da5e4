// A bulk change of every product of the full table (8179 records): the plan, and the whole
// change as plutool makes it (the plan from the open table, the backup, one durable write; the
// window's dialog has read its products before, so it does less), in turns
// with the floor of one durable table write (the .DB's bytes written to a new file and flushed,
// renamed over the target, the folder flushed) and of the backup's copy written the same way.
#include "RealisticList.h"
#include "bulk/BulkChange.h"
#include "bulk/ChangeArgs.h"
#include "store/aU.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int fullTable = 8179;

struct Workspace {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
    Workspace()
    {
        QDir::setCurrent(dir.path());
        store::TaF taf;
        taf.FormCreate();
        taf.PluT.open();
        const std::vector<paradox::Record> rows = realisticRecords("bulk_bench", fullTable);
        taf.PluT.upsertMany(rows, true);
    }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

bool replaceDurably(const char* name, const QByteArray& bytes)
{
    const std::string temp = std::string(".") + name + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), name) != 0)
        return false;
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool synced = ::fsync(dir) == 0;
    return ::close(dir) == 0 && synced;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// This thread's processor time in milliseconds (the kernel's share of the writes included).
double cpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Every product's price up, then down again, so each round changes all 8179.
bulk::Rules rulesFor(bool up, int forints = 5)
{
    bulk::Rules r;
    r.price = std::get<bulk::PriceRule>(
        bulk::parsePriceRule(QStringLiteral("%1%2").arg(QChar(up ? u'+' : u'-')).arg(forints)));
    return r;
}

// The plan alone: the products read from the open table, matched and priced.
void BM_PlanAll(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.FormCreate();
    taf.PluT.open();
    bool up = true;
    for (auto _ : state) {
        const bulk::Plan plan =
            bulk::makePlan(taf.PluT, bulk::Selection{}, rulesFor(up = !up));
        if (plan.changes.size() != std::size_t(fullTable))
            state.SkipWithError("not every product changed");
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanAll)->Unit(benchmark::kMillisecond);

// The whole change and, in turns, the floor; also the change without its backup (the table
// write alone), so that what each part costs stands beside the same floor.
void BM_BulkChangeThenAtomicReplace(benchmark::State& state)
{
    workspace();
    store::TaF taf;
    taf.FormCreate();
    taf.PluT.open();
    const QByteArray db(QFile(QStringLiteral("PLU.db")).size(), 'x');
    // A backup file holds the .DB and the .PX and a few bytes of framing.
    const QByteArray copy(
        QFile(QStringLiteral("PLU.db")).size() + QFile(QStringLiteral("PLU.PX")).size() + 25, 'x');
    std::vector<double> whole, wholeCpu, write, floor, floorCpu, copyFloor;
    bool up = true, upAlone = true;
    for (auto _ : state) {
        auto t = Clock::now();
        double c0 = cpuMs();
        const bulk::Outcome out = bulk::applyPlan(
            taf.PluT, bulk::makePlan(taf.PluT, bulk::Selection{}, rulesFor(up = !up)));
        whole.push_back(msSince(t));
        wholeCpu.push_back(cpuMs() - c0);
        if (out.kind != bulk::Outcome::Kind::Written || out.written != fullTable || !out.backup)
            state.SkipWithError("the change was not written with its backup");
        t = Clock::now();
        c0 = cpuMs();
        if (!replaceDurably("plain.db", db))
            state.SkipWithError("write failed");
        floor.push_back(msSince(t));
        floorCpu.push_back(cpuMs() - c0);
        t = Clock::now();
        if (!replaceDurably("plain.mnt", copy))
            state.SkipWithError("write failed");
        copyFloor.push_back(msSince(t));
        // The table write alone, through the table layer; by another amount, so that the next
        // backup never equals the newest (an equal copy is not made again).
        t = Clock::now();
        const bulk::Plan plan =
            bulk::makePlan(taf.PluT, bulk::Selection{}, rulesFor(upAlone = !upAlone, 1));
        std::vector<store::Table::RecordChange> changes;
        changes.reserve(plan.changes.size());
        for (const bulk::Change& c : plan.changes)
            changes.push_back({&c.before, &c.after});
        taf.PluT.replaceRecords(changes);
        write.push_back(msSince(t));
    }
    const double w = median(whole), x = median(write), f = median(floor), c = median(copyFloor);
    state.counters["change_ms"] = w;
    state.counters["without_backup_ms"] = x;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? w / f : 0;
    state.counters["ratio_without_backup"] = f > 0 ? x / f : 0;
    // The whole change beside its own floor: the backup's copy and the table, each written durably.
    state.counters["copy_floor_ms"] = c;
    // The processor time of each, beside it: what is left of the change once the disk waits go.
    state.counters["change_cpu_ms"] = median(wholeCpu);
    state.counters["floor_cpu_ms"] = median(floorCpu);
    state.counters["ratio_two_writes"] = f + c > 0 ? w / (f + c) : 0;
}
BENCHMARK(BM_BulkChangeThenAtomicReplace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

BENCHMARK_MAIN();
