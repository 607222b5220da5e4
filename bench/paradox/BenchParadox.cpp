// Reading and writing a full PLU table (8179 records), each side by side with its yardstick:
// the bytes read and decoded with nothing kept (the reader's floor), pxlib's bare sequential read
// of the same file, and writing + fsyncing a file of the same size.
// Run: bench_paradox --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
#include "TestData.h"

#include "common/Ansi.h"
#include "store/paradox/Format.h"
#include "store/paradox/Paradox.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <paradox.h>
}

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString db;
    std::vector<paradox::Record> records = testdata::pluRecords(8179);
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
// nothing kept: what a read cannot avoid before it stores the records.
void BM_ReadBytesAndDecodeFloor(benchmark::State& state)
{
    namespace f = paradox::format;
    const QByteArray path = QFile::encodeName(fixture().db);
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString codePage = common::fromCodePage(all, 1250);   // byte -> character, built once
    for (auto _ : state) {
        QByteArray bytes;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            bytes.resize(qsizetype(::lseek(fd, 0, SEEK_END)));
            if (::pread(fd, bytes.data(), size_t(bytes.size()), 0) != bytes.size())
                bytes.clear();
            ::close(fd);
        }
        if (bytes.isEmpty()) {
            state.SkipWithError("read failed");
            break;
        }
        const f::Layout l = f::parseLayout(bytes, QString());
        const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
        const auto& fields = l.header.fields;
        QString text;
        text.reserve(256);
        qint64 sum = 0;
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
        if (records != 8179)
            state.SkipWithError("wrong record count");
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
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
    }
}
BENCHMARK(BM_WriteFsyncSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
