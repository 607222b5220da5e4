// Reading and writing a full PLU table (8179 records), each side by side with its yardstick:
// the bytes read and decoded with nothing kept (the reader's floor), pxlib's bare sequential read
// of the same file, and writing + fsyncing a file of the same size.
// Run: bench_paradox --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
#include "RealisticList.h"
#include "TestData.h"

#include "common/Ansi.h"
#include "store/paradox/Format.h"
#include "store/paradox/Paradox.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <paradox.h>
}

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString db;
    std::vector<paradox::Record> records = realisticRecords("bench_paradox", 8179);
    qint64 tableBytes = 0;
    Fixture()
    {
        db = dir.filePath(QStringLiteral("PLU.db"));
        paradox::writeTable(db, testdata::pluFields(), 1, records);
        tableBytes = QFileInfo(db).size() + QFileInfo(dir.filePath(QStringLiteral("PLU.PX"))).size();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadOurs(benchmark::State& state)
{
    const QString path = fixture().db;
    for (auto _ : state) {
        paradox::TableData t = paradox::readFile(path);
        if (t.records.size() != 8179)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader's floor: the file's bytes read from the page cache in one call and every field
// decoded (numbers to machine values, text through the code page into one reused buffer), with
// nothing kept: what a read cannot avoid before it stores the records. Returns the records seen.
int readBytesAndDecode(const QByteArray& path, const QString& codePage, qint64& sum)
{
    namespace f = paradox::format;
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        bytes.resize(qsizetype(::lseek(fd, 0, SEEK_END)));
        if (::pread(fd, bytes.data(), size_t(bytes.size()), 0) != bytes.size())
            bytes.clear();
        ::close(fd);
    }
    if (bytes.isEmpty())
        return -1;
    const f::Layout l = f::parseLayout(bytes, QString());
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto& fields = l.header.fields;
    QString text;
    text.reserve(256);
    int records = 0;
    for (const f::BlockRef& b : f::walkChain(bytes, l, QString())) {
        for (int r = 0; r < b.count; ++r, ++records) {
            const unsigned char* rec = d + b.offset + f::kBlockHeader + qsizetype(r) * l.header.recordSize;
            for (size_t i = 0; i < fields.size(); ++i) {
                const unsigned char* p = rec + l.offsets[i];
                switch (fields[i].type) {
                case paradox::FieldType::Long: sum += f::decodeInt(p, 4); break;
                case paradox::FieldType::Money: sum += qint64(f::decodeDouble(p)); break;
                default: {
                    const int n = int(std::find(p, p + fields[i].size, 0) - p);
                    text.resize(n);
                    for (int k = 0; k < n; ++k)
                        text[k] = codePage[p[k]];
                    sum += text.size();
                }
                }
            }
        }
    }
    return records;
}

QString codePageTable()
{
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    return common::fromCodePage(all, 1250); // byte -> character, built once
}

void BM_ReadBytesAndDecodeFloor(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(fixture().db);
    const QString codePage = codePageTable();
    for (auto _ : state) {
        qint64 sum = 0;
        if (readBytesAndDecode(path, codePage, sum) != 8179) {
            state.SkipWithError("wrong record count");
            break;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadBytesAndDecodeFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPxlib(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(fixture().db);
    for (auto _ : state) {
        FILE* fp = std::fopen(path.constData(), "rb");
        pxdoc_t* doc = PX_new();
        if (PX_open_fp(doc, fp) < 0)
            state.SkipWithError("pxlib cannot open");
        const int n = PX_get_num_records(doc);
        const int nf = PX_get_num_fields(doc);
        for (int r = 0; r < n; ++r) {
            pxval_t** vals = PX_retrieve_record(doc, r);
            benchmark::DoNotOptimize(vals);
            for (int i = 0; i < nf; ++i)
                FREE_PXVAL(doc, vals[i]);
            doc->free(doc, vals);
        }
        PX_close(doc);
        PX_delete(doc);
        std::fclose(fp);
    }
}
BENCHMARK(BM_ReadPxlib)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteTable(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        paradox::writeTable(f.db, testdata::pluFields(), 1, f.records);
    state.counters["bytes"] = double(f.tableBytes);
}
BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for a durable write: the same number of bytes written and fsynced.
void BM_WriteFsyncSameSize(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray path = QFile::encodeName(f.dir.filePath(QStringLiteral("plain.bin")));
    const QByteArray bytes(f.tableBytes, 'x');
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()
            || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
    }
}
BENCHMARK(BM_WriteFsyncSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a process that opens the table once pays: this program started again reads the file
// once, on the heap a program's start leaves (the loops above reuse a heap that glibc trims and
// grows again on every iteration), and reports its own wall and CPU time around the read.
// Argument 1: our reader; 0: the floor, read the same way.
void BM_ReadOnceInFreshProcess(benchmark::State& state)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString what = state.range(0) ? QStringLiteral("ours") : QStringLiteral("floor");
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        QProcess p;
        p.start(self, {QStringLiteral("--read-once"), what, fixture().db});
        const QList<QByteArray> out = p.waitForFinished(60000) && p.exitCode() == 0
            ? p.readAllStandardOutput().trimmed().split(' ')
            : QList<QByteArray>();
        if (out.size() != 2) {
            state.SkipWithError("the reading process failed");
            break;
        }
        wall.push_back(out[0].toDouble());
        cpu.push_back(out[1].toDouble());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["read_wall_ms"] = median(wall);
    state.counters["read_cpu_ms"] = median(cpu);
}
BENCHMARK(BM_ReadOnceInFreshProcess)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double cpuMsNow()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

int readOnce(const char* what, const char* path)
{
    const QString codePage = codePageTable();
    const double cpu0 = cpuMsNow();
    const auto t0 = std::chrono::steady_clock::now();
    int records = 0;
    qint64 sum = 0;
    if (std::strcmp(what, "ours") == 0)
        records = int(paradox::readFile(QFile::decodeName(path)).records.size());
    else
        records = readBytesAndDecode(QByteArray(path), codePage, sum);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpuMs = cpuMsNow() - cpu0;
    std::printf("%.3f %.3f\n", wallMs, cpuMs);
    return records == 8179 && sum >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--read-once") == 0)
        return readOnce(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
