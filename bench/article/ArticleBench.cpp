// Writing ARTICLE.TXT for a full table (8179 records) against writing the same bytes from memory
// with one buffered write: the cost of the table walk and the line formatting.
#include "RealisticList.h"
#include "upload/ArticleFile.h"

#include "common/Errors.h"
#include "store/aU.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct FullTable {
    FullTable()
    {
        QDir::setCurrent(dir.path());
        taf.FormCreate();
        taf.PluT.open();
        const std::vector<paradox::Record> rows = realisticRecords("bench_article", 8179);
        taf.PluT.upsertMany(rows, true);
        upload::writeArticleFile(taf.PluT);
        QFile f(QStringLiteral("ARTICLE.TXT"));
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    QTemporaryDir dir;
    store::TaF taf;
    QByteArray bytes;
};

FullTable& table()
{
    static FullTable t;
    return t;
}

void BM_WriteArticleFile(benchmark::State& state)
{
    FullTable& t = table();
    for (auto _ : state)
        upload::writeArticleFile(t.taf.PluT);
    state.counters["bytes"] = double(t.bytes.size());
}

void BM_WriteSameBytesFromMemory(benchmark::State& state)
{
    FullTable& t = table();
    for (auto _ : state) {
        const int fd = ::open("ARTICLE.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, t.bytes.constData(), size_t(t.bytes.size())) != t.bytes.size()
            || ::close(fd) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
}

// The part of the work that is the table's: the walk and the fields' texts, nothing written.
void BM_TableWalkOnly(benchmark::State& state)
{
    store::Table& t = table().taf.PluT;
    store::Field* fields[7];
    int i = 0;
    for (const char* name : {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"})
        fields[i++] = &t.fieldByName(QString::fromLatin1(name));
    for (auto _ : state) {
        qsizetype n = 0;
        for (t.first(); !t.eof(); t.next())
            for (store::Field* f : fields)
                n += f->asString().size();
        benchmark::DoNotOptimize(n);
    }
}

// The floor the file cannot go below: the cursor alone (First, Eof, Next), no field read.
void BM_CursorOnly(benchmark::State& state)
{
    store::Table& t = table().taf.PluT;
    for (auto _ : state) {
        int n = 0;
        for (t.first(); !t.eof(); t.next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

// The walk with the fields' texts gathered as the article writer gathers them (one reused string).
void BM_TableWalkAppendText(benchmark::State& state)
{
    store::Table& t = table().taf.PluT;
    store::Field* fields[7];
    int i = 0;
    for (const char* name : {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"})
        fields[i++] = &t.fieldByName(QString::fromLatin1(name));
    QString texts;
    texts.reserve(256);
    for (auto _ : state) {
        qsizetype n = 0;
        for (t.first(); !t.eof(); t.next()) {
            texts.resize(0);
            for (store::Field* f : fields)
                f->appendText(texts);
            n += texts.size();
        }
        benchmark::DoNotOptimize(n);
    }
}

// The memory the file is made from, touched and nothing formatted: each row's values and the
// first character of its name and barcode (the texts lie elsewhere on the heap).
void BM_TableTouchOnly(benchmark::State& state)
{
    store::Table& t = table().taf.PluT;
    std::array<int, 7> index{};
    int i = 0;
    for (const char* name : {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"})
        index[size_t(i++)] = t.fieldByName(QString::fromLatin1(name)).index();
    std::array<const paradox::Value*, 7> values{};
    for (auto _ : state) {
        qsizetype n = 0;
        const int rows = t.recordCount();
        for (int row = 0; row < rows; ++row) {
            t.rowValues(row, index, values);
            for (const paradox::Value* v : values) {
                if (const auto* s = std::get_if<QString>(v); s && !s->isEmpty())
                    n += s->front().unicode();
                else
                    n += qsizetype(v->index());
            }
        }
        benchmark::DoNotOptimize(n);
    }
}

// Run with --benchmark_enable_random_interleaving=true so that all see the same machine state.
BENCHMARK(BM_WriteArticleFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytesFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWalkOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWalkAppendText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableTouchOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
