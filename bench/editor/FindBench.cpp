// Finding a product in the window with 8179 records, offscreen: one keystroke in the find line,
// timed from the key to the finished repaint, beside its floor, one pass over the folded names.
#include "BenchWindow.h"
#include "editor/FindBar.h"
#include "editor/FoU.h"
#include "editor/PluFinder.h"
#include "store/aU.h"
#include "ui/Application.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRows = 8179;

struct Window : BenchWindow {
    Window() : BenchWindow(kRows) { w->keresGClick(); }
    void type(QChar c)
    {
        QTest::sendKeyEvent(QTest::Click, w->keresSor->line(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
};

// Destroyed by main while the application object still exists: a window outliving it crashes
// the process at exit.
std::unique_ptr<Window> win;

Window& window()
{
    if (!win)
        win = std::make_unique<Window>();
    return *win;
}

// No record matches: the whole list is searched and the grid stays.
void BM_KeystrokeNoMatch(benchmark::State& state)
{
    Window& win = window();
    for (auto _ : state) {
        state.PauseTiming();
        win.w->keresSor->line()->setText(QStringLiteral("zsák"));
        state.ResumeTiming();
        win.type(u'q');
        win.w->repaint();
    }
    if (win.w->keresSor->text() != QStringLiteral("zsákq"))
        state.SkipWithError("the key did not reach the find line");
}
BENCHMARK(BM_KeystrokeNoMatch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The last record is the only match: the whole list is searched and the grid moves to its end.
void BM_KeystrokeMatchAtTheEnd(benchmark::State& state)
{
    Window& win = window();
    store::Table& t = win.module->PluT;
    for (auto _ : state) {
        state.PauseTiming();
        t.first();
        win.w->repaint();
        win.w->keresSor->line()->setText(QStringLiteral("817"));
        state.ResumeTiming();
        win.type(u'9');
        win.w->repaint();
    }
    if (t.fieldByName(QStringLiteral("PluSz")).asInteger() != kRows)
        state.SkipWithError("the last record was not found");
}
BENCHMARK(BM_KeystrokeMatchAtTheEnd)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The floor: one pass over the precomputed folded names, nothing else.
void BM_FloorOnePassOverFoldedNames(benchmark::State& state)
{
    std::vector<QString> folded;
    for (const paradox::Record& r : realisticRecords("find", kRows))
        folded.push_back(editor::foldForSearch(std::get<QString>(r[1])));
    const QString needle = QStringLiteral("zsákq");
    for (auto _ : state) {
        int hits = 0;
        for (const QString& n : folded)
            hits += n.contains(needle);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_FloorOnePassOverFoldedNames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The finder alone (no window), and building its folded list after the records or order change.
void BM_FinderNoMatch(benchmark::State& state)
{
    editor::PluFinder f;
    f.readTable(window().module->PluT);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.find(QStringLiteral("zsákq")));
}
BENCHMARK(BM_FinderNoMatch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_FinderReadTable(benchmark::State& state)
{
    editor::PluFinder f;
    for (auto _ : state)
        f.readTable(window().module->PluT);
}
BENCHMARK(BM_FinderReadTable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ui::Application app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    win.reset();
    return 0;
}
